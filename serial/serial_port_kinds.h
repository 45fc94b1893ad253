// What differs between the kinds of port the serial driver takes, one row per kind:
// how a controller of the kind is recognised and described, the controller protocol
// the port is held by, how its registers are reached, and what Start needs of it.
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

// Answered by a kind's Supported and Describe when the controller is not of the kind.
inline constexpr EFI_STATUS NOT_THIS_KIND = EFI_NOT_FOUND;

struct SERIAL_PORT_KIND_ROW {
  // Supported's answer for a controller of this kind, NOT_THIS_KIND for any other.
  EFI_STATUS (*Supported)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                          EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  // Fills in the record of a controller of this kind (Kind included), NOT_THIS_KIND
  // for any other. nullptr on a kind another row's functions recognise and describe.
  EFI_STATUS (*Describe)(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device);
  // The child's path extends the controller's own: Describe finds a copy of the
  // controller's path in ParentPath.
  BOOLEAN ExtendsControllerPath;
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

// Supported's answer from the first kind that claims the controller; EFI_UNSUPPORTED
// when none does.
EFI_STATUS SupportedByKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
