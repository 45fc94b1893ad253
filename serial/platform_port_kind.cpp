// A port the platform describes: its base and kind come from the platform's
// protocol; a port of its own is named COMn with an ACPI serial port node of the next
// platform UID, a PCI card's port after its place on the card.
#include "serial/platform_port_kind.h"

#include "core/device_path_util.h"
#include "include/image_state.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/platform_serial_port.h"
#include "serial/serial_controllers.h"
#include "serial/serial_names.h"

namespace {

constexpr UINT8 kFirstPlatformPortUid = 10;

// Platform-described ports not on a PCI card given a UID so far: the next one's UID
// follows the first by that many.
IMAGE_STATE UINT8 PlatformPortsNumbered;

}  // namespace

EFI_STATUS SupportedPlatformPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                 [[maybe_unused]] EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  PLATFORM_SERIAL_PORT_PROTOCOL* Platform = nullptr;
  if (EFI_ERROR(OpenByDriver(This, Controller, &gPlatformSerialPortProtocolGuid, reinterpret_cast<VOID**>(&Platform)))) {
    return NOT_THIS_KIND;
  }
  if (EFI_ERROR(CloseByDriver(This, Controller, &gPlatformSerialPortProtocolGuid))) return EFI_UNSUPPORTED;
  BOOLEAN IsPci = FALSE;
  BOOLEAN MemoryMapped = FALSE;
  Platform->GetPortKind(Platform, &IsPci, &MemoryMapped);
  return IsPci && !PciPortsTaken() ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

SERIAL_PORT_KIND IdentifyPlatformPort(VOID* Interface, SERIAL_PORT_DEVICE* Device) {
  PLATFORM_SERIAL_PORT_PROTOCOL* Platform = static_cast<PLATFORM_SERIAL_PORT_PROTOCOL*>(Interface);
  BOOLEAN IsPci = FALSE;
  BOOLEAN MemoryMapped = FALSE;
  Platform->GetPortBase(Platform, &Device->BaseAddress);
  Platform->GetPortKind(Platform, &IsPci, &MemoryMapped);
  Device->MemoryMapped = MemoryMapped ? TRUE : FALSE;
  Device->PlatformDescribed = TRUE;
  return IsPci ? SerialPortKindPciCardPort : SerialPortKindPlatform;
}

// The next COM name, and an ACPI serial port node with the next platform UID.
EFI_STATUS DescribePlatformPort([[maybe_unused]] EFI_DRIVER_BINDING_PROTOCOL* This,
                                [[maybe_unused]] EFI_HANDLE Controller, [[maybe_unused]] VOID* Interface,
                                SERIAL_PORT_DEVICE* Device) {
  Device->Name = NextComName();
  ACPI_HID_DEVICE_PATH Node = {
      {ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, SERIAL_PORT_HID,
      static_cast<UINT32>(kFirstPlatformPortUid + PlatformPortsNumbered++)};
  Device->ParentPath = AppendDevicePathNode(nullptr, &Node.Header);
  return Device->Name == nullptr || Device->ParentPath == nullptr ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// A name and a PCI serial port node from the card's PCI location and the port's
// number on it.
EFI_STATUS DescribePciCardPort([[maybe_unused]] EFI_DRIVER_BINDING_PROTOCOL* This,
                               [[maybe_unused]] EFI_HANDLE Controller, VOID* Interface, SERIAL_PORT_DEVICE* Device) {
  PLATFORM_SERIAL_PORT_PROTOCOL* Platform = static_cast<PLATFORM_SERIAL_PORT_PROTOCOL*>(Interface);
  UINTN Bus = 0, PciDevice = 0, Function = 0;
  UINT8 Port = 0;
  Platform->GetPciPortPosition(Platform, &Bus, &PciDevice, &Function, &Port);
  Device->Name = FormatPciCardPortName(PciDevice, Function, Port);
  PCI_SERIAL_PORT_DEVICE_PATH Node = {
      {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(PCI_SERIAL_PORT_DEVICE_PATH), 0}}, PCI_SERIAL_PORT_NODE_GUID},
      static_cast<UINT8>(Bus),
      static_cast<UINT8>(PciDevice),
      static_cast<UINT8>(Function),
      Port};
  Device->ParentPath = AppendDevicePathNode(nullptr, &Node.Vendor.Header);
  return Device->Name == nullptr || Device->ParentPath == nullptr ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}
