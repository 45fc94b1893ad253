#include "acpi/spcr_port.h"

#include "acpi/acpi_support_notify.h"
#include "acpi/resource_items.h"
#include "acpi/spcr_table.h"
#include "core/controller_path.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "include/image_state.h"
#include "include/pi/sio.h"
#include "include/uefi/acpi_support.h"
#include "include/uefi/device_path.h"
#include "include/uefi/super_io.h"
#include "serial/uart_registers.h"

IMAGE_STATE SPCR_PORT_INFO SpcrPortInfo = {};
// Set to NO_PORT_SLOT by the entry, so that it takes no space in the image file.
IMAGE_STATE UINT8 SpcrOwedPortSlot;

namespace {

// The handle of the Super I/O logical device beneath the serial port: the port's
// path without its last node leads to it. Null when there is none, and also, with
// OutOfPool set, when there was no pool for the parent path.
EFI_HANDLE FindLogicalDevice(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, BOOLEAN* OutOfPool) {
  *OutOfPool = FALSE;
  EFI_DEVICE_PATH_PROTOCOL* Path = nullptr;
  if (EFI_ERROR(GetControllerPath(This, ControllerHandle, &Path)) || Path == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Parent = ParentDevicePath(Path);
  if (Parent == nullptr) {
    // A path of two nodes or more has a parent; only the pool can have failed.
    const EFI_DEVICE_PATH_PROTOCOL* Last = LastDevicePathNode(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path));
    *OutOfPool = Last != nullptr && Last != Path;
    return nullptr;
  }
  // LocateDevicePath moves the pointer it is given; the allocation is freed through its start.
  EFI_DEVICE_PATH_PROTOCOL* Remaining = Parent;
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Remaining, &Handle);
  gBS->FreePool(Parent);
  return EFI_ERROR(Status) ? nullptr : Handle;
}

// Looks at a Super I/O protocol of the logical device (GET_PROTOCOL), for the driver
// that starts on ControllerHandle.
EFI_STATUS OpenOnDevice(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE LogicalDevice, EFI_HANDLE ControllerHandle,
                        const EFI_GUID* Protocol, VOID** Interface) {
  return gBS->OpenProtocol(LogicalDevice, Protocol, Interface, This->DriverBindingHandle, ControllerHandle,
                           EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

// The port's resources: those of the logical-device protocol, or, on a device that
// has only the PI Super I/O protocol, the I/O range the serial driver took from its
// descriptor list and the IRQ of the list's first interrupt descriptor. Found stays
// as it is when nothing could be read, or the list is null or malformed.
EFI_STATUS ReadSioResources(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE LogicalDevice, EFI_HANDLE ControllerHandle,
                            PORT_RESOURCES* Found) {
  VOID* Interface = nullptr;
  BOOLEAN PiProtocol = FALSE;
  EFI_STATUS Status = OpenOnDevice(This, LogicalDevice, ControllerHandle, &gSuperIoLogicalDeviceProtocolGuid, &Interface);
  if (EFI_ERROR(Status)) {
    PiProtocol = TRUE;
    Status = OpenOnDevice(This, LogicalDevice, ControllerHandle, &gEfiSioProtocolGuid, &Interface);
    if (EFI_ERROR(Status)) return Status;
  }
  return ReadSuperIoResources(Interface, PiProtocol, UART_REGISTER_COUNT, Found);
}

// Builds the table at once when the ACPI support protocol is there, or registers
// for its arrival; an error when neither came about.
EFI_STATUS HandOverTable() {
  EFI_ACPI_SUPPORT_PROTOCOL* AcpiSupport = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiAcpiSupportProtocolGuid, nullptr, reinterpret_cast<VOID**>(&AcpiSupport))) &&
      AcpiSupport != nullptr) {
    return InstallSpcrTable(AcpiSupport, &SpcrPortInfo);
  }
  return RegisterAcpiSupportNotify();
}

}  // namespace

EFI_STATUS GetSioPortLocation(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle) {
  BOOLEAN OutOfPool = FALSE;
  EFI_HANDLE LogicalDevice = FindLogicalDevice(This, ControllerHandle, &OutOfPool);
  if (OutOfPool) return EFI_OUT_OF_RESOURCES;
  PORT_RESOURCES Found = {FALSE, 0, FALSE, 0};
  const EFI_STATUS Status = ReadSioResources(This, LogicalDevice, ControllerHandle, &Found);
  if (Found.HasIrq) SpcrPortInfo.Irq = Found.Irq;
  if (Found.HasIoBase) SpcrPortInfo.BaseAddress = Found.IoBase;
  return Status;
}

BOOLEAN SpcrTableOwed(UINT8 PortSlot) { return SpcrOwedPortSlot == PortSlot ? TRUE : FALSE; }

VOID OweSpcrTable(UINT8 PortSlot) { SpcrOwedPortSlot = PortSlot; }

VOID PublishSpcrForPort(UINT8 PortSlot, const SPCR_REQUEST& Request, EFI_DRIVER_BINDING_PROTOCOL* This,
                        EFI_HANDLE ControllerHandle) {
  if (!Request.Enable || Request.PortSlot != PortSlot) return;

  // Without pool to find the port's resources the table would name no port: it is
  // owed instead, as when there is no pool for the table itself.
  SpcrOwedPortSlot = PortSlot;
  if (GetSioPortLocation(This, ControllerHandle) == EFI_OUT_OF_RESOURCES) return;
  SpcrPortInfo.TerminalType = Request.TerminalType;
  SpcrPortInfo.BaudRate = Request.BaudRate;
  SpcrPortInfo.PortSlot = Request.PortSlot;
  SpcrPortInfo.FlowControl = Request.FlowControl;
  if (!EFI_ERROR(HandOverTable())) SpcrOwedPortSlot = NO_PORT_SLOT;
}
