// The escape-sequence decoder, driven as the far end drives it: bytes typed on the
// remote terminal, keys read back through the simple input protocol.
#include <string>
#include <vector>

#include "platform/firmware/platform.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

constexpr UINT8 kAllKeySets[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

class EscapeDecoderTest : public TerminalInputTest {
 protected:
  std::vector<TypedKey> Type(const InputOptions& options, std::string_view bytes) {
    TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, options);
    Line(0).Send(bytes);
    return ReadSettledKeys(terminal);
  }
  // Runs the action and expects it to end in a warm reset; the image does not come
  // back from ResetSystem, so the level it had raised is put back here.
  void ExpectWarmReset(const std::function<void()>& action) {
    const std::optional<host::SystemReset> reset = host::CatchSystemReset(action);
    platform().RestoreTpl(TPL_APPLICATION);
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->type, EfiResetWarm);
  }
};

std::vector<TypedKey> Keys(std::initializer_list<TypedKey> keys) { return keys; }
std::vector<TypedKey> EscThen(std::string_view text) {
  std::vector<TypedKey> keys = {kEscKey};
  for (const TypedKey& key : Chars(text)) keys.push_back(key);
  return keys;
}

struct SequenceCase {
  const char* name;
  UINT8 key_set;
  bool short_root;
  std::string bytes;
  std::vector<TypedKey> keys;
};

