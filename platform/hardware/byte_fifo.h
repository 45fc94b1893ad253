// A first-in first-out queue of at most Capacity bytes in a fixed ring: the UART
// model's receive and transmit FIFOs, touched on every register access the
// firmware makes, so no allocation and no indirection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

template <size_t Capacity>
class ByteFifo {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  void clear() { head_ = count_ = 0; }
  uint8_t& front() { return bytes_[head_]; }
  uint8_t& back() { return bytes_[(head_ + count_ - 1) % Capacity]; }
  // The caller keeps to the capacity (the model checks the FIFO depth first); a
  // byte beyond it is dropped.
  void push_back(uint8_t value) {
    if (count_ == Capacity) return;
    bytes_[(head_ + count_) % Capacity] = value;
    ++count_;
  }
  void pop_front() {
    if (count_ == 0) return;
    head_ = (head_ + 1) % Capacity;
    --count_;
  }

 private:
  std::array<uint8_t, Capacity> bytes_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace host
