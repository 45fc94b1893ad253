// Where a new port's UART is, what it is called and which path its child extends,
// for each kind of port: a port the platform describes on its own or as one port of
// a PCI card, a Super I/O UART (through either Super I/O protocol), and a PCI serial
// controller. The kind table opens the controller's protocol and hands it over as
// Interface.
#include "acpi/resource_items.h"
#include "core/device_path_util.h"
#include "include/image_state.h"
#include "serial/serial_controllers.h"
#include "serial/serial_names.h"
#include "serial/serial_kind_steps.h"
#include "serial/uart_registers.h"
#include "include/pi/sio.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/platform_serial_port.h"

namespace {

constexpr UINT8 kFirstPlatformPortUid = 10;

// Platform-described ports not on a PCI card given a UID so far: the next one's UID
// follows the first by that many.
IMAGE_STATE UINT8 PlatformPortsNumbered;

// A Super I/O port gets the next COM name when its controller's path ends in a
// serial port's ACPI node.
EFI_STATUS NameSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (!EFI_ERROR(GetControllerAcpiNode(This, Controller, &Node, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      IsSerialPortAcpiNode(Node)) {
    Device->Name = NextComName();
    if (Device->Name == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

}  // namespace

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
  return Device->Name == nullptr || Device->ParentPath == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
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
  return Device->Name == nullptr || Device->ParentPath == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

// The I/O base from the device's current resources, and the next COM name.
EFI_STATUS DescribeSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                               SERIAL_PORT_DEVICE* Device) {
  SUPER_IO_LOGICAL_DEVICE_PROTOCOL* SuperIo = static_cast<SUPER_IO_LOGICAL_DEVICE_PROTOCOL*>(Interface);
  RESOURCE_LIST* Resources = nullptr;
  if (EFI_ERROR(SuperIo->GetCurrentResources(SuperIo, FALSE, &Resources))) return EFI_DEVICE_ERROR;
  // The I/O base is the last I/O port or fixed I/O port item; 0 when there is none.
  const PORT_RESOURCES Found = ReadPortResources(Resources);
  if (Found.HasIoBase) Device->BaseAddress = Found.IoBase;
  return NameSuperIoPort(This, Controller, Device);
}

// The base of the first I/O range that holds the UART's registers, from the device's
// current resources, and the next COM name. The list belongs to the Super I/O
// driver and is only read.
EFI_STATUS DescribePiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                 SERIAL_PORT_DEVICE* Device) {
  EFI_SIO_PROTOCOL* Sio = static_cast<EFI_SIO_PROTOCOL*>(Interface);
  ACPI_RESOURCE_HEADER_PTR Resources = {nullptr};
  if (EFI_ERROR(Sio->GetResources(Sio, &Resources))) return EFI_DEVICE_ERROR;
  UINT16 IoBase = 0;
  if (!FindIoRange(Resources.Byte, UART_REGISTER_COUNT, &IoBase)) return EFI_UNSUPPORTED;
  Device->BaseAddress = IoBase;
  return NameSuperIoPort(This, Controller, Device);
}

// A name from the function's PCI location, and the BAR its registers are reached
// through.
EFI_STATUS DescribePciController([[maybe_unused]] EFI_DRIVER_BINDING_PROTOCOL* This,
                                 [[maybe_unused]] EFI_HANDLE Controller, VOID* Interface, SERIAL_PORT_DEVICE* Device) {
  Device->PciIo = static_cast<EFI_PCI_IO_PROTOCOL*>(Interface);
  UINTN Segment = 0, Bus = 0, PciDevice = 0, Function = 0;
  if (EFI_ERROR(Device->PciIo->GetLocation(Device->PciIo, &Segment, &Bus, &PciDevice, &Function))) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  Device->Name = FormatPciControllerName(PciDevice, Function);
  if (Device->Name == nullptr) return EFI_OUT_OF_RESOURCES;

  PCI_REGISTER_BAR Bar = FindPciRegisterBar(Device->PciIo);
  if (!Bar.Found && !Bar.LastQuerySucceeded) {
    Device->PciIo = nullptr;
    return EFI_DEVICE_ERROR;
  }
  // A function whose BARs show no range at all is tried through BAR 0 as I/O.
  Device->BarIndex = Bar.Found ? Bar.BarIndex : 0;
  Device->MemoryMapped = Bar.Found && Bar.MemoryMapped ? TRUE : FALSE;
  return EFI_SUCCESS;
}
