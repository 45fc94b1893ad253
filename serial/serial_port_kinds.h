// What differs between the kinds of port the serial driver takes, one row per kind:
// how Supported recognises a controller of the kind, the controller protocol the port
// is held by, how Start describes the port (where its UART is, its name and the path
// its child extends), how its registers are reached and what Start needs of it.
// Supported and Start walk the rows in order and take the first kind that claims the
// controller.
#pragma once

#include "include/records/serial_port_device.h"
#include "include/uefi/driver_binding.h"

enum REGISTER_ACCESS : UINT8 {
  RegisterAccessIoPort,          // processor I/O ports at BaseAddress
  RegisterAccessIoPortOrMemory,  // the same, or bytes of memory at BaseAddress when MemoryMapped
  RegisterAccessPciBar,          // EFI_PCI_IO_PROTOCOL accesses to BAR BarIndex
};

// Answered by a kind's Supported when the controller is not of the kind.
inline constexpr EFI_STATUS NOT_THIS_KIND = EFI_NOT_FOUND;

struct SERIAL_PORT_KIND_ROW {
  // The row's own enumerator: the table lists the kinds in SERIAL_PORT_KIND order.
  SERIAL_PORT_KIND Kind;
  // Opened by driver when Start describes the port, again by the child, and closed
  // by Stop. A protocol may carry several kinds; its first row recognises the
  // controller and tells them apart.
  const EFI_GUID* ControllerProtocol;
  // Supported's answer for a controller of this protocol, NOT_THIS_KIND for any
  // other. nullptr on a later row of a protocol.
  EFI_STATUS (*Supported)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                          EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  // Which of the protocol's kinds the port is, once the protocol is open, and what
  // the protocol tells of the port before that is known. nullptr on a protocol of
  // one kind and on a later row of a protocol.
  SERIAL_PORT_KIND (*Identify)(VOID* Interface, SERIAL_PORT_DEVICE* Device);
  // Fills in the rest of the record of a port of this kind, with the controller
  // protocol open as Interface: where its UART is, its name and its ParentPath.
  // EFI_OUT_OF_RESOURCES when the pool is exhausted, EFI_UNSUPPORTED when the
  // controller's resources show no UART, EFI_DEVICE_ERROR on any other failure.
  EFI_STATUS (*Describe)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                         SERIAL_PORT_DEVICE* Device);
  // The child's path extends the controller's own: ParentPath is a copy of the
  // controller's path, made before the protocol is opened (read on the first row of
  // a protocol).
  BOOLEAN ExtendsControllerPath;
  REGISTER_ACCESS Registers;
  // Start fails when the description found no base address.
  BOOLEAN NeedsBaseAddress;
  // The child's open of the controller protocol gives the record its SioInterface.
  BOOLEAN KeepsInterface;
};

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device);

// Supported's answer from the first kind that claims the controller; EFI_UNSUPPORTED
// when none does.
EFI_STATUS SupportedByKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Start's clean-up: closes every controller protocol Start may have opened by driver.
VOID CloseControllerProtocols(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller);
// Stop without children: closes the one controller protocol the port was opened by.
EFI_STATUS ReleaseController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller);
