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

// The location from the PI Super I/O protocol, for a device that the Super I/O driver
// publishes only through it: the I/O range the serial driver took and the first
// interrupt the list names. A malformed list gives neither.
EFI_STATUS GetPiSioPortLocation(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE LogicalDevice,
                                EFI_HANDLE ControllerHandle) {
  EFI_SIO_PROTOCOL* Sio = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(LogicalDevice, &gEfiSioProtocolGuid, reinterpret_cast<VOID**>(&Sio),
                                        This->DriverBindingHandle, ControllerHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) return Status;

  ACPI_RESOURCE_HEADER_PTR List = {nullptr};
  Status = Sio->GetResources(Sio, &List);
  if (EFI_ERROR(Status)) return Status;
  DESCRIPTOR_LIST_PORT Found;
  if (!ReadDescriptorList(List.Byte, UART_REGISTER_COUNT, &Found)) return EFI_SUCCESS;
  if (Found.HasIrq) SpcrPortInfo.Irq = Found.Irq;
  if (Found.HasIoBase) SpcrPortInfo.BaseAddress = Found.IoBase;
  return EFI_SUCCESS;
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
  SUPER_IO_LOGICAL_DEVICE_PROTOCOL* Sio = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(LogicalDevice, &gSuperIoLogicalDeviceProtocolGuid, reinterpret_cast<VOID**>(&Sio),
                                        This->DriverBindingHandle, ControllerHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) return GetPiSioPortLocation(This, LogicalDevice, ControllerHandle);

  RESOURCE_LIST* List = nullptr;
  Status = Sio->GetCurrentResources(Sio, FALSE, &List);
  if (EFI_ERROR(Status)) return Status;
  const PORT_RESOURCES Found = ReadPortResources(List);
  if (Found.HasIrqMask) SpcrPortInfo.Irq = HighestIrq(Found.IrqMask);
  if (Found.HasIoBase) SpcrPortInfo.BaseAddress = Found.IoBase;
  return EFI_SUCCESS;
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
