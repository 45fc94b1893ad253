// The image's only edge to the hardware: byte-wide processor I/O-port and
// memory-mapped accesses. The PE32+ image links the instruction backend; the host
// build links one that forwards to the platform's device bus.
#pragma once

#include "include/uefi/base.h"

UINT8 IoRead8(UINT16 Port);
void IoWrite8(UINT16 Port, UINT8 Value);
UINT8 MmioRead8(UINT64 Address);
void MmioWrite8(UINT64 Address, UINT8 Value);