TEST_F(EscapeDecoderTest, SequencesByKeySetAndRoot) {
  const SequenceCase cases[] = {
      // ESC [ n ~ editing keys: one layout for key sets 0x01 to 0x10, another for 0x20.
      {"delete_set01", 0x01, true, "\x1b[3~", Keys({Scan(SCAN_DELETE)})},
      {"delete_set02", 0x02, true, "\x1b[3~", Keys({Scan(SCAN_DELETE)})},
      {"delete_set04", 0x04, true, "\x1b[3~", Keys({Scan(SCAN_DELETE)})},
      {"delete_set10", 0x10, true, "\x1b[3~", Keys({Scan(SCAN_DELETE)})},
      {"page_up_set20", 0x20, true, "\x1b[3~", Keys({Scan(SCAN_PAGE_UP)})},
      {"no_tilde_keys_set08", 0x08, true, "\x1b[3~", EscThen("[3~")},
      {"earlier_row_wins_set21", 0x21, true, "\x1b[3~", Keys({Scan(SCAN_DELETE)})},
      {"home_set01", 0x01, true, "\x1b[1~", Keys({Scan(SCAN_HOME)})},
      {"insert_set20", 0x20, true, "\x1b[1~", Keys({Scan(SCAN_INSERT)})},
      {"insert_set01", 0x01, true, "\x1b[2~", Keys({Scan(SCAN_INSERT)})},
      {"home_set20", 0x20, true, "\x1b[2~", Keys({Scan(SCAN_HOME)})},
      {"end_set20", 0x20, true, "\x1b[5~", Keys({Scan(SCAN_END)})},
      // Function keys as ESC [ n n ~.
      {"f1_set10", 0x10, true, "\x1b[11~", Keys({Scan(SCAN_F1)})},
      {"f1_not_in_set01", 0x01, true, "\x1b[11~", EscThen("[11~")},
      {"f5_set04", 0x04, true, "\x1b[15~", Keys({Scan(SCAN_F5)})},
      {"f5_not_in_set02", 0x02, true, "\x1b[15~", EscThen("[15~")},
      {"f6_set02", 0x02, true, "\x1b[17~", Keys({Scan(SCAN_F6)})},
      {"f12_set20", 0x20, true, "\x1b[24~", Keys({Scan(SCAN_F12)})},
      {"f9_set04", 0x04, true, "\x1b[20~", Keys({Scan(SCAN_F9)})},
      // Key set 0x02: ESC [ [ A to E.
      {"f1_bracket_set02", 0x02, true, "\x1b[[A", Keys({Scan(SCAN_F1)})},
      {"f5_bracket_set02", 0x02, true, "\x1b[[E", Keys({Scan(SCAN_F5)})},
      {"bracket_not_in_set01", 0x01, true, "\x1b[[A", EscThen("[[A")},
      // Key set 0x08: single letters after ESC [.
      {"f1_letter_set08", 0x08, true, "\x1b[M", Keys({Scan(SCAN_F1)})},
      {"f12_letter_set08", 0x08, true, "\x1b[X", Keys({Scan(SCAN_F12)})},
      {"insert_letter_set08", 0x08, true, "\x1b[L", Keys({Scan(SCAN_INSERT)})},
      {"delete_del_set08", 0x08, true, "\x1b[\x7f", Keys({Scan(SCAN_DELETE)})},
      {"letter_not_in_set01", 0x01, true, "\x1b[M", EscThen("[M")},
      // ESC O: F1 to F4 everywhere, F5 to F12 in key set 0x01.
      {"f1_o_set20", 0x20, true, "\x1bOP", Keys({Scan(SCAN_F1)})},
      {"f4_o_basic", 0x04, false, "\x1bOS", Keys({Scan(SCAN_F4)})},
      {"f5_o_set01", 0x01, true, "\x1bOT", Keys({Scan(SCAN_F5)})},
      {"f12_o_set01", 0x01, true, "\x1bO[", Keys({Scan(SCAN_F12)})},
      {"f5_o_not_in_set02", 0x02, true, "\x1bOT", EscThen("OT")},
      // ESC [ O: F1 to F10 everywhere.
      {"f3_bracket_o", 0x08, true, "\x1b[Ow", Keys({Scan(SCAN_F3)})},
      {"f10_bracket_o", 0x01, false, "\x1b[OM", Keys({Scan(SCAN_F10)})},
      // Single-character keys only with the short root.
      {"home_short", 0x01, true, "\x1bh", Keys({Scan(SCAN_HOME)})},
      {"home_not_in_basic", 0x01, false, "\x1bh", EscThen("h")},
      {"f1_digit_short", 0x01, true, "\x1b" "1", Keys({Scan(SCAN_F1)})},
      {"f10_digit_short", 0x01, true, "\x1b" "0", Keys({Scan(SCAN_F10)})},
      {"f11_short", 0x01, true, "\x1b!", Keys({Scan(SCAN_F11)})},
      {"page_down_short", 0x01, true, "\x1b/", Keys({Scan(SCAN_PAGE_DOWN)})},
      // Mismatches give ESC and the characters again, which may start a sequence.
      {"unknown_final", 0x01, true, "\x1b[Z", EscThen("[Z")},
      {"no_backtracking", 0x01, true, "\x1b[1" "1~", EscThen("[11~")},
      {"reset_broken_off", 0x01, true, "\x1bR\x1bx", Keys({kEscKey, Char('R'), kEscKey, Char('x')})},
      {"key_set_0_matches_nothing", 0x00, true, "\x1b[A", EscThen("[A")},
      {"key_set_0_no_reset", 0x00, false, "\x1bR\x1br\x1bR",
       Keys({kEscKey, Char('R'), kEscKey, Char('r'), kEscKey, Char('R')})},
      {"keys_around_a_sequence", 0x01, true, "a\x1b[Bb", Keys({Char('a'), Scan(SCAN_DOWN), Char('b')})},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Type({.key_set = c.key_set, .single_char_escapes = c.short_root}, c.bytes), c.keys);
  }
}

// Every sequence of the tables, with the key sets in which its whole path applies
// and the key it gives there. In any other key set (or, for the single-character
// keys, with the basic root) it gives ESC and its characters again.
struct TableSequence {
  std::string bytes;
  UINT8 key_sets;
  UINT16 scan;
  bool short_root_only = false;
};

