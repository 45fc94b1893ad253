// A Super I/O UART, published by the Super I/O driver through its logical-device
// protocol or through the PI Super I/O protocol: the I/O base from the device's
// current resources, the next COM name, and a child path that extends the
// controller's.
#include "serial/super_io_port_kind.h"

#include "acpi/resource_items.h"
#include "include/pi/sio.h"
#include "include/uefi/super_io.h"
#include "serial/serial_controllers.h"
#include "serial/serial_names.h"
#include "serial/uart_registers.h"

namespace {

// The controller's path ends in a serial port's ACPI node and the device's protocol
// opens. A controller without the protocol is left to the next protocol; one whose
// protocol someone holds already is refused, so that a device published through two
// protocols is taken once.
EFI_STATUS SupportedSerialPortDevice(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                     EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, const EFI_GUID* Protocol) {
  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (EFI_ERROR(GetControllerAcpiNode(This, Controller, &Node, EFI_OPEN_PROTOCOL_BY_DRIVER)) ||
      !IsSerialPortAcpiNode(Node)) {
    return NOT_THIS_KIND;
  }
  if (!AcceptsRemainingPath(RemainingDevicePath)) return EFI_UNSUPPORTED;
  VOID* Interface = nullptr;
  const EFI_STATUS Status = OpenByDriver(This, Controller, Protocol, &Interface);
  if (Status == EFI_UNSUPPORTED) return NOT_THIS_KIND;
  if (EFI_ERROR(Status) || EFI_ERROR(CloseByDriver(This, Controller, Protocol))) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

// The next COM name, when the controller's path ends in a serial port's ACPI node.
EFI_STATUS NameSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (!EFI_ERROR(GetControllerAcpiNode(This, Controller, &Node, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      IsSerialPortAcpiNode(Node)) {
    Device->Name = NextComName();
    if (Device->Name == nullptr) return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SupportedSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return SupportedSerialPortDevice(This, Controller, RemainingDevicePath, &gSuperIoLogicalDeviceProtocolGuid);
}

EFI_STATUS SupportedPiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return SupportedSerialPortDevice(This, Controller, RemainingDevicePath, &gEfiSioProtocolGuid);
}

// The I/O base is the last I/O port or fixed I/O port item; 0 when there is none.
EFI_STATUS DescribeSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                               SERIAL_PORT_DEVICE* Device) {
  PORT_RESOURCES Found = {FALSE, 0, FALSE, 0};
  if (EFI_ERROR(ReadSuperIoResources(Interface, FALSE, UART_REGISTER_COUNT, &Found))) return EFI_DEVICE_ERROR;
  if (Found.HasIoBase) Device->BaseAddress = Found.IoBase;
  return NameSuperIoPort(This, Controller, Device);
}

// The base of the first I/O range that holds the UART's registers. The list belongs
// to the Super I/O driver and is only read.
EFI_STATUS DescribePiSuperIoPort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                                 SERIAL_PORT_DEVICE* Device) {
  PORT_RESOURCES Found = {FALSE, 0, FALSE, 0};
  if (EFI_ERROR(ReadSuperIoResources(Interface, TRUE, UART_REGISTER_COUNT, &Found))) return EFI_DEVICE_ERROR;
  if (!Found.HasIoBase) return EFI_UNSUPPORTED;
  Device->BaseAddress = Found.IoBase;
  return NameSuperIoPort(This, Controller, Device);
}
