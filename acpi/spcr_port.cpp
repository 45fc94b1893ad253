#include "acpi/spcr_port.h"

#include "acpi/acpi_support_notify.h"
#include "acpi/resource_items.h"
#include "acpi/spcr_table.h"
#include "core/controller_path.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "include/image_state.h"
#include "include/uefi/acpi_support.h"
#include "include/uefi/device_path.h"
#include "include/uefi/super_io.h"

IMAGE_STATE SPCR_PORT_INFO SpcrPortInfo = {};
// Set to NO_PORT_SLOT by the entry, so that it takes no space in the image file.
IMAGE_STATE UINT8 SpcrOwedPortSlot;

namespace {

constexpr UINT16 kIrqMaskBits = 16;
constexpr UINT8 kNoIrq = 0;

// The number of the highest IRQ in the mask; an empty mask names no IRQ.
UINT8 HighestIrq(UINT16 Mask) {
  UINT8 Irq = kNoIrq;
  for (UINT16 Bit = 0; Bit < kIrqMaskBits; Bit++) {
    if ((Mask & (1u << Bit)) != 0) Irq = static_cast<UINT8>(Bit);
  }
  return Irq;
}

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
  if (EFI_ERROR(Status)) return Status;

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
