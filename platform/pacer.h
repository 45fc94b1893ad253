// Couples the host platform's virtual clock to the world outside it. Nothing in the
// platform reads the wall clock; a program that puts the machine in front of a person
// (the console tool) hands the platform a pacer, which may hold the thread until the
// wall clock has caught up with virtual time and may bring in what arrived from
// outside (a byte typed on a terminal) while a firmware wait has nothing to do.
// Tests never set one, so virtual time runs at full speed for them.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

class Pacer {
 public:
  virtual ~Pacer() = default;
  // Virtual time has just moved to now_ns (a Stall, a timer falling due, a wait).
  virtual void TimePassed(uint64_t now_ns) = 0;
  // A WaitForEvent found none of its events signalled. next_ns is the next timer
  // deadline or wake time, or nothing when nothing will happen by itself. Returns true
  // when something came in from outside, so that the wait looks at its events again
  // before time moves; false lets virtual time run on to next_ns. Without a next_ns
  // there is nothing to run to: the pacer returns only once something came in.
  virtual bool Idle(std::optional<uint64_t> next_ns) = 0;
};

}  // namespace host
