// The freestanding image has no C library, yet the compiler may emit calls of
// memset, memcpy and memmove for structure copies and clears. They resolve to the
// image's own fill and copy.
#include <stddef.h>

#include "core/memory.h"

extern "C" void* memset(void* Destination, int Value, size_t Count) {
  return FillBytes(Destination, static_cast<UINT8>(Value), Count);
}

extern "C" void* memcpy(void* Destination, const void* Source, size_t Count) {
  return CopyBytes(Destination, Source, Count);
}

extern "C" void* memmove(void* Destination, const void* Source, size_t Count) {
  return CopyBytes(Destination, Source, Count);
}