TEST_F(EscapeDecoderTest, EverySequenceInEachSingleKeySetAndRoot) {
  constexpr UINT8 kAll = 0x3F;
  std::vector<TableSequence> sequences = {
      {"\x1b[A", kAll, SCAN_UP},        {"\x1b[B", kAll, SCAN_DOWN},      {"\x1b[C", kAll, SCAN_RIGHT},
      {"\x1b[D", kAll, SCAN_LEFT},      {"\x1b[H", kAll, SCAN_HOME},      {"\x1b[K", kAll, SCAN_END},
      {"\x1bOP", kAll, SCAN_F1},        {"\x1bOQ", kAll, SCAN_F2},        {"\x1bOR", kAll, SCAN_F3},
      {"\x1bOS", kAll, SCAN_F4},        {"\x1bOT", 0x01, SCAN_F5},        {"\x1bOU", 0x01, SCAN_F6},
      {"\x1bOV", 0x01, SCAN_F7},        {"\x1bOW", 0x01, SCAN_F8},        {"\x1bOX", 0x01, SCAN_F9},
      {"\x1bOY", 0x01, SCAN_F10},       {"\x1bOZ", 0x01, SCAN_F11},       {"\x1bO[", 0x01, SCAN_F12},
      {"\x1b[OP", kAll, SCAN_F1},       {"\x1b[OQ", kAll, SCAN_F2},       {"\x1b[Ow", kAll, SCAN_F3},
      {"\x1b[Ox", kAll, SCAN_F4},       {"\x1b[Ot", kAll, SCAN_F5},       {"\x1b[Ou", kAll, SCAN_F6},
      {"\x1b[Oq", kAll, SCAN_F7},       {"\x1b[Or", kAll, SCAN_F8},       {"\x1b[Op", kAll, SCAN_F9},
      {"\x1b[OM", kAll, SCAN_F10},
      // The editing keys: one layout up to key set 0x10, another in 0x20.
      {"\x1b[1~", 0x17, SCAN_HOME},     {"\x1b[1~", 0x20, SCAN_INSERT},   {"\x1b[2~", 0x17, SCAN_INSERT},
      {"\x1b[2~", 0x20, SCAN_HOME},     {"\x1b[3~", 0x17, SCAN_DELETE},   {"\x1b[3~", 0x20, SCAN_PAGE_UP},
      {"\x1b[4~", 0x17, SCAN_END},      {"\x1b[4~", 0x20, SCAN_DELETE},   {"\x1b[5~", 0x17, SCAN_PAGE_UP},
      {"\x1b[5~", 0x20, SCAN_END},      {"\x1b[6~", 0x17, SCAN_PAGE_DOWN}, {"\x1b[6~", 0x20, SCAN_PAGE_DOWN},
      // Function keys as ESC [ n n ~.
      {"\x1b[11~", 0x30, SCAN_F1},      {"\x1b[12~", 0x30, SCAN_F2},      {"\x1b[13~", 0x30, SCAN_F3},
      {"\x1b[14~", 0x30, SCAN_F4},      {"\x1b[15~", 0x34, SCAN_F5},      {"\x1b[17~", 0x36, SCAN_F6},
      {"\x1b[18~", 0x36, SCAN_F7},      {"\x1b[19~", 0x36, SCAN_F8},      {"\x1b[20~", 0x36, SCAN_F9},
      {"\x1b[21~", 0x36, SCAN_F10},     {"\x1b[23~", 0x36, SCAN_F11},     {"\x1b[24~", 0x36, SCAN_F12},
      {"\x1b[[A", 0x02, SCAN_F1},       {"\x1b[[B", 0x02, SCAN_F2},       {"\x1b[[C", 0x02, SCAN_F3},
      {"\x1b[[D", 0x02, SCAN_F4},       {"\x1b[[E", 0x02, SCAN_F5},
      // Key set 0x08: one letter after ESC [.
      {"\x1b[M", 0x08, SCAN_F1},        {"\x1b[N", 0x08, SCAN_F2},        {"\x1b[P", 0x08, SCAN_F4},
      {"\x1b[Q", 0x08, SCAN_F5},        {"\x1b[R", 0x08, SCAN_F6},        {"\x1b[S", 0x08, SCAN_F7},
      {"\x1b[T", 0x08, SCAN_F8},        {"\x1b[U", 0x08, SCAN_F9},        {"\x1b[V", 0x08, SCAN_F10},
      {"\x1b[W", 0x08, SCAN_F11},       {"\x1b[X", 0x08, SCAN_F12},       {"\x1b[I", 0x08, SCAN_PAGE_UP},
      {"\x1b[G", 0x08, SCAN_PAGE_DOWN}, {"\x1b[F", 0x08, SCAN_END},       {"\x1b[L", 0x08, SCAN_INSERT},
      {"\x1b[\x7f", 0x08, SCAN_DELETE},
  };
  const std::pair<char, UINT16> single_keys[] = {
      {'h', SCAN_HOME},  {'k', SCAN_END},  {'+', SCAN_INSERT}, {'-', SCAN_DELETE}, {'?', SCAN_PAGE_UP},
      {'/', SCAN_PAGE_DOWN}, {'1', SCAN_F1}, {'2', SCAN_F2},   {'3', SCAN_F3},     {'4', SCAN_F4},
      {'5', SCAN_F5},    {'6', SCAN_F6},   {'7', SCAN_F7},     {'8', SCAN_F8},     {'9', SCAN_F9},
      {'0', SCAN_F10},   {'!', SCAN_F11},  {'@', SCAN_F12},
  };
  for (const auto& [c, scan] : single_keys) sequences.push_back({std::string("\x1b") + c, kAll, scan, true});

  for (bool short_root : {true, false}) {
    for (UINT8 key_set : kAllKeySets) {
      ScriptedPort port;
      TERMINAL_DEVICE* terminal =
          AddTerminal(port.Interface(), {.key_set = key_set, .single_char_escapes = short_root});
      for (size_t i = 0; i < sequences.size(); i++) {
        const std::string& bytes = sequences[i].bytes;
        if (i > 0 && sequences[i - 1].bytes == bytes) continue;  // the same bytes in other key sets
        std::vector<TypedKey> expected = EscThen(bytes.substr(1));
        for (size_t j = i; j < sequences.size() && sequences[j].bytes == bytes; j++) {
          const TableSequence& row = sequences[j];
          if ((row.key_sets & key_set) != 0 && (short_root || !row.short_root_only)) {
            expected = Keys({Scan(row.scan)});
            break;
          }
        }
        SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic")
                                        << " sequence ESC " << bytes.substr(1));
        port.Receive(bytes);
        EXPECT_EQ(ReadSettledKeys(terminal), expected);
      }
    }
  }
}

