// The wall-clock cost of running the shipped PE32+ image on the host platform: of
// one host call into the image (caught at its entry, with the code made executable
// and back) and of one trapped device access (fault, decode, trampoline, bus).
#pragma once

#include <cstddef>
#include <string>

namespace bench {

struct TrapCost {
  double entry_ns = 0;           // per host call into the image, beyond a plain call
  double access_ns = 0;          // per trapped device register access
  double accesses_per_call = 0;  // of the Serial I/O call measured
};

// False when the image does not load or start a serial port.
bool MeasureTrapCost(const std::string& image, size_t calls, TrapCost* out);

}  // namespace bench
