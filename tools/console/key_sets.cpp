#include "tools/console/key_sets.h"

#include <cstdio>

#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "terminal/input/escape_match.h"
#include "terminal/input/key_tables.h"

namespace console {

namespace {

constexpr char16_t kEsc = 0x1B;

struct ScanName {
  uint16_t scan;
  const char* name;
};
constexpr ScanName kScanNames[] = {
    {SCAN_UP, "Up"},         {SCAN_DOWN, "Down"},         {SCAN_RIGHT, "Right"},   {SCAN_LEFT, "Left"},
    {SCAN_HOME, "Home"},     {SCAN_END, "End"},           {SCAN_INSERT, "Insert"}, {SCAN_DELETE, "Delete"},
    {SCAN_PAGE_UP, "Page Up"}, {SCAN_PAGE_DOWN, "Page Down"}, {SCAN_F1, "F1"},     {SCAN_F2, "F2"},
    {SCAN_F3, "F3"},         {SCAN_F4, "F4"},             {SCAN_F5, "F5"},         {SCAN_F6, "F6"},
    {SCAN_F7, "F7"},         {SCAN_F8, "F8"},             {SCAN_F9, "F9"},         {SCAN_F10, "F10"},
    {SCAN_F11, "F11"},       {SCAN_F12, "F12"},           {SCAN_ESC, "Esc"},       {SCAN_SYSTEM_RESET, "Reset"},
};

struct CharName {
  char16_t unicode;
  const char* name;
};
constexpr CharName kCharNames[] = {
    {0x08, "Backspace"}, {0x09, "Tab"}, {0x0A, "Line feed"}, {0x0D, "Enter"}, {0x20, "Space"}, {0x7F, "DEL"},
};

constexpr char16_t kLastControl = 0x1F;

}  // namespace

DecodedKey DecodeFirstKey(std::u16string_view chars, bool short_root, uint8_t mask) {
  if (chars.empty()) return {0, 0, 0, false};
  if (chars[0] != kEsc) {
    const char16_t c = PlainCharKey(chars[0], mask);
    if (c > LAST_CONTROL_KEY_CODE) return {0, c, 1, true, false};
    return {0, ControlKeyTable[c].Char, 1, true, ControlKeyTable[c].Ctrl != 0};
  }
  const ESCAPE_MATCH match =
      MatchEscape(short_root ? EscapeRootShort : EscapeRootBasic, chars.data() + 1, chars.size() - 1, mask);
  if (match.Entry != nullptr && EscapeNextTable(match.Entry) == nullptr) {
    return {match.Entry->ScanCode, 0, match.Matched + 1, true};
  }
  // Every character taken and the sequence not ended: it waits for more.
  const bool pending = match.Matched == chars.size() - 1;
  return {SCAN_ESC, 0, 1, !pending};
}

std::vector<std::string> KeySetsDecodingDifferently(std::u16string_view chars, bool short_root, uint8_t mask) {
  std::vector<std::string> sets;
  const DecodedKey actual = DecodeFirstKey(chars, short_root, mask);
  for (unsigned bit = 1; bit <= kAllKeySetBits; bit <<= 1) {
    const DecodedKey other = DecodeFirstKey(chars, short_root, static_cast<uint8_t>(bit));
    if (other == actual) continue;
    char label[8];
    std::snprintf(label, sizeof label, "0x%02X ", bit);
    sets.push_back(label + KeyName(other.scan, other.unicode, other.ctrl ? EFI_LEFT_CONTROL_PRESSED : 0));
  }
  return sets;
}

std::string KeyName(uint16_t scan, char16_t unicode, uint32_t shift_state) {
  for (const ScanName& s : kScanNames) {
    if (scan != 0 && s.scan == scan) return s.name;
  }
  char text[16];
  if (scan != 0) {
    std::snprintf(text, sizeof text, "scan 0x%04X", scan);
    return text;
  }
  for (const CharName& c : kCharNames) {
    if (c.unicode == unicode) return c.name;
  }
  if (unicode == 0) return "none";
  const bool ctrl = (shift_state & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0;
  if (ctrl && unicode >= u'a' && unicode <= u'z') {
    std::snprintf(text, sizeof text, "Ctrl-%c", static_cast<char>(unicode - u'a' + 'A'));
    return text;
  }
  if (unicode <= kLastControl) {
    std::snprintf(text, sizeof text, "Ctrl-%c", static_cast<char>('@' + unicode));
  } else if (unicode < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", static_cast<char>(unicode));
  } else {
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unicode));
  }
  return text;
}

}  // namespace console
