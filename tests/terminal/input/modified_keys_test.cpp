// Keys with Shift, Alt or Ctrl held under the set of today's terminals: xterm's
// modifier forms give the key with its modifiers in the shift state, any other
// complete control sequence is dropped whole, and what is no control sequence is
// given up as before. Masks without the set decode the same bytes as they always did.
#include <cstring>
#include <string>
#include <vector>

#include "include/uefi/simple_text_in_ex.h"
#include "terminal/input/escape_decoder.h"
#include "terminal/input/escape_tables.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;
constexpr UINT32 kShift = EFI_LEFT_SHIFT_PRESSED;
constexpr UINT32 kAlt = EFI_LEFT_ALT_PRESSED;
constexpr UINT32 kCtrl = EFI_LEFT_CONTROL_PRESSED;

// A key as the key-position reader hands it out.
struct Key {
  UINT16 scan;
  CHAR16 ch;
  UINT32 shift;
  UINT32 efi_key;
  bool operator==(const Key&) const = default;
};
void PrintTo(const Key& k, std::ostream* out) {
  *out << "{scan " << k.scan << ", char " << int(k.ch) << ", shift " << std::hex << k.shift << std::dec
       << ", EfiKey " << k.efi_key << "}";
}
constexpr Key Scan(UINT16 scan, UINT32 efi_key, UINT32 held = 0) { return {scan, 0, kValid | held, efi_key}; }
constexpr Key kEsc = {SCAN_ESC, 0, kValid, 89};
constexpr Key kA = {0, u'a', kValid, 32};
// Each character as typed alone ('[' and ';' and digits), for what is given up.
std::vector<Key> EscThen(std::initializer_list<Key> rest) {
  std::vector<Key> keys = {kEsc};
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}
constexpr Key Ch(CHAR16 c, UINT32 efi_key) { return {0, c, kValid, efi_key}; }
constexpr Key kBracket = Ch(u'[', 59);
constexpr Key kSemicolon = Ch(u';', 41);
constexpr Key kDigit1 = Ch(u'1', 69);
constexpr Key kDigit5 = Ch(u'5', 73);

class ModifiedKeysTest : public TerminalInputTest {
 protected:
  // The keys the bytes give, a pending sequence let time out on the virtual clock.
  std::vector<Key> Decode(UINT8 key_set, const std::string& bytes) {
    ScriptedPort& port = ports_.emplace_back();
    TERMINAL_DEVICE* terminal = AddTerminal(port.Interface(), {.key_set = key_set});
    port.Receive(bytes);
    std::vector<Key> keys;
    for (int round = 0; round < 4; round++) {
      KEY_POSITION_DATA key;
      std::memset(&key, 0xAA, sizeof(key));
      while (terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key) == EFI_SUCCESS) {
        keys.push_back({key.Key.ScanCode, key.Key.UnicodeChar, key.KeyState.KeyShiftState, key.EfiKey});
      }
      if (terminal->EscapeNode == nullptr) break;
      Advance(ESCAPE_TIMEOUT * 100);
    }
    return keys;
  }

 private:
  std::deque<ScriptedPort> ports_;
};

struct Case {
  const char* name;
  UINT8 key_set;
  std::string bytes;
  std::vector<Key> keys;
};

TEST_F(ModifiedKeysTest, ModifierFormsGiveTheKeyWithItsModifiers) {
  const Case cases[] = {
      {"shift_up", RECOMMENDED_KEY_SET, "\x1b[1;2A", {Scan(SCAN_UP, 27, kShift)}},
      {"ctrl_left", RECOMMENDED_KEY_SET, "\x1b[1;5D", {Scan(SCAN_LEFT, 8, kCtrl)}},
      {"alt_home", RECOMMENDED_KEY_SET, "\x1b[1;3H", {Scan(SCAN_HOME, 83, kAlt)}},
      {"all_three_end", RECOMMENDED_KEY_SET, "\x1b[1;8F", {Scan(SCAN_END, 63, kCtrl | kAlt | kShift)}},
      {"no_modifier_down", RECOMMENDED_KEY_SET, "\x1b[1;1B", {Scan(SCAN_DOWN, 9)}},
      {"ctrl_delete", RECOMMENDED_KEY_SET, "\x1b[3;5~", {Scan(SCAN_DELETE, 62, kCtrl)}},
      {"shift_f12", RECOMMENDED_KEY_SET, "\x1b[24;2~", {Scan(SCAN_F12, 101, kShift)}},
      {"ctrl_shift_f4", RECOMMENDED_KEY_SET, "\x1b[1;6S", {Scan(SCAN_F4, 93, kCtrl | kShift)}},
      {"ss3_shift_f1", RECOMMENDED_KEY_SET, "\x1bO2P", {Scan(SCAN_F1, 90, kShift)}},
      {"ss3_ctrl_f3", KEY_SET_TODAYS_TERMINALS, "\x1bO5R", {Scan(SCAN_F3, 92, kCtrl)}},
      {"shift_tab", RECOMMENDED_KEY_SET, "\x1b[Z", {{0, 0x09, kValid | kShift, 48}}},
      // The unmodified form is read as the mask reads it: ESC [ 3 ~ is Page Up here.
      {"vt220_keypad_page_up", KEY_SET_VT220_KEYPAD | KEY_SET_TODAYS_TERMINALS, "\x1b[3;2~",
       {Scan(SCAN_PAGE_UP, 84, kShift)}},
      {"alt_f5_after_key", RECOMMENDED_KEY_SET, "a\x1b[15;3~a", {kA, Scan(SCAN_F5, 94, kAlt), kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.key_set, c.bytes), c.keys);
  }
}

