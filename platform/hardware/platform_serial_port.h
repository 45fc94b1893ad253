// Serial ports the platform describes itself with PLATFORM_SERIAL_PORT_PROTOCOL: plain
// ports at an I/O or memory address, and single ports of multi-port PCI cards with the
// card's PCI position and the port's number on it. The handles carry no device path;
// the serial driver builds the paths of these ports itself.
#pragma once

#include <cstdint>

#include "include/uefi/boot_services.h"
#include "include/uefi/platform_serial_port.h"

namespace host {

struct PlatformPortDescription {
  uint64_t base = 0;
  bool memory_mapped = false;
  bool is_pci = false;
  // Asked for only when is_pci is set.
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint8_t port = 0;
};

class PlatformSerialPort {
 public:
  PlatformSerialPort(EFI_BOOT_SERVICES* bs, const PlatformPortDescription& description);
  PlatformSerialPort(const PlatformSerialPort&) = delete;
  PlatformSerialPort& operator=(const PlatformSerialPort&) = delete;

  EFI_STATUS Install();
  EFI_STATUS Uninstall();
  EFI_HANDLE Handle() const { return handle_; }
  PLATFORM_SERIAL_PORT_PROTOCOL* Protocol() { return &interface_.protocol; }
  const PlatformPortDescription& Description() const { return description_; }
  size_t PciPositionCalls() const { return position_calls_; }

 private:
  struct Interface {
    PLATFORM_SERIAL_PORT_PROTOCOL protocol;  // first: the interface pointer is the record
    PlatformSerialPort* owner;
  };
  static PlatformSerialPort& From(PLATFORM_SERIAL_PORT_PROTOCOL* This);
  static EFI_STATUS EFIAPI GetPortBase(PLATFORM_SERIAL_PORT_PROTOCOL* This, UINT64* BaseAddress);
  static EFI_STATUS EFIAPI GetPortKind(PLATFORM_SERIAL_PORT_PROTOCOL* This, BOOLEAN* IsPci,
                                       BOOLEAN* IsMemoryMapped);
  static EFI_STATUS EFIAPI GetPciPortPosition(PLATFORM_SERIAL_PORT_PROTOCOL* This, UINTN* Bus,
                                              UINTN* Device, UINTN* Function, UINT8* Port);

  EFI_BOOT_SERVICES* bs_;
  PlatformPortDescription description_;
  Interface interface_;
  EFI_HANDLE handle_ = nullptr;
  size_t position_calls_ = 0;
};

}  // namespace host
