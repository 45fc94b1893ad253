#include "acpi/spcr_port.h"

#include "acpi/acpi_support_notify.h"
#include "include/acpi/resource_descriptors.h"
#include "acpi/spcr_table.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "include/image_state.h"
#include "terminal/port_settings.h"
#include "include/uefi/acpi_support.h"
#include "include/uefi/device_path.h"
#include "include/uefi/super_io.h"

IMAGE_STATE SPCR_PORT_INFO SpcrPortInfo = {};
IMAGE_STATE UINT8 SpcrOwedPortSlot = NO_PORT_SLOT;

namespace {

constexpr UINT16 kIrqMaskBits = 16;
constexpr UINT8 kNoIrq = 0;

// Body bytes (behind byte 0) a descriptor must have before the field is read: the
// descriptors come from the Super I/O driver.
constexpr UINT8 kIrqMaskBody = offsetof(EFI_ACPI_IRQ_DESCRIPTOR, Mask) + sizeof(UINT16) - 1;
constexpr UINT8 kIoPortBaseBody = offsetof(EFI_ACPI_IO_PORT_DESCRIPTOR, BaseAddressMin) + sizeof(UINT16) - 1;
constexpr UINT8 kFixedIoBaseBody =
    offsetof(EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR, BaseAddress) + sizeof(UINT16) - 1;

// The number of the highest IRQ in the mask; an empty mask names no IRQ.
UINT8 HighestIrq(UINT16 Mask) {
  UINT8 Irq = kNoIrq;
  for (UINT16 Bit = 0; Bit < kIrqMaskBits; Bit++) {
    if ((Mask & (1u << Bit)) != 0) Irq = static_cast<UINT8>(Bit);
  }
  return Irq;
}

// Takes the IRQ or the I/O base from one small descriptor; other items are passed over.
VOID ReadPortResource(const UINT8* Descriptor) {
  if (Descriptor == nullptr || (Descriptor[0] & ACPI_LARGE_ITEM_FLAG) != 0) return;
  const UINT8 Body = AcpiSmallItemLength(Descriptor[0]);
  switch (AcpiSmallItemName(Descriptor[0])) {
    case ACPI_SMALL_IRQ_DESCRIPTOR_NAME:
      if (Body >= kIrqMaskBody) {
        SpcrPortInfo.Irq = HighestIrq(reinterpret_cast<const EFI_ACPI_IRQ_DESCRIPTOR*>(Descriptor)->Mask);
      }
      break;
    case ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME:
      if (Body >= kIoPortBaseBody) {
        SpcrPortInfo.BaseAddress = reinterpret_cast<const EFI_ACPI_IO_PORT_DESCRIPTOR*>(Descriptor)->BaseAddressMin;
      }
      break;
    case ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME:
      if (Body >= kFixedIoBaseBody) {
        SpcrPortInfo.BaseAddress =
            reinterpret_cast<const EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR*>(Descriptor)->BaseAddress;
      }
      break;
    default:
      break;
  }
}

// The handle of the Super I/O logical device beneath the serial port: the port's
// path without its last node leads to it. Null when there is none, and also, with
// OutOfPool set, when there was no pool for the parent path.
EFI_HANDLE FindLogicalDevice(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, BOOLEAN* OutOfPool) {
  *OutOfPool = FALSE;
  EFI_DEVICE_PATH_PROTOCOL* Path = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ControllerHandle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID**>(&Path),
                                        This->DriverBindingHandle, ControllerHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status) || Path == nullptr) return nullptr;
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
  Status = gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Remaining, &Handle);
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

bool SetupAsksForTable(UINT8 PortSlot) {
  return SetupCopy[SETUP_SPCR_ENABLE] != 0 && SetupCopy[SETUP_SPCR_PORT] == PortSlot;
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
  if (List == nullptr || List->Items == nullptr) return EFI_SUCCESS;
  for (UINTN i = 0; i < List->ItemCount; i++) {
    ReadPortResource(static_cast<const UINT8*>(List->Items[i]));
  }
  return EFI_SUCCESS;
}

VOID PublishSpcrForPort(UINT8 PortSlot, EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle) {
  if (EFI_ERROR(ReadSetupVariable())) return;
  if (!SetupAsksForTable(PortSlot)) return;

  // Without pool to find the port's resources the table would name no port: it is
  // owed instead, as when there is no pool for the table itself.
  SpcrOwedPortSlot = PortSlot;
  if (GetSioPortLocation(This, ControllerHandle) == EFI_OUT_OF_RESOURCES) return;
  SpcrPortInfo.TerminalType = SetupCopy[SETUP_SPCR_TERMINAL_TYPE];
  SpcrPortInfo.BaudRate = SetupCopy[SETUP_SPCR_BAUD_RATE];
  SpcrPortInfo.PortSlot = SetupCopy[SETUP_SPCR_PORT];
  SpcrPortInfo.FlowControl = SetupCopy[SETUP_SPCR_FLOW_CONTROL];
  if (!EFI_ERROR(HandOverTable())) SpcrOwedPortSlot = NO_PORT_SLOT;
}
