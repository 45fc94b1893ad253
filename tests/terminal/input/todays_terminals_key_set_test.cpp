// The key set of today's terminal emulators: what it adds, how it combines with the
// older sets (their entries come first), and that a mask without it decodes every
// sequence as the older sets alone do.
#include <cstring>
#include <string>
#include <vector>

#include "terminal/input/escape_tables.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

constexpr UINT8 kToday = KEY_SET_TODAYS_TERMINALS;
constexpr CHAR16 kBackspace = 0x08;
constexpr CHAR16 kDel = 0x7F;

std::vector<TypedKey> Keys(std::initializer_list<TypedKey> keys) { return keys; }
std::vector<TypedKey> EscThen(std::string_view text) {
  std::vector<TypedKey> keys = {kEscKey};
  for (const TypedKey& key : Chars(text)) keys.push_back(key);
  return keys;
}

class TodaysTerminalsKeySetTest : public TerminalInputTest {
 protected:
  std::vector<TypedKey> Decode(TERMINAL_DEVICE* terminal, ScriptedPort& port, std::string_view bytes) {
    port.Receive(bytes);
    return ReadSettledKeys(terminal);
  }
};

struct Case {
  const char* name;
  UINT8 key_set;
  std::string bytes;
  std::vector<TypedKey> keys;
};

