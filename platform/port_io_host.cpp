// The host build's backend of the image's four hardware primitives: each access goes
// to the device bus of the current platform.
#include "platform/firmware/platform.h"
#include "include/port_io.h"

UINT8 EFIAPI IoRead8(UINT16 Port) {
  return host::Platform::Current().Bus().Read(host::AddressSpace::Io, Port);
}

void EFIAPI IoWrite8(UINT16 Port, UINT8 Value) {
  host::Platform::Current().Bus().Write(host::AddressSpace::Io, Port, Value);
}

UINT8 EFIAPI MmioRead8(UINT64 Address) {
  return host::Platform::Current().Bus().Read(host::AddressSpace::Memory, Address);
}

void EFIAPI MmioWrite8(UINT64 Address, UINT8 Value) {
  host::Platform::Current().Bus().Write(host::AddressSpace::Memory, Address, Value);
}
