// Choices several fuzz targets make the same way: how long the far end or the
// firmware lets virtual time pass, and which terminal an input runs on.
#pragma once

#include <cstdint>
#include <optional>

#include "tests/fuzz/harness/fuzz_input.h"
#include "tests/fuzz/harness/fuzz_machine.h"

namespace fuzz {

// A pause in virtual time, from none through the edges of the one-second escape
// timeout and the 50 ms polling timers to a few seconds, or any length up to 4 s.
uint64_t PickGapNs(FuzzInput& in);

// Where a terminal runs: on one of the machine's Super I/O ports (port slots 0 to
// 3, with options from Setup) or on a debug agent's port (no settings entry).
struct TerminalSite {
  bool debugger = false;
  size_t port = 0;  // machine port, when not the debugger's
  host::DebuggerPort* agent = nullptr;
};

// The options an input gives a Super I/O port's Setup entry: terminal type, the
// single-character escape keys (which of the two escape roots), the key-set mask
// (a spread of masks or any byte), plain text and the wide mode.
void PickPortOptions(FuzzInput& in, host::SetupPort& port);

// Picks a site, stores its Setup entry (for a Super I/O port) and connects both
// drivers to it; the terminal, when one started.
std::optional<Terminal> StartTerminal(FuzzMachine& m, FuzzInput& in, host::SetupVariable& setup, TerminalSite& site);

// The far end of a site's line sends these bytes after the gap.
void SendFromFarEnd(FuzzMachine& m, const TerminalSite& site, const std::vector<uint8_t>& bytes, uint64_t gap_ns);

}  // namespace fuzz
