// The ports the serial driver takes, in two tables. The protocol table holds the
// controller protocols a port is found through, in the order Supported and Start try
// them: how a controller of the protocol is recognised, which of the protocol's
// kinds a port is, and what the child keeps of the controller. The kind table holds
// one row per kind of port: its protocol, how Start describes a port of the kind
// (where its UART is, its name, the path its child extends), how its registers are
// reached and what Start needs of it.
#pragma once

#include "include/uefi/driver_binding.h"
#include "serial/serial_port_device.h"

// The kind of controller a port was found on (SERIAL_PORT_DEVICE.Kind), set once
// when Start describes it: a port the platform describes (on its own or as one port
// of a PCI serial card), a Super I/O UART (published through the logical-device
// protocol, or through the PI Super I/O protocol), or a PCI serial controller.
enum SERIAL_PORT_KIND : UINT8 {
  SerialPortKindPlatform,
  SerialPortKindPciCardPort,
  SerialPortKindSuperIo,
  SerialPortKindPiSuperIo,
  SerialPortKindPciController,
  SerialPortKindCount
};

// The controller protocols, in the order a controller is tried with them. A Super I/O
// device published through both Super I/O protocols is taken through the
// logical-device protocol, whose row comes first.
enum SERIAL_CONTROLLER_PROTOCOL : UINT8 {
  SerialProtocolPlatformPort,
  SerialProtocolSuperIo,
  SerialProtocolPiSuperIo,
  SerialProtocolPciIo,
  SerialProtocolCount
};

// How a kind's registers are reached; the record's RegisterPath is decided from it
// once, when Start describes the port.
enum REGISTER_ACCESS : UINT8 {
  RegisterAccessIoPort,          // processor I/O ports at BaseAddress
  RegisterAccessIoPortOrMemory,  // the same, or bytes of memory at BaseAddress when MemoryMapped
  RegisterAccessPciBar,          // EFI_PCI_IO_PROTOCOL accesses to BAR BarIndex
};

// Answered by a protocol's Supported when the controller is not one of its ports.
inline constexpr EFI_STATUS NOT_THIS_KIND = EFI_NOT_FOUND;

// The protocol's Supported, and how the kind of a port is found once the protocol is
// open, are chosen by the protocol's enumerator; each kind's Describe (which fills
// in the rest of the record of a port of the kind, with the controller protocol
// open: where its UART is, its name and its ParentPath) by the kind's. Start
// answers EFI_DEVICE_ERROR for every failure after the record's allocation, an
// exhausted pool among them, so Describe tells only EFI_UNSUPPORTED (the
// controller's resources show no UART) from EFI_DEVICE_ERROR (any other failure).
struct SERIAL_CONTROLLER_PROTOCOL_ROW {
  // The row's own enumerator: the table lists the protocols in their order.
  SERIAL_CONTROLLER_PROTOCOL Protocol;
  // Opened by driver when Start describes the port, again by the child, and closed
  // by Stop.
  EFI_GUID Guid;
  // The protocol's one kind; SerialPortKindCount on a protocol of several kinds,
  // whose open interface tells which kind the port is.
  SERIAL_PORT_KIND OnlyKind;
  // The child's path extends the controller's own: ParentPath is a copy of the
  // controller's path, made before the protocol is opened.
  BOOLEAN ExtendsControllerPath;
  // The child's open of the protocol gives the record its SioInterface.
  BOOLEAN KeepsInterface;
};

struct SERIAL_PORT_KIND_ROW {
  // The row's own enumerator: the table lists the kinds in SERIAL_PORT_KIND order.
  SERIAL_PORT_KIND Kind;
  SERIAL_CONTROLLER_PROTOCOL Protocol;
  // Registers reached at a base address (all but those in a PCI BAR): Start fails
  // when the description found none.
  REGISTER_ACCESS Registers;
};

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device);
// The protocol the port's controller is held by.
const SERIAL_CONTROLLER_PROTOCOL_ROW& ProtocolOf(const SERIAL_PORT_DEVICE* Device);

// Supported's answer from the first protocol that claims the controller;
// EFI_UNSUPPORTED when none does.
EFI_STATUS SupportedByKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Fills in where the port's registers are and how they are reached, its name and its
// parent path, opening the first controller protocol that opens by driver; *Opened
// is then that protocol's GUID (null while none opened). EFI_UNSUPPORTED when the
// controller's resources show no UART, EFI_DEVICE_ERROR for any other failure.
EFI_STATUS DescribePort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device,
                        const EFI_GUID** Opened);

// Stop without children: closes the one controller protocol the port was opened by.
EFI_STATUS ReleaseController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller);
