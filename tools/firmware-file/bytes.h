// Little-endian byte buffers for the firmware file and volume being built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace firmware_file {

using Bytes = std::vector<uint8_t>;

template <typename T>
void Append(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Fills with `fill` up to the next multiple of `alignment`.
inline void PadTo(Bytes& out, size_t alignment, uint8_t fill) {
  while (out.size() % alignment != 0) out.push_back(fill);
}

inline void Put24(uint8_t (&field)[3], size_t value) {
  field[0] = static_cast<uint8_t>(value);
  field[1] = static_cast<uint8_t>(value >> 8);
  field[2] = static_cast<uint8_t>(value >> 16);
}

// The byte that makes `bytes` sum to 0 modulo 256.
inline uint8_t Checksum8(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(0x100 - sum);
}

// The word that makes the 16-bit words of `bytes` sum to 0 modulo 65536.
inline uint16_t Checksum16(const uint8_t* bytes, size_t count) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < count; i += 2) sum = static_cast<uint16_t>(sum + (bytes[i] | bytes[i + 1] << 8));
  return static_cast<uint16_t>(0x10000 - sum);
}

}  // namespace firmware_file