TEST_F(EscapeDecoderTest, ArrowsAndHomeEndInEveryKeySetAndRoot) {
  const struct {
    const char* bytes;
    UINT16 scan;
  } arrows[] = {{"\x1b[A", SCAN_UP}, {"\x1b[B", SCAN_DOWN}, {"\x1b[C", SCAN_RIGHT},
                {"\x1b[D", SCAN_LEFT}, {"\x1b[H", SCAN_HOME}, {"\x1b[K", SCAN_END}};
  for (bool short_root : {true, false}) {
    for (UINT8 key_set : kAllKeySets) {
      for (const auto& arrow : arrows) {
        SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic")
                                        << " scan " << arrow.scan);
        EXPECT_EQ(Type({.key_set = key_set, .single_char_escapes = short_root}, arrow.bytes),
                  Keys({Scan(arrow.scan)}));
      }
    }
  }
}

// The up arrow comes out of the key-position reader complete with its position.
TEST_F(EscapeDecoderTest, UpArrowCarriesItsKeyPosition) {
  for (bool short_root : {true, false}) {
    for (UINT8 key_set : kAllKeySets) {
      SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic"));
      TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = key_set, .single_char_escapes = short_root});
      Line(0).Send("\x1b[A");
      KEY_POSITION_DATA key{};
      ASSERT_EQ(terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key), EFI_SUCCESS);
      EXPECT_EQ(key.Key.ScanCode, SCAN_UP);
      EXPECT_EQ(key.Key.UnicodeChar, 0);
      EXPECT_EQ(key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID);
      EXPECT_EQ(key.EfiKey, 27u);
      EXPECT_EQ(key.EfiKeyValid, 1);
      EXPECT_EQ(key.Ps2ScanCode, 0x48);
      EXPECT_EQ(key.Ps2ScanCodeValid, 1);
    }
  }
}

