// What differs between the kinds of port the serial driver takes, one row per kind:
// the controller protocol the port is held by, how its registers are reached, and
// what Start needs of it. How each kind is described (where its UART is, its name
// and the path its child extends) is in serial_port_description.cpp.
#pragma once

#include "include/records/serial_port_device.h"

enum REGISTER_ACCESS : UINT8 {
  RegisterAccessIoPort,          // processor I/O ports at BaseAddress
  RegisterAccessIoPortOrMemory,  // the same, or bytes of memory at BaseAddress when MemoryMapped
  RegisterAccessPciBar,          // EFI_PCI_IO_PROTOCOL accesses to BAR BarIndex
};

struct SERIAL_PORT_KIND_ROW {
  // Opened by driver when Start describes the port, again by the child, and closed
  // by Stop.
  const EFI_GUID* ControllerProtocol;
  REGISTER_ACCESS Registers;
  // Start fails when the description found no base address.
  BOOLEAN NeedsBaseAddress;
  // The child's open of the controller protocol gives the record its SioInterface.
  BOOLEAN KeepsInterface;
};

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device);
