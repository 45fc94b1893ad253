// The console tool's output rate with the shipped image, on the wall clock: the
// tool runs with its ports on pseudo-terminals, and Ctrl-R typed on COM1's repaints
// the front page there; the bytes that arrive back to back and the time from the
// first to the last give the rate a terminal program on the port sees.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct ConsoleRate {
  size_t bytes = 0;        // over all repaints, each up to its first pause
  size_t timed_bytes = 0;  // of those, the bytes read after each repaint's first read
  double seconds = 0;      // from each repaint's first read to its last, summed
  size_t late_bytes = 0;  // bytes of the repaints that came after a pause
};

// Runs the tool with --pty, a fresh non-volatile store and the given arguments (the
// image to boot); false when it does not start or no repaint arrives.
bool MeasureConsoleRate(const std::string& tool, const std::vector<std::string>& args, size_t repaints,
                        ConsoleRate* out);

}  // namespace bench
