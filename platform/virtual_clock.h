// The host platform's virtual clock. Nothing on the host platform reads the wall
// clock: time moves only when the firmware stand-in advances it (Stall, waits, or a
// test that lets time pass), so every scenario runs at full speed and repeats exactly.
#pragma once

#include <cstdint>

namespace host {

class VirtualClock {
 public:
  uint64_t NowNs() const { return now_ns_; }
  // Moves time forward; only the platform calls this, so that due timers fire.
  void AdvanceNs(uint64_t ns) { now_ns_ += ns; }

 private:
  uint64_t now_ns_ = 0;
};

}  // namespace host
