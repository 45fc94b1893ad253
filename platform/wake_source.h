// Something on the host platform, other than a timer event, whose state changes at a
// known virtual time: a byte due to arrive on a serial line, for instance. While
// WaitForEvent has nothing signalled it lets virtual time run to the earliest timer
// deadline or wake time, so a wait on a key is woken by the byte that arrives.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

class WakeSource {
 public:
  virtual ~WakeSource() = default;
  // The next virtual time (ns) at which this source changes, or nothing when it
  // will not change by itself.
  virtual std::optional<uint64_t> NextWakeNs() const = 0;
};

}  // namespace host
