// One key as the key tester and `keys` show it: the bytes that came over the line
// for it, the key record the key-position protocol handed out, and the key sets that
// would have decoded those bytes differently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/uefi/key_position_data.h"

namespace console {

// How a port's terminal decodes what it receives, as Setup sets it.
struct DecodeSettings {
  bool utf8 = false;        // VT-UTF8: bytes are UTF-8 before they become characters
  bool short_root = true;   // the single-character escape keys are on
  uint8_t key_set = 0;
};

struct KeyReport {
  std::string bytes;
  KEY_POSITION_DATA data{};
  std::vector<std::string> other_sets;
};

// Takes the bytes of `key` from the front of what was sent on the line and not yet
// matched to a key. Bytes the terminal consumed without making a key of them (a
// Ctrl-R repaint) are skipped; when nothing matches, nothing is taken.
KeyReport MatchKey(std::string& pending, const KEY_POSITION_DATA& key, const DecodeSettings& settings);

// The fields of the report on one line, as `keys` prints them:
//   bytes=1b5b41 key=Up scan=0x0001 unicode=0x0000 shift=0x80000000 toggle=0x80 efikey=27 ps2=0x48 differs=none
std::string FormatKeyLine(const KeyReport& report);
// The bytes as hex pairs separated by spaces.
std::string HexBytes(const std::string& bytes);

}  // namespace console
