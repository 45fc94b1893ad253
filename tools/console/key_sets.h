// The key sets as a user at a terminal meets them: the default mask, the name of
// each key, and what the escape tables make of a sequence under a given mask. The
// key tester uses this to say which other key sets would have decoded the bytes of
// a key differently, and to tell which received bytes made up a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input/escape_tables.h"

namespace console {

// Every key-set bit the escape tables know.
inline constexpr uint8_t kAllKeySetBits = ALL_KEY_SETS;
// The mask under which every key of today's terminals decodes.
inline constexpr uint8_t kDefaultKeySet = RECOMMENDED_KEY_SET;

// What the decoder makes of the first key of a run of received characters.
struct DecodedKey {
  uint16_t scan = 0;
  char16_t unicode = 0;
  size_t consumed = 0;    // characters the key took
  bool complete = true;   // false: a sequence still waiting for characters
  bool ctrl = false;      // a control character, reported as Ctrl and its letter
  uint32_t shift = 0;     // modifiers a modified key was sent with (EFI_LEFT_*_PRESSED)
  bool dropped = false;   // a control sequence that stands for no key, taken whole
  bool operator==(const DecodedKey&) const = default;
};

// Matches the escape tables as the decoder does (MatchEscape, then, for a sequence
// that leaves them, MatchControlSequence), the table of plain characters that stand
// for another key, and the table of control characters. An unmatched or unfinished
// sequence that is abandoned gives Esc and takes only the ESC.
DecodedKey DecodeFirstKey(std::u16string_view chars, bool short_root, uint8_t mask);

// The single-bit key sets that decode the first key of `chars` unlike `mask` does,
// each with the key it would give: "0x20 Page Up".
std::vector<std::string> KeySetsDecodingDifferently(std::u16string_view chars, bool short_root, uint8_t mask);

// "Up", "F1", "Esc", "Enter", "Ctrl-A", "'a'", "U+00E9"; a letter with a Ctrl bit in
// the shift state is named as the control key, any other key with the modifiers
// held before its name: "Ctrl-Left", "Ctrl-Alt-Down", "Shift-Tab".
std::string KeyName(uint16_t scan, char16_t unicode, uint32_t shift_state = 0);

}  // namespace console
