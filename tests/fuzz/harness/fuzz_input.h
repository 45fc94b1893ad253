// The fuzzer's bytes read as a stream of choices. Each read takes what it needs from
// the front; once the bytes run out every read answers 0 (and Done() is true), so a
// target never reads past its input and a short input is a short scenario.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Done() const { return offset_ >= size_; }
  size_t Remaining() const { return size_ - offset_; }

  uint8_t U8() { return Done() ? 0 : data_[offset_++]; }
  // Little-endian; each part read in turn.
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | static_cast<uint64_t>(U32()) << 32;
  }
  bool Bool() { return (U8() & 1) != 0; }
  // A value below count (count > 0).
  size_t Below(size_t count) { return U8() % count; }
  template <class T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Below(N)];
  }

  // Up to max bytes, as many as the next byte says.
  std::vector<uint8_t> Bytes(size_t max) {
    const size_t wanted = max == 0 ? 0 : U8() % (max + 1);
    return Take(wanted);
  }
  std::vector<uint8_t> Take(size_t count) {
    const size_t n = count < Remaining() ? count : Remaining();
    std::vector<uint8_t> out(data_ + offset_, data_ + offset_ + n);
    offset_ += n;
    return out;
  }
  std::vector<uint8_t> Rest() { return Take(Remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace fuzz
