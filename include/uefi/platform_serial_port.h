// The platform's description of a serial port that no Super I/O driver covers, such
// as one port of a multi-port PCI serial card.
#pragma once

#include "include/uefi/base.h"

inline constexpr EFI_GUID gPlatformSerialPortProtocolGuid = {
    0x50DC5C90, 0x1D33, 0x4FD6, {0x87, 0xE5, 0x06, 0x3B, 0x1D, 0xFA, 0x21, 0x70}};

struct PLATFORM_SERIAL_PORT_PROTOCOL {
  // I/O port number or memory address of the UART's register 0.
  EFI_STATUS(EFIAPI* GetPortBase)(PLATFORM_SERIAL_PORT_PROTOCOL* This, UINT64* BaseAddress);
  // Whether the port belongs to a PCI card and whether its registers are memory-mapped.
  EFI_STATUS(EFIAPI* GetPortKind)(PLATFORM_SERIAL_PORT_PROTOCOL* This, BOOLEAN* IsPci,
                                  BOOLEAN* IsMemoryMapped);
  // PCI location of the card and the port's number on it (PCI ports only).
  EFI_STATUS(EFIAPI* GetPciPortPosition)(PLATFORM_SERIAL_PORT_PROTOCOL* This, UINTN* Bus,
                                         UINTN* Device, UINTN* Function, UINT8* Port);
};
static_assert(offsetof(PLATFORM_SERIAL_PORT_PROTOCOL, GetPortKind) == 0x08);
static_assert(offsetof(PLATFORM_SERIAL_PORT_PROTOCOL, GetPciPortPosition) == 0x10);
static_assert(sizeof(PLATFORM_SERIAL_PORT_PROTOCOL) == 0x18);
