/*
 * Turns input bytes into pauses, port options and a running terminal, so that targets sharing
 * these choices read the same bytes in the same way. StartTerminal fills in a TerminalSite, and
 * SendFromFarEnd later uses it to reach the same line. Each choice consumes input, so the order of
 * the reads decides what a stored input means.
 */
#include "tests/fuzz/harness/fuzz_choices.h"

#include <string_view>

namespace fuzz {

namespace {

constexpr uint64_t kUs = 1'000;

constexpr uint64_t kGaps[] = {
    0,         1 * kUs,     50 * kUs,   1 * kMs,     10 * kMs,      49 * kMs,     50 * kMs,     51 * kMs,
    100 * kMs, 500 * kMs,   999 * kMs,  1000 * kMs,  1001 * kMs,    1500 * kMs,   2000 * kMs,   3000 * kMs,
};
constexpr uint8_t kAnyGap = 0xFF;

// Single masks, the usual ones and some nobody sets.
constexpr uint8_t kKeySets[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3F, 0x03, 0x21, 0x40, 0xFF};

}  // namespace

// 0xFF is tested before the modulo, which would otherwise turn it into entry 255 % 16 = 15.
uint64_t PickGapNs(FuzzInput& in) {
  const uint8_t pick = in.U8();
  if (pick == kAnyGap) return in.U32();  // up to about 4.3 s
  return kGaps[pick % std::size(kGaps)];
}

// For flags 0x8D the terminal type is 1, escape_keys and plain_text are 1, wide_mode is 0, and bit
// 7 makes the next byte the key set as it stands.
void PickPortOptions(FuzzInput& in, host::SetupPort& port) {
  const uint8_t flags = in.U8();
  port.redirection = 1;
  port.terminal_type = flags & 0x03;
  port.escape_keys = (flags >> 2) & 1;
  port.plain_text = (flags >> 3) & 1;
  port.wide_mode = (flags >> 4) & 1;
  port.key_set = (flags & 0x80) ? in.U8() : in.Pick(kKeySets);
}

// The byte is taken modulo 5: 6 gives port 1, and 9 gives 4, the debugger. Setup is stored before
// the connect so that it is in place when the drivers start.
std::optional<Terminal> StartTerminal(FuzzMachine& m, FuzzInput& in, host::SetupVariable& setup, TerminalSite& site) {
  const uint8_t where = in.U8();
  site.debugger = where % (kPortCount + 1) == kPortCount;
  if (site.debugger) {
    site.agent = &m.AddDebuggerPort();
    m.StoreSetup(setup);
    m.bs()->ConnectController(site.agent->Handle(), nullptr, nullptr, TRUE);
    return m.TerminalOn(site.agent->Handle());
  }
  site.port = where % (kPortCount + 1);
  PickPortOptions(in, setup.ports[site.port]);
  m.StoreSetup(setup);
  m.Connect(site.port);
  return m.TerminalOf(site.port);
}

void SendFromFarEnd(FuzzMachine& m, const TerminalSite& site, const std::vector<uint8_t>& bytes, uint64_t gap_ns) {
  if (site.debugger) {
    // The agent hands its bytes over at once; the gap passes first.
    m.platform().AdvanceTime(gap_ns);
    site.agent->Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  // The bytes are scheduled for a later time and the clock is not moved here, unlike for the
  // debugger's port.
  m.Line(site.port).SendAt(m.platform().NowNs() + gap_ns, std::span<const uint8_t>(bytes));
}

}  // namespace fuzz