// Followed by "a": only the "a" is a key.
TEST_F(ModifiedKeysTest, OtherCompleteControlSequencesAreDroppedWhole) {
  const char* sequences[] = {
      "\x1b[24;80R",        // a cursor position report
      "\x1b[?1;2c",         // a device attributes reply
      "\x1b[200~",          // the start of a bracketed paste
      "\x1b[1;9A",          // a modifier beyond Shift, Alt and Ctrl
      "\x1b[1;2Z",          // a modifier form of no key
      "\x1b[5;2A",          // a cursor key's modifier form has 1 before it
      "\x1b[1;0A",          // a modifier below Shift
      "\x1b[1;2@",          // "@" ends a sequence too
      "\x1b[a",             // rxvt's Shift-Up
      "\x1b[2J",            // st's Shift-Home
      "\x1b[3;5;7~",        // one parameter too many
      "\x1b[12;34;56;78~",  // longer than a sequence is kept
      "\x1b[1 q",           // with an intermediate byte
  };
  for (const char* bytes : sequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    EXPECT_EQ(Decode(RECOMMENDED_KEY_SET, std::string(bytes) + "a"), std::vector<Key>{kA});
  }
}

TEST_F(ModifiedKeysTest, WhatIsNoControlSequenceIsGivenUpAsBefore) {
  const Case cases[] = {
      // ESC O with digits but no F1 to F4 after them.
      {"ss3_not_a_function_key", RECOMMENDED_KEY_SET, "\x1bO5a", EscThen({Ch(u'O', 57), kDigit5, kA})},
      // A control character inside: the sequence is given up where it stands.
      {"control_character_inside", RECOMMENDED_KEY_SET, "\x1b[1;\x0d",
       EscThen({kBracket, kDigit1, kSemicolon, Ch(0x0D, 43)})},
      // Cut short: after the escape timeout, Esc and the characters.
      {"cut_short", RECOMMENDED_KEY_SET, "\x1b[1;5", EscThen({kBracket, kDigit1, kSemicolon, kDigit5})},
      // Without the set of today's terminals, the same bytes as they always were.
      {"without_the_set", KEY_SET_RXVT, "\x1b[1;5D",
       EscThen({kBracket, kDigit1, kSemicolon, kDigit5, Ch(u'D', 34)})},
      {"reply_without_the_set", KEY_SET_RXVT, "\x1b[5n", EscThen({kBracket, kDigit5, Ch(u'n', 21)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.key_set, c.bytes), c.keys);
  }
}

int g_ctrl_left_calls = 0;
EFI_STATUS EFIAPI CountCtrlLeft(EFI_KEY_DATA*) {
  g_ctrl_left_calls++;
  return EFI_SUCCESS;
}

// A firmware hot key on Ctrl-Left is called for the modified key only, not for Left
// or Shift-Left.
TEST_F(ModifiedKeysTest, HotKeyOnAModifiedKey) {
  g_ctrl_left_calls = 0;
  ScriptedPort port;
  TERMINAL_DEVICE* terminal = AddTerminal(port.Interface(), {.key_set = RECOMMENDED_KEY_SET});
  EFI_KEY_DATA hot_key{};
  hot_key.Key.ScanCode = SCAN_LEFT;
  hot_key.KeyState.KeyShiftState = kValid | kCtrl;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(terminal->SimpleInputEx.RegisterKeyNotify(&terminal->SimpleInputEx, &hot_key, CountCtrlLeft, &handle),
            EFI_SUCCESS);
  port.Receive("\x1b[D\x1b[1;2D\x1b[1;5D");
  EFI_KEY_DATA key;
  int keys = 0;
  while (terminal->SimpleInputEx.ReadKeyStrokeEx(&terminal->SimpleInputEx, &key) == EFI_SUCCESS) keys++;
  EXPECT_EQ(keys, 3);
  EXPECT_EQ(g_ctrl_left_calls, 1);
  EXPECT_EQ(terminal->SimpleInputEx.UnregisterKeyNotify(&terminal->SimpleInputEx, handle), EFI_SUCCESS);
}

}  // namespace
