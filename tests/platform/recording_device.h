// A bus device for the platform's own tests: its register at offset N reads
// first_read + N, and it remembers every read offset and every write.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/hardware/device_bus.h"

class RecordingDevice : public host::BusDevice {
 public:
  explicit RecordingDevice(uint8_t first_read) : first_read_(first_read) {}

  uint8_t Read(uint64_t offset) override {
    reads.push_back(offset);
    return static_cast<uint8_t>(first_read_ + offset);
  }
  void Write(uint64_t offset, uint8_t value) override { writes.push_back({offset, value}); }

  struct Written {
    uint64_t offset;
    uint8_t value;
    bool operator==(const Written&) const = default;
  };
  std::vector<uint64_t> reads;
  std::vector<Written> writes;

 private:
  uint8_t first_read_;
};
