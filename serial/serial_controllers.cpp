// The controllers the serial driver takes: opening and closing their protocols,
// recognising them, and finding their registers. Device-path nodes come from other
// firmware, so a field is only read when the length the node gives for itself
// covers it.
#include "serial/serial_controllers.h"

#include "acpi/resource_items.h"
#include "include/acpi/resource_descriptors.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "include/uefi/pci_io.h"

namespace {

constexpr UINT8 kPciBarCount = 6;
// The 32-bit configuration word that holds the class code (sub-class in byte 2, base
// class in byte 3).
constexpr UINT32 kClassCodeDwordOffset = PCI_REVISION_ID_OFFSET;

// Pairs a resource type with the way its registers are reached. A type without a row counts as no
// register range, so FindPciRegisterBar moves on to the next BAR.
struct BAR_DECODE {
  UINT8 ResourceType;
  BOOLEAN MemoryMapped;
};

constexpr BAR_DECODE BarDecodeTable[] = {
    {ACPI_ADDRESS_SPACE_TYPE_IO, FALSE},
    {ACPI_ADDRESS_SPACE_TYPE_MEM, TRUE},
};

const BAR_DECODE* DecodeOf(UINT8 ResourceType) {
  for (const BAR_DECODE& Decode : BarDecodeTable) {
    if (Decode.ResourceType == ResourceType) return &Decode;
  }
  return nullptr;
}

// Enable adds Attribute to those already on and leaves the others alone. The status is dropped, so
// a device that refuses does not stop the walk in EnablePciDecoding.
VOID EnableOn(EFI_PCI_IO_PROTOCOL* PciIo, UINT64 Attribute) {
  PciIo->Attributes(PciIo, EfiPciIoAttributeOperationEnable, Attribute, nullptr);
}

}  // namespace

// A BY_DRIVER open fails while another driver holds the protocol that way, and also when this
// driver already does.
EFI_STATUS OpenByDriver(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, const EFI_GUID* Protocol,
                        VOID** Interface) {
  return gBS->OpenProtocol(Controller, Protocol, Interface, This->DriverBindingHandle, Controller,
                           EFI_OPEN_PROTOCOL_BY_DRIVER);
}

// Agent and controller must be the pair OpenByDriver passed, or the firmware finds no matching
// open to close.
EFI_STATUS CloseByDriver(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, const EFI_GUID* Protocol) {
  return gBS->CloseProtocol(Controller, Protocol, This->DriverBindingHandle, Controller);
}

EFI_STATUS GetControllerAcpiNode(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                 const EFI_DEVICE_PATH_PROTOCOL** Node, UINT32 Attributes) {
  EFI_DEVICE_PATH_PROTOCOL* Path = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ControllerHandle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID**>(&Path),
                                        This->DriverBindingHandle, ControllerHandle, Attributes);
  if (EFI_ERROR(Status)) return EFI_UNSUPPORTED;
  const EFI_DEVICE_PATH_PROTOCOL* Last = LastDevicePathNode(Path);
  *Node = Last;
  // Closing ends only this open. Last still points into the path installed on the handle, so the
  // caller must not free it.
  gBS->CloseProtocol(ControllerHandle, &gEfiDevicePathProtocolGuid, This->DriverBindingHandle, ControllerHandle);
  // *Node is already set here, even on failure, so callers must check the status before using it.
  if (Last == nullptr || Last->Type != ACPI_DEVICE_PATH || Last->SubType != ACPI_DP) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

// Only the type and sub-type in the node header are read, so the node's length does not matter
// here.
BOOLEAN AcceptsRemainingPath(const EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return RemainingDevicePath == nullptr ||
         (RemainingDevicePath->Type == MESSAGING_DEVICE_PATH && RemainingDevicePath->SubType == MSG_UART_DP);
}

BOOLEAN PciFunctionIsSerial(EFI_PCI_IO_PROTOCOL* PciIo) {
  // Starting from zero means a read that stores nothing yields base class 0, which is refused.
  UINT32 ClassWord = 0;
  PciIo->Pci.Read(PciIo, EfiPciIoWidthUint32, kClassCodeDwordOffset, 1, &ClassWord);
  // For example, 0x07000210 gives base class 0x07 and sub-class 0x00; the two low bytes are
  // ignored.
  UINT8 BaseClass = static_cast<UINT8>(ClassWord >> 24);
  UINT8 SubClass = static_cast<UINT8>(ClassWord >> 16);
  return BaseClass == PCI_CLASS_SCC && (SubClass == PCI_SUBCLASS_SERIAL || SubClass == PCI_SUBCLASS_SCC_OTHER);
}

PCI_REGISTER_BAR FindPciRegisterBar(EFI_PCI_IO_PROTOCOL* PciIo) {
  PCI_REGISTER_BAR Bar = {FALSE, 0, FALSE, FALSE};
  for (UINT8 Index = 0; Index < kPciBarCount && !Bar.Found; Index++) {
    UINT64 Supports = 0;
    VOID* Resources = nullptr;
    EFI_STATUS Status = PciIo->GetBarAttributes(PciIo, Index, &Supports, &Resources);
    // Overwritten on each pass. DescribePciController reads it when no BAR was found, to choose
    // between failing and trying BAR 0 as I/O.
    Bar.LastQuerySucceeded = !EFI_ERROR(Status);
    if (EFI_ERROR(Status) || Resources == nullptr) continue;
    // Left unset until AddressSpaceResourceType returns true; DecodeOf runs only in that case.
    UINT8 ResourceType;
    const BAR_DECODE* Decode =
        AddressSpaceResourceType(static_cast<const UINT8*>(Resources), &ResourceType) ? DecodeOf(ResourceType)
                                                                                       : nullptr;
    if (Decode != nullptr) {
      Bar.Found = TRUE;
      Bar.BarIndex = Index;
      Bar.MemoryMapped = Decode->MemoryMapped;
    }
    // The descriptor buffer belongs to the caller, so it is freed on each pass, match or not. Bar
    // holds copies and Decode points into the static table, so neither depends on it.
    gBS->FreePool(Resources);
  }
  return Bar;
}

VOID EnablePciDecoding(EFI_PCI_IO_PROTOCOL* PciIo, const EFI_DEVICE_PATH_PROTOCOL* ControllerPath,
                       const PCI_REGISTER_BAR& Bar) {
  UINT64 Attribute = Bar.MemoryMapped ? EFI_PCI_IO_ATTRIBUTE_MEMORY : EFI_PCI_IO_ATTRIBUTE_IO;
  EnableOn(PciIo, Attribute);
  // Every bridge above the function must pass the same kind of cycle down to it.
  EFI_DEVICE_PATH_PROTOCOL* Parent = ParentDevicePath(ControllerPath);
  while (Parent != nullptr) {
    // LocateDevicePath moves the pointer it is given, so it gets a copy and Parent stays valid for
    // FreePool.
    EFI_DEVICE_PATH_PROTOCOL* Remaining = Parent;
    EFI_HANDLE Handle = nullptr;
    EFI_PCI_IO_PROTOCOL* Above = nullptr;
    if (!EFI_ERROR(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &Remaining, &Handle)) &&
        !EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiPciIoProtocolGuid, reinterpret_cast<VOID**>(&Above))) &&
        Above != nullptr) {
      EnableOn(Above, Attribute);
    }
    // The next parent is derived from this one, so it must be built before Parent is freed.
    EFI_DEVICE_PATH_PROTOCOL* Next = ParentDevicePath(Parent);
    gBS->FreePool(Parent);
    Parent = Next;
  }
}
