// The image's hardware primitives: the processor's byte-wide I/O-port instructions
// and single-byte volatile memory accesses.
#include "include/port_io.h"

UINT8 EFIAPI IoRead8(UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

void EFIAPI IoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %0, %1" : : "a"(Value), "Nd"(Port));
}

UINT8 EFIAPI MmioRead8(UINT64 Address) {
  return *reinterpret_cast<volatile UINT8*>(Address);
}

void EFIAPI MmioWrite8(UINT64 Address, UINT8 Value) {
  *reinterpret_cast<volatile UINT8*>(Address) = Value;
}
