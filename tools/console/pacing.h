// Paces the machine's virtual clock against the wall clock, so that what firmware
// waits for takes its real time: the one-second wait for the rest of an escape
// sequence, the 50 ms polling, Stall, the line rate of the UART. Virtual time is held
// back while it runs ahead of the wall clock; while a firmware wait has nothing to
// do, the thread sleeps on the watched inputs (the terminal) until the next timer is
// due, so an idle console uses no CPU.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pacer.h"

namespace console {

class Pacing final : public host::Pacer {
 public:
  // Virtual time may run this far ahead of the wall clock before it is held back.
  static constexpr uint64_t kSlackNs = 2'000'000;
  // When virtual time has fallen this far behind (the process was stopped, say), the
  // two clocks are paired anew instead of letting the timers catch up in a rush.
  static constexpr uint64_t kMaxLagNs = 250'000'000;

  struct WallClock {
    std::function<uint64_t()> now_ns;
    std::function<void(uint64_t)> sleep_until_ns;
  };
  static WallClock Monotonic();

  // Pairs the platform's current virtual time with the wall clock's now.
  explicit Pacing(uint64_t virtual_now_ns, WallClock clock = Monotonic());

  // An input to sleep on; when it is readable, on_readable runs (it may throw to end
  // the session). When wants_write says so, the fd is also waited on for room to
  // write, and on_writable runs when there is.
  void Watch(int fd, std::function<void()> on_readable, std::function<bool()> wants_write = {},
             std::function<void()> on_writable = {});

  // Runs each time virtual time has moved on and the wall clock has caught up with
  // it, so that what the machine's devices did by then (bytes that left a UART no
  // register access has looked at since) reaches the far ends now.
  void OnTimePassed(std::function<void()> hook) { on_time_passed_ = std::move(hook); }
  // Runs when a firmware wait finds nothing to do for a while (nothing due within
  // kQuietNs: the line has gone quiet too), before it sleeps.
  static constexpr uint64_t kQuietNs = 10'000'000;
  void OnIdle(std::function<void()> hook) { on_idle_ = std::move(hook); }

  void TimePassed(uint64_t now_ns) override;
  bool Idle(std::optional<uint64_t> next_ns) override;

  // The wall time at which a virtual time is due.
  uint64_t WallFor(uint64_t virtual_ns) const { return wall_origin_ + (virtual_ns - virtual_origin_); }

 private:
  struct Input {
    int fd;
    std::function<void()> on_readable;
    std::function<bool()> wants_write;
    std::function<void()> on_writable;
  };
  void Repair(uint64_t virtual_ns, uint64_t wall_now);
  // One sleep on the inputs: true when input came, false when the deadline came,
  // nothing when only output went out and there is no deadline to run to.
  std::optional<bool> PollOnce(std::optional<uint64_t> next_ns);

  WallClock clock_;
  uint64_t virtual_origin_;
  uint64_t wall_origin_;
  uint64_t virtual_now_;
  std::vector<Input> inputs_;
  std::function<void()> on_time_passed_;
  std::function<void()> on_idle_;
};

}  // namespace console
