// Pool allocation, byte fill, overlap-safe byte copy and GUID comparison, shared
// by both drivers.
#pragma once

#include "include/uefi/base.h"

// Boot-services pool memory of type EfiBootServicesData, or null when the pool is
// exhausted. Released with gBS->FreePool.
VOID* AllocateBuffer(UINTN Size);
// As AllocateBuffer, with every byte cleared.
VOID* AllocateZeroBuffer(UINTN Size);

// Sets Count bytes at Destination to Value; returns Destination.
VOID* FillBytes(VOID* Destination, UINT8 Value, UINTN Count);
// Copies Count bytes; the two ranges may overlap. Returns Destination.
VOID* CopyBytes(VOID* Destination, const VOID* Source, UINTN Count);

// 0 when the two 16-byte values are equal, else the difference of the first
// unequal pair of bytes, each taken as a signed byte.
INTN CompareGuid16(const VOID* First, const VOID* Second);
