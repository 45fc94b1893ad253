// A little-endian field of a table a target checks (an SPCR table, a descriptor).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The count bytes from bytes on (count at most 8) as one little-endian number.
inline uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i > 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

}  // namespace fuzz
