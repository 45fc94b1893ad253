#include "tools/console/pacing.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace console {

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

uint64_t MonotonicNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kNsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

void SleepUntil(uint64_t wall_ns) {
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(wall_ns / kNsPerSecond);
  ts.tv_nsec = static_cast<long>(wall_ns % kNsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace

Pacing::WallClock Pacing::Monotonic() { return {MonotonicNow, SleepUntil}; }

Pacing::Pacing(uint64_t virtual_now_ns, WallClock clock)
    : clock_(std::move(clock)),
      virtual_origin_(virtual_now_ns),
      wall_origin_(clock_.now_ns()),
      virtual_now_(virtual_now_ns) {}

void Pacing::Watch(int fd, std::function<void()> on_readable, std::function<bool()> wants_write,
                   std::function<void()> on_writable) {
  inputs_.push_back({fd, std::move(on_readable), std::move(wants_write), std::move(on_writable)});
}

// Virtual time far behind the wall clock: pair them again at this moment.
void Pacing::Repair(uint64_t virtual_ns, uint64_t wall_now) {
  if (wall_now > WallFor(virtual_ns) + kMaxLagNs) {
    virtual_origin_ = virtual_ns;
    wall_origin_ = wall_now;
  }
}

void Pacing::TimePassed(uint64_t now_ns) {
  virtual_now_ = now_ns;
  const uint64_t wall_now = clock_.now_ns();
  Repair(now_ns, wall_now);
  const uint64_t due = WallFor(now_ns);
  if (due > wall_now + kSlackNs) clock_.sleep_until_ns(due);
  if (on_time_passed_) on_time_passed_();
}

bool Pacing::Idle(std::optional<uint64_t> next_ns) {
  // Room to write is no input: without a deadline there is nothing for virtual time
  // to run to, so the sleep goes on until something comes in.
  if (on_idle_ && (!next_ns || *next_ns >= virtual_now_ + kQuietNs)) on_idle_();
  for (;;) {
    const std::optional<bool> woken = PollOnce(next_ns);
    if (woken) return *woken;
  }
}

std::optional<bool> Pacing::PollOnce(std::optional<uint64_t> next_ns) {
  const uint64_t wall_now = clock_.now_ns();
  if (next_ns) Repair(*next_ns, wall_now);
  struct timespec timeout {};
  struct timespec* wait = nullptr;  // no deadline: sleep until an input is readable
  if (next_ns) {
    const uint64_t due = WallFor(*next_ns);
    const uint64_t left = due > wall_now ? due - wall_now : 0;
    timeout.tv_sec = static_cast<time_t>(left / kNsPerSecond);
    timeout.tv_nsec = static_cast<long>(left % kNsPerSecond);
    wait = &timeout;
  }
  std::vector<pollfd> fds;
  for (const Input& input : inputs_) {
    const bool write = input.wants_write && input.wants_write();
    fds.push_back({input.fd, static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0});
  }
  const int ready = ppoll(fds.data(), fds.size(), wait, nullptr);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  bool took_input = false;
  for (size_t i = 0; i < fds.size(); ++i) {
    if ((fds[i].revents & POLLOUT) && inputs_[i].on_writable) inputs_[i].on_writable();
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
      // What comes in arrives now: virtual now is paired with wall now, so that the
      // firmware's timeouts run from the moment it was typed.
      virtual_origin_ = virtual_now_;
      wall_origin_ = clock_.now_ns();
      inputs_[i].on_readable();
      took_input = true;
    }
  }
  if (took_input) return true;
  // Room to write changes nothing the firmware waits for: time may run on, once
  // there is a time to run to.
  if (next_ns) return false;
  return std::nullopt;
}

}  // namespace console
