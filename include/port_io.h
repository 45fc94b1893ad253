// The image's only edge to the hardware: byte-wide processor I/O-port and
// memory-mapped accesses. The PE32+ image links the instruction backend; the host
// build links one that forwards to the platform's device bus. They are EFIAPI in
// the host build too: image code is built without vector registers, so its EFIAPI
// functions save none of XMM6-15, and the host code that these four call into must
// keep them for the image's callers, as every EFIAPI function does.
#pragma once

#include "include/uefi/base.h"

UINT8 EFIAPI IoRead8(UINT16 Port);
void EFIAPI IoWrite8(UINT16 Port, UINT8 Value);
UINT8 EFIAPI MmioRead8(UINT64 Address);
void EFIAPI MmioWrite8(UINT64 Address, UINT8 Value);
