/*
 * Works through the input bit by bit, lowest bit first, without a lookup table; a size of 0 gives
 * 0.
 */
#include "platform/firmware/crc32.h"

namespace host {

uint32_t Crc32(const void* data, size_t size) {
  constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kReflectedPolynomial : 0);
  }
  return ~crc;
}

}  // namespace host