TEST_F(TodaysTerminalsKeySetTest, SequencesItAddsAndHowTheyCombine) {
  const Case cases[] = {
      {.name = "del_is_backspace", .key_set = kToday, .bytes = "\x7f", .keys = Keys({Char(kBackspace)})},
      {.name = "del_is_backspace_with_rxvt", .key_set = RECOMMENDED_KEY_SET, .bytes = "a\x7f"
         "b",
       .keys = Keys({Char('a'), Char(kBackspace), Char('b')})},
      {.name = "end_bracket_f", .key_set = kToday, .bytes = "\x1b[F", .keys = Keys({Scan(SCAN_END)})},
      {.name = "end_bracket_f_with_sco", .key_set = kToday | KEY_SET_SCO, .bytes = "\x1b[F",
       .keys = Keys({Scan(SCAN_END)})},
      {.name = "home_7_tilde", .key_set = kToday, .bytes = "\x1b[7~", .keys = Keys({Scan(SCAN_HOME)})},
      {.name = "end_8_tilde", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1b[8~", .keys = Keys({Scan(SCAN_END)})},
      // ESC [ 4 h from every ESC [ 4 branch a mask can reach first.
      {.name = "insert_4h_alone", .key_set = kToday, .bytes = "\x1b[4h", .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "insert_4h_with_rxvt", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1b[4h",
       .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "insert_4h_with_vt220_keypad", .key_set = kToday | KEY_SET_VT220_KEYPAD, .bytes = "\x1b[4h",
       .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "insert_4h_with_sco", .key_set = kToday | KEY_SET_SCO, .bytes = "\x1b[4h",
       .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "end_4_tilde_kept_with_rxvt", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1b[4~",
       .keys = Keys({Scan(SCAN_END)})},
      {.name = "delete_4_tilde_kept_with_vt220_keypad", .key_set = kToday | KEY_SET_VT220_KEYPAD, .bytes = "\x1b[4~",
       .keys = Keys({Scan(SCAN_DELETE)})},
      // ESC [ P is Delete unless the SCO set claims it as F4 first.
      {.name = "delete_bracket_p", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1b[P",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "f4_bracket_p_with_sco", .key_set = kToday | KEY_SET_SCO, .bytes = "\x1b[P",
       .keys = Keys({Scan(SCAN_F4)})},
      // ESC [ DEL stays the SCO set's Delete; without it the DEL after ESC [ is backspace.
      {.name = "delete_bracket_del_with_sco", .key_set = kToday | KEY_SET_SCO, .bytes = "\x1b[\x7f",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "bracket_del_without_sco", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1b[\x7f",
       .keys = Keys({kEscKey, Char('['), Char(kBackspace)})},
      // Application cursor mode.
      {.name = "up_o", .key_set = kToday, .bytes = "\x1bOA", .keys = Keys({Scan(SCAN_UP)})},
      {.name = "down_o", .key_set = kToday, .bytes = "\x1bOB", .keys = Keys({Scan(SCAN_DOWN)})},
      {.name = "right_o", .key_set = kToday, .bytes = "\x1bOC", .keys = Keys({Scan(SCAN_RIGHT)})},
      {.name = "left_o", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1bOD", .keys = Keys({Scan(SCAN_LEFT)})},
      {.name = "home_o", .key_set = RECOMMENDED_KEY_SET, .bytes = "\x1bOH", .keys = Keys({Scan(SCAN_HOME)})},
      {.name = "end_o", .key_set = kToday, .bytes = "\x1bOF", .keys = Keys({Scan(SCAN_END)})},
      // The sequences every set shares work with this set alone; the older sets' own do not.
      {.name = "up_shared", .key_set = kToday, .bytes = "\x1b[A", .keys = Keys({Scan(SCAN_UP)})},
      {.name = "f1_shared", .key_set = kToday, .bytes = "\x1bOP", .keys = Keys({Scan(SCAN_F1)})},
      // Alone, the set has no ESC [ 3 ~: a complete control sequence that no table
      // decodes, dropped whole.
      {.name = "delete_3_tilde_not_alone", .key_set = kToday, .bytes = "\x1b[3~", .keys = Keys({})},
      {.name = "f5_o_not_alone", .key_set = kToday, .bytes = "\x1bOT", .keys = EscThen("OT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    TERMINAL_DEVICE* terminal = AddTerminal(port.Interface(), {.key_set = c.key_set});
    EXPECT_EQ(Decode(terminal, port, c.bytes), c.keys);
  }
}

TEST_F(TodaysTerminalsKeySetTest, ResetSequenceStillResets) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = kToday});
  Line(0).Send("\x1bR\x1br\x1bR");
  const std::optional<host::SystemReset> reset = host::CatchSystemReset([&] { ReadReadyKeys(terminal); });
  platform().RestoreTpl(TPL_APPLICATION);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->type, EfiResetWarm);
}

// DEL reaches a reader as the Backspace key itself, position included; without the
// set it stays DEL, a character without a key.
TEST_F(TodaysTerminalsKeySetTest, DelCarriesBackspacePosition) {
  for (const UINT8 key_set : {kToday, RECOMMENDED_KEY_SET, KEY_SET_RXVT}) {
    SCOPED_TRACE(testing::Message() << "key set " << int(key_set));
    TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.terminal_type = TerminalTypeVtUtf8, .key_set = key_set});
    Line(0).Send("\x7f");
    KEY_POSITION_DATA key;
    std::memset(&key, 0xAA, sizeof(key));
    ASSERT_EQ(terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key), EFI_SUCCESS);
    const bool today = (key_set & kToday) != 0;
    EXPECT_EQ(key.Key.ScanCode, SCAN_NULL);
    EXPECT_EQ(key.Key.UnicodeChar, today ? kBackspace : kDel);
    EXPECT_EQ(key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID);
    EXPECT_EQ(key.EfiKey, today ? 81u : 0u);
    EXPECT_EQ(key.EfiKeyValid, today ? 1 : 0);
    EXPECT_EQ(key.Ps2ScanCode, today ? 0x0E : 0);
    EXPECT_EQ(key.Ps2ScanCodeValid, today ? 1 : 0);
  }
}

// What the older sets alone make of the characters this set gives a meaning to.
std::vector<TypedKey> WithoutTodaysTerminals(UINT8 key_set, std::string_view bytes) {
  const bool sco = (key_set & KEY_SET_SCO) != 0;
  if (bytes == "\x7f") return Keys({Char(kDel)});
  if (bytes == "\x1b[F" && sco) return Keys({Scan(SCAN_END)});
  if (bytes == "\x1b[P" && sco) return Keys({Scan(SCAN_F4)});
  return EscThen(bytes.substr(1));
}

TEST_F(TodaysTerminalsKeySetTest, MasksWithoutItLeaveItsSequencesAsBefore) {
  const char* sequences[] = {"\x7f",   "\x1b[F", "\x1b[7~", "\x1b[8~", "\x1b[4h", "\x1b[P",
                             "\x1bOA", "\x1bOB", "\x1bOC",  "\x1bOD",  "\x1bOH",  "\x1bOF"};
  for (bool short_root : {true, false}) {
    for (unsigned mask = 0; mask <= 0xFF; mask++) {
      const UINT8 key_set = static_cast<UINT8>(mask);
      if ((key_set & kToday) != 0) continue;
      ScriptedPort port;
      TERMINAL_DEVICE* terminal =
          AddTerminal(port.Interface(), {.key_set = key_set, .single_char_escapes = short_root});
      for (const char* bytes : sequences) {
        SCOPED_TRACE(testing::Message() << "key set " << mask << (short_root ? " short" : " basic") << " bytes "
                                        << testing::PrintToString(std::string(bytes)));
        EXPECT_EQ(Decode(terminal, port, bytes), WithoutTodaysTerminals(key_set, bytes));
      }
    }
  }
}

// Every complete sequence of the tables, as the characters after ESC.
void CollectSequences(const ESCAPE_ENTRY* table, const std::u16string& prefix, std::vector<std::u16string>* out) {
  for (; table->MatchChar != 0; ++table) {
    const std::u16string path = prefix + static_cast<char16_t>(table->MatchChar);
    if (EscapeNextTable(table) == nullptr) {
      if (table->ScanCode != SCAN_SYSTEM_RESET) out->push_back(path);
    } else {
      CollectSequences(EscapeNextTable(table), path, out);
    }
  }
}

// Adding the set to a mask never changes a key that the mask decodes already: the
// older sets' entries come first wherever both have one for the same characters.
TEST_F(TodaysTerminalsKeySetTest, AddingItKeepsEveryKeyTheOtherSetsDecode) {
  for (const ESCAPE_ENTRY* root : {EscapeRootShort, EscapeRootBasic}) {
    std::vector<std::u16string> paths;
    CollectSequences(root, u"", &paths);
    const bool short_root = root == EscapeRootShort;
    for (unsigned mask = 0; mask <= ALL_KEY_SETS; mask++) {
      const UINT8 without = static_cast<UINT8>(mask);
      if ((without & kToday) != 0) continue;
      const UINT8 with = without | kToday;
      ScriptedPort port_without, port_with;
      TERMINAL_DEVICE* terminal_without =
          AddTerminal(port_without.Interface(), {.key_set = without, .single_char_escapes = short_root});
      TERMINAL_DEVICE* terminal_with =
          AddTerminal(port_with.Interface(), {.key_set = with, .single_char_escapes = short_root});
      for (const std::u16string& path : paths) {
        std::string bytes = "\x1b";
        for (CHAR16 c : path) bytes.push_back(static_cast<char>(c));
        const std::vector<TypedKey> before = Decode(terminal_without, port_without, bytes);
        if (before.size() != 1 || before[0] == kEscKey) continue;  // not a key in this mask
        SCOPED_TRACE(testing::Message() << "key set " << mask << (short_root ? " short" : " basic") << " bytes "
                                        << testing::PrintToString(bytes));
        EXPECT_EQ(Decode(terminal_with, port_with, bytes), before);
      }
    }
  }
}

}  // namespace
