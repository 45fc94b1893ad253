/*
 * Decodes the first key of a run of characters under a key-set mask, and gives keys their names.
 * DecodeFirstKey sends a plain character through the character tables and an ESC through the
 * escape tables, then through the control-sequence matcher once the tables no longer fit.
 * KeySetsDecodingDifferently repeats that decoding with one key-set bit at a time and names the
 * results that differ through KeyName. The functions here keep no state of their own between
 * calls.
 */
#include "tools/console/key_sets.h"

#include <cstdio>

#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "terminal/input/escape_match.h"
#include "terminal/input/key_tables.h"
#include "terminal/input/modified_keys.h"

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
constexpr uint32_t kCtrl = EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED;

bool IsControlLetter(char16_t unicode, uint32_t shift_state) {
  return (shift_state & kCtrl) != 0 && unicode >= u'a' && unicode <= u'z';
}

}  // namespace

DecodedKey DecodeFirstKey(std::u16string_view chars, bool short_root, uint8_t mask) {
  if (chars.empty()) return {0, 0, 0, false};
  if (chars[0] != kEsc) {
    const char16_t c = PlainCharKey(chars[0], mask);
    // Characters above the last control code stand for themselves; this test also bounds the index
    // into ControlKeyTable.
    if (c > LAST_CONTROL_KEY_CODE) return {0, c, 1, true, false};
    return {0, ControlKeyTable[c].Char, 1, true, ControlKeyTable[c].Ctrl != 0};
  }
  const ESCAPE_ENTRY* root = short_root ? EscapeRootShort : EscapeRootBasic;
  const std::u16string_view after = chars.substr(1);
  // Esc, taking only the ESC itself; complete is false because further characters could still make
  // another key of it.
  const DecodedKey waits = {SCAN_ESC, 0, 1, false};
  const ESCAPE_MATCH match = MatchEscape(root, after.data(), after.size(), mask);
  if (match.Entry != nullptr) {
    // An entry that leads on to another table is only the beginning of a sequence.
    if (EscapeNextTable(match.Entry) != nullptr) return waits;
    // Matched counts the characters after the ESC, so the ESC adds one: with two matched, the key
    // took three.
    return {match.Entry->ScanCode, 0, match.Matched + 1, true};
  }
  // The characters ran out while they still fitted the tables.
  if (match.Matched == after.size()) return waits;
  // Left the tables: the decoder reads on as a control sequence, character by character.
  for (size_t count = match.Matched + 1; count <= after.size(); ++count) {
    // The prefix grows by one character each round, starting with the one that left the tables, so
    // the shortest prefix that settles the outcome decides how much is consumed.
    const CONTROL_SEQUENCE sequence = MatchControlSequence(root, after.data(), count, mask);
    switch (sequence.Outcome) {
      case ControlSequenceOpen:
        continue;
      case ControlSequenceKey:
        return {sequence.ScanCode, sequence.UnicodeChar, count + 1, true, false, sequence.ShiftState};
      case ControlSequenceDropped:
        return {0, 0, count + 1, true, false, 0, true};
      case ControlSequenceNone:
        // This leaves only the switch and reaches the return below it.
        break;
    }
    // No control sequence either: complete is true, as more characters would not help, and those
    // after the ESC are left to be decoded on their own.
    return {SCAN_ESC, 0, 1, true};
  }
  // The sequence was still open at its last character.
  return waits;
}

std::vector<std::string> KeySetsDecodingDifferently(std::u16string_view chars, bool short_root, uint8_t mask) {
  std::vector<std::string> sets;
  const DecodedKey actual = DecodeFirstKey(chars, short_root, mask);
  // The counter is wider than the mask: in a uint8_t, 0x80 shifted left would become 0 and never
  // pass the limit.
  for (unsigned bit = 1; bit <= kAllKeySetBits; bit <<= 1) {
    const DecodedKey other = DecodeFirstKey(chars, short_root, static_cast<uint8_t>(bit));
    // All fields are compared, so a set that gives the same key from a different number of
    // characters is listed as well.
    if (other == actual) continue;
    char label[8];
    std::snprintf(label, sizeof label, "0x%02X ", bit);
    // KeyName knows modifiers only as shift-state bits, so the ctrl flag is passed as left Ctrl.
    const uint32_t shift = other.shift | (other.ctrl ? EFI_LEFT_CONTROL_PRESSED : 0);
    sets.push_back(label + (other.dropped ? std::string("dropped") : KeyName(other.scan, other.unicode, shift)));
  }
  return sets;
}

namespace {

// The key without its modifiers, but a letter with Ctrl as the control key.
std::string UnmodifiedName(uint16_t scan, char16_t unicode, uint32_t shift_state) {
  for (const ScanName& s : kScanNames) {
    if (scan != 0 && s.scan == scan) return s.name;
  }
  char text[16];
  if (scan != 0) {
    std::snprintf(text, sizeof text, "scan 0x%04X", scan);
    return text;
  }
  // Searched before the Ctrl forms below, or 0x0D would be named Ctrl-M instead of Enter.
  for (const CharName& c : kCharNames) {
    if (c.unicode == unicode) return c.name;
  }
  if (unicode == 0) return "none";
  if (IsControlLetter(unicode, shift_state)) {
    std::snprintf(text, sizeof text, "Ctrl-%c", static_cast<char>(unicode - u'a' + 'A'));
    return text;
  }
  if (unicode <= kLastControl) {
    // Adding '@' (0x40) gives the key's character: 0x01 is Ctrl-A, 0x1D is Ctrl-].
    std::snprintf(text, sizeof text, "Ctrl-%c", static_cast<char>('@' + unicode));
  } else if (unicode < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", static_cast<char>(unicode));
  } else {
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unicode));
  }
  return text;
}

struct ModifierName {
  uint32_t bits;
  const char* prefix;
};
// The order here is the order of the prefixes in a name, as in "Ctrl-Alt-Down".
constexpr ModifierName kModifierNames[] = {
    {kCtrl, "Ctrl-"},
    {EFI_LEFT_ALT_PRESSED | EFI_RIGHT_ALT_PRESSED, "Alt-"},
    {EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED, "Shift-"},
};

}  // namespace

std::string KeyName(uint16_t scan, char16_t unicode, uint32_t shift_state) {
  std::string prefix;
  // A control letter's name says Ctrl already.
  const uint32_t named = scan == 0 && IsControlLetter(unicode, shift_state) ? kCtrl : 0;
  for (const ModifierName& m : kModifierNames) {
    // Either the left or the right key's bit is enough. Without the exclusion, 'c' with Ctrl would
    // come out as "Ctrl-Ctrl-C".
    if ((shift_state & m.bits & ~named) != 0) prefix += m.prefix;
  }
  return prefix + UnmodifiedName(scan, unicode, shift_state);
}

}  // namespace console