TEST_F(EscapeDecoderTest, LoneEscIsAKeyAfterOneSecondNotBefore) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  Line(0).Send("\x1b");
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  Advance(999 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  Advance(1 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({kEscKey}));
  EXPECT_EQ(terminal->EscapeNode, nullptr);
}

TEST_F(EscapeDecoderTest, EscEscGivesOneEscAtOnceAndTheNextASecondLater) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  Line(0).Send("\x1b\x1b");
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({kEscKey}));
  Advance(999 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  Advance(1 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({kEscKey}));
}

// Each matched character gives the sequence another second; a pause longer than
// that abandons it, even though the rest arrives later.
TEST_F(EscapeDecoderTest, SecondRunsFromTheLastMatchedCharacter) {
  TERMINAL_DEVICE* slow = AddTerminalOnPort(0, {.key_set = 0x02});
  const uint64_t start = Now();
  Line(0).SendAt(start, "\x1b[");
  Line(0).SendAt(start + 800 * kMs, "1");
  Line(0).SendAt(start + 1600 * kMs, "7");
  Line(0).SendAt(start + 2400 * kMs, "~");
  EXPECT_EQ(ReadReadyKeys(slow), Keys({}));
  Advance(2500 * kMs);
  EXPECT_EQ(ReadSettledKeys(slow), Keys({Scan(SCAN_F6)}));

  TERMINAL_DEVICE* paused = AddTerminalOnPort(0);
  Line(0).Send("\x1b[");
  EXPECT_EQ(ReadReadyKeys(paused), Keys({}));
  Line(0).SendAt(Now() + 1500 * kMs, "A");
  Advance(1600 * kMs);
  EXPECT_EQ(ReadSettledKeys(paused), EscThen("[A"));
}

TEST_F(EscapeDecoderTest, SequenceWithoutLeafInKeySetWaitsForItsTimeout) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = 0x08});
  Line(0).Send("\x1b[O");
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  EXPECT_NE(terminal->EscapeNode, nullptr);
  Advance(1000 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), EscThen("[O"));
}

TEST_F(EscapeDecoderTest, ResetSequenceRestartsTheMachineInEveryKeySet) {
  for (bool short_root : {true, false}) {
    for (UINT8 key_set : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3F}) {
      SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic"));
      TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = static_cast<UINT8>(key_set),
                                                        .single_char_escapes = short_root});
      Line(0).Send("\x1bR\x1br\x1bR");
      ExpectWarmReset([&] { ReadReadyKeys(terminal); });
    }
  }
  EXPECT_EQ(platform().ResetCount(), 14u);
}

// The reset sequence typed slowly still resets, as long as no pause reaches a second.
TEST_F(EscapeDecoderTest, ResetSequenceTypedSlowly) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  const uint64_t start = Now();
  const char* bytes[] = {"\x1b", "R", "\x1b", "r", "\x1b", "R"};
  for (int i = 0; i < 6; i++) Line(0).SendAt(start + i * 900 * kMs, bytes[i]);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  ExpectWarmReset([&] { Advance(5 * 900 * kMs); });
}

}  // namespace
