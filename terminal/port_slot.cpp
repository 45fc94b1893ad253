#include "terminal/port_slot.h"

#include "core/controller_path.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "core/memory.h"
#include "include/uefi/device_path.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/terminal_guids.h"

namespace {

constexpr UINT32 kUidLowByte = 0xFF;

// Bytes a node must have before the field is read: nodes come from other firmware.
constexpr UINT16 kAcpiUidNodeLength = sizeof(ACPI_HID_DEVICE_PATH);
constexpr UINT16 kVendorNodeLength = sizeof(VENDOR_DEVICE_PATH);

bool HasVendorGuid(const EFI_DEVICE_PATH_PROTOCOL* Node, const EFI_GUID& Guid) {
  return NodeLength(Node) >= kVendorNodeLength &&
         CompareGuid16(&reinterpret_cast<const VENDOR_DEVICE_PATH*>(Node)->Guid, &Guid) == 0;
}

// Where the walk towards the root stops: an ACPI node, or the node that names a
// port of a PCI serial card.
bool EndsWalk(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == ACPI_DEVICE_PATH || (Node->SubType == HW_VENDOR_DP && HasVendorGuid(Node, gPciSerialPortNodeGuid));
}

// A debug agent's serial port: its path begins with a hardware vendor node that
// carries the serial I/O protocol's GUID.
bool IsDebuggerPortPath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return Path->Type == HARDWARE_DEVICE_PATH && Path->SubType == HW_VENDOR_DP && HasVendorGuid(Path, gEfiSerialIoProtocolGuid);
}

// Climbs from the controller's last node towards the root on copies of the path, up
// to the first node that ends the walk. Returns the copy whose last node that is, or
// null when the walk found none; the caller frees the copy.
EFI_DEVICE_PATH_PROTOCOL* ClimbToIdentifyingNode(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  EFI_DEVICE_PATH_PROTOCOL* Copy = DuplicateDevicePath(Path);
  while (Copy != nullptr) {
    const EFI_DEVICE_PATH_PROTOCOL* Last = LastDevicePathNode(Copy);
    if (Last != nullptr && EndsWalk(Last)) return Copy;
    EFI_DEVICE_PATH_PROTOCOL* Parent = Last != nullptr ? ParentDevicePath(Copy) : nullptr;
    gBS->FreePool(Copy);
    Copy = Parent;
  }
  return nullptr;
}

// Claims the slot of the Super I/O serial port whose ACPI node ended the walk;
// false when the node is not a PNP0501 node.
bool ClaimSuperIoSlot(const EFI_DEVICE_PATH_PROTOCOL* Node, UINT8* PortSlot) {
  if (!IsSerialPortAcpiNode(Node)) return false;
  // Without a UID the port cannot be told apart from others; it gets no slot.
  if (NodeLength(Node) >= kAcpiUidNodeLength) {
    const UINT32 Uid = reinterpret_cast<const ACPI_HID_DEVICE_PATH*>(Node)->UID;
    *PortSlot = ClaimSerialPortSlot(static_cast<UINT8>(Uid & kUidLowByte));
  }
  return true;
}

}  // namespace

EFI_STATUS GetTerminalPortSlot(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, UINT8* PortSlot) {
  *PortSlot = NO_PORT_SLOT;
  EFI_DEVICE_PATH_PROTOCOL* Path = nullptr;
  if (EFI_ERROR(GetControllerPath(This, ControllerHandle, &Path)) || Path == nullptr) return EFI_UNSUPPORTED;

  EFI_DEVICE_PATH_PROTOCOL* Identified = ClimbToIdentifyingNode(Path);
  if (Identified != nullptr) {
    const bool SuperIoPort = ClaimSuperIoSlot(LastDevicePathNode(Identified), PortSlot);
    gBS->FreePool(Identified);
    if (SuperIoPort) return *PortSlot != NO_PORT_SLOT ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }

  if (IsDebuggerPortPath(Path)) {
    ClaimSerialPortSlot(NO_PORT_SLOT);
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}
