// The escape-sequence decoder, driven as the far end drives it: bytes typed on the
// remote terminal, keys read back through the simple input protocol.
#include <string>
#include <vector>

#include "platform/firmware/platform.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

// Sends byte sequences down a simulated line and compares the keys that the terminal's input
// protocol hands back. Two table-driven tests cover which sequence gives which key under a key set
// (a bit mask) and a root, which is either the short one with single-character escapes or the
// basic one. The remaining tests move the simulated clock to pin down the one-second limit, or
// catch the system reset that ESC R ESC r ESC R causes. The array below holds the six single-bit
// key sets the loops run through; combined and empty masks such as 0x21, 0x3F and 0x00 are written
// out where they are tested.
constexpr UINT8 kAllKeySets[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

// Type serves the cases whose outcome is a list of keys, and ExpectWarmReset those whose outcome
// is a reset. Tests that depend on timing work with Line, Advance and the read calls directly.
class EscapeDecoderTest : public TerminalInputTest {
 protected:
  // Adds a terminal on each call, so that a case gets its own options and does not depend on how
  // far an earlier case got in a sequence. The terminal's port number and the line's number must
  // agree, or the bytes would not reach the terminal being read.
  std::vector<TypedKey> Type(const InputOptions& options, std::string_view bytes) {
    TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, options);
    Line(0).Send(bytes);
    return ReadSettledKeys(terminal);
  }
  // Runs the action and expects it to end in a warm reset; the image does not come
  // back from ResetSystem, so the level it had raised is put back here.
  void ExpectWarmReset(const std::function<void()>& action) {
    // The result is empty when the action comes back without a reset, which is the failure the
    // assertion below reports.
    const std::optional<host::SystemReset> reset = host::CatchSystemReset(action);
    // This stands before the assertion because a failed ASSERT returns from the function at once;
    // placed after it, the level would stay raised for whatever runs next.
    platform().RestoreTpl(TPL_APPLICATION);
    // Guards the dereference in the next line. It leaves only this helper, so a calling test that
    // loops goes on to its next combination.
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->type, EfiResetWarm);
  }
};

// Lets a braced list stand inside EXPECT_EQ: the function's parentheses keep the commas of the
// list from splitting the macro's arguments. Keys({}) is the empty list, meaning that no key is
// ready.
std::vector<TypedKey> Keys(std::initializer_list<TypedKey> keys) { return keys; }
// Builds what a sequence that did not match gives back: the ESC key followed by one key for each
// character of the text. EscThen("[3~") is four keys: ESC, '[', '3' and '~'.
std::vector<TypedKey> EscThen(std::string_view text) {
  std::vector<TypedKey> keys = {kEscKey};
  for (const TypedKey& key : Chars(text)) keys.push_back(key);
  return keys;
}

struct SequenceCase {
  const char* name;
  // A mask, not a number of a set: 0x21 selects 0x01 and 0x20 together, and 0x00 selects none.
  UINT8 key_set;
  // Becomes the single_char_escapes option; true makes sequences such as ESC h available.
  bool short_root;
  std::string bytes;
  std::vector<TypedKey> keys;
};

// Hand-picked cases, among them ones the exhaustive test below does not reach: combined and empty
// key sets, a broken-off reset sequence, and ordinary characters around a sequence.
TEST_F(EscapeDecoderTest, SequencesByKeySetAndRoot) {
  // The literals "\x1b" "1" and "\x1b" "0" are split because a hex escape takes in all hex digits
  // that follow it. In no_backtracking, '[' and the first '1' match on the way to ESC [ 1 ~, the
  // second '1' does not, and all five characters come out as keys; the decoder does not go back to
  // look for a shorter match. In earlier_row_wins_set21 both layouts of ESC [ 3 ~ apply, and
  // Delete from set 0x01 beats Page Up from set 0x20.
  const SequenceCase cases[] = {
      // ESC [ n ~ editing keys: one layout for key sets 0x01 to 0x10, another for 0x20.
      {.name = "delete_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1b[3~",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "delete_set02", .key_set = 0x02, .short_root = true, .bytes = "\x1b[3~",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "delete_set04", .key_set = 0x04, .short_root = true, .bytes = "\x1b[3~",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "delete_set10", .key_set = 0x10, .short_root = true, .bytes = "\x1b[3~",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "page_up_set20", .key_set = 0x20, .short_root = true, .bytes = "\x1b[3~",
       .keys = Keys({Scan(SCAN_PAGE_UP)})},
      {.name = "no_tilde_keys_set08", .key_set = 0x08, .short_root = true, .bytes = "\x1b[3~", .keys = EscThen("[3~")},
      {.name = "earlier_row_wins_set21", .key_set = 0x21, .short_root = true, .bytes = "\x1b[3~",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "home_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1b[1~", .keys = Keys({Scan(SCAN_HOME)})},
      {.name = "insert_set20", .key_set = 0x20, .short_root = true, .bytes = "\x1b[1~",
       .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "insert_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1b[2~",
       .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "home_set20", .key_set = 0x20, .short_root = true, .bytes = "\x1b[2~", .keys = Keys({Scan(SCAN_HOME)})},
      {.name = "end_set20", .key_set = 0x20, .short_root = true, .bytes = "\x1b[5~", .keys = Keys({Scan(SCAN_END)})},
      // Function keys as ESC [ n n ~.
      {.name = "f1_set10", .key_set = 0x10, .short_root = true, .bytes = "\x1b[11~", .keys = Keys({Scan(SCAN_F1)})},
      {.name = "f1_not_in_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1b[11~", .keys = EscThen("[11~")},
      {.name = "f5_set04", .key_set = 0x04, .short_root = true, .bytes = "\x1b[15~", .keys = Keys({Scan(SCAN_F5)})},
      {.name = "f5_not_in_set02", .key_set = 0x02, .short_root = true, .bytes = "\x1b[15~", .keys = EscThen("[15~")},
      {.name = "f6_set02", .key_set = 0x02, .short_root = true, .bytes = "\x1b[17~", .keys = Keys({Scan(SCAN_F6)})},
      {.name = "f12_set20", .key_set = 0x20, .short_root = true, .bytes = "\x1b[24~", .keys = Keys({Scan(SCAN_F12)})},
      {.name = "f9_set04", .key_set = 0x04, .short_root = true, .bytes = "\x1b[20~", .keys = Keys({Scan(SCAN_F9)})},
      // Key set 0x02: ESC [ [ A to E.
      {.name = "f1_bracket_set02", .key_set = 0x02, .short_root = true, .bytes = "\x1b[[A",
       .keys = Keys({Scan(SCAN_F1)})},
      {.name = "f5_bracket_set02", .key_set = 0x02, .short_root = true, .bytes = "\x1b[[E",
       .keys = Keys({Scan(SCAN_F5)})},
      {.name = "bracket_not_in_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1b[[A",
       .keys = EscThen("[[A")},
      // Key set 0x08: single letters after ESC [.
      {.name = "f1_letter_set08", .key_set = 0x08, .short_root = true, .bytes = "\x1b[M",
       .keys = Keys({Scan(SCAN_F1)})},
      {.name = "f12_letter_set08", .key_set = 0x08, .short_root = true, .bytes = "\x1b[X",
       .keys = Keys({Scan(SCAN_F12)})},
      {.name = "insert_letter_set08", .key_set = 0x08, .short_root = true, .bytes = "\x1b[L",
       .keys = Keys({Scan(SCAN_INSERT)})},
      {.name = "delete_del_set08", .key_set = 0x08, .short_root = true, .bytes = "\x1b[\x7f",
       .keys = Keys({Scan(SCAN_DELETE)})},
      {.name = "letter_not_in_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1b[M", .keys = EscThen("[M")},
      // ESC O: F1 to F4 everywhere, F5 to F12 in key set 0x01.
      {.name = "f1_o_set20", .key_set = 0x20, .short_root = true, .bytes = "\x1bOP", .keys = Keys({Scan(SCAN_F1)})},
      {.name = "f4_o_basic", .key_set = 0x04, .short_root = false, .bytes = "\x1bOS", .keys = Keys({Scan(SCAN_F4)})},
      {.name = "f5_o_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1bOT", .keys = Keys({Scan(SCAN_F5)})},
      {.name = "f12_o_set01", .key_set = 0x01, .short_root = true, .bytes = "\x1bO[", .keys = Keys({Scan(SCAN_F12)})},
      {.name = "f5_o_not_in_set02", .key_set = 0x02, .short_root = true, .bytes = "\x1bOT", .keys = EscThen("OT")},
      // ESC [ O: F1 to F10 everywhere.
      {.name = "f3_bracket_o", .key_set = 0x08, .short_root = true, .bytes = "\x1b[Ow", .keys = Keys({Scan(SCAN_F3)})},
      {.name = "f10_bracket_o", .key_set = 0x01, .short_root = false, .bytes = "\x1b[OM",
       .keys = Keys({Scan(SCAN_F10)})},
      // Single-character keys only with the short root.
      {.name = "home_short", .key_set = 0x01, .short_root = true, .bytes = "\x1bh", .keys = Keys({Scan(SCAN_HOME)})},
      {.name = "home_not_in_basic", .key_set = 0x01, .short_root = false, .bytes = "\x1bh", .keys = EscThen("h")},
      {.name = "f1_digit_short", .key_set = 0x01, .short_root = true, .bytes = "\x1b" "1",
       .keys = Keys({Scan(SCAN_F1)})},
      {.name = "f10_digit_short", .key_set = 0x01, .short_root = true, .bytes = "\x1b" "0",
       .keys = Keys({Scan(SCAN_F10)})},
      {.name = "f11_short", .key_set = 0x01, .short_root = true, .bytes = "\x1b!", .keys = Keys({Scan(SCAN_F11)})},
      {.name = "page_down_short", .key_set = 0x01, .short_root = true, .bytes = "\x1b/",
       .keys = Keys({Scan(SCAN_PAGE_DOWN)})},
      // Mismatches give ESC and the characters again, which may start a sequence.
      {.name = "unknown_final", .key_set = 0x01, .short_root = true, .bytes = "\x1b[Z", .keys = EscThen("[Z")},
      {.name = "no_backtracking", .key_set = 0x01, .short_root = true, .bytes = "\x1b[1" "1~",
       .keys = EscThen("[11~")},
      {.name = "reset_broken_off", .key_set = 0x01, .short_root = true, .bytes = "\x1bR\x1bx",
       .keys = Keys({kEscKey, Char('R'), kEscKey, Char('x')})},
      {.name = "key_set_0_matches_nothing", .key_set = 0x00, .short_root = true, .bytes = "\x1b[A",
       .keys = EscThen("[A")},
      {.name = "key_set_0_no_reset", .key_set = 0x00, .short_root = false, .bytes = "\x1bR\x1br\x1bR",
       .keys = Keys({kEscKey, Char('R'), kEscKey, Char('r'), kEscKey, Char('R')})},
      {.name = "keys_around_a_sequence", .key_set = 0x01, .short_root = true, .bytes = "a\x1b[Bb",
       .keys = Keys({Char('a'), Scan(SCAN_DOWN), Char('b')})},
  };
  for (const SequenceCase& c : cases) {
    // The rows share one EXPECT_EQ, so the name is what tells a failing row from the others.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Type({.key_set = c.key_set, .single_char_escapes = c.short_root}, c.bytes), c.keys);
  }
}

// Every sequence of the tables, with the key sets in which its whole path applies
// and the key it gives there. In any other key set (or, for the single-character
// keys, with the basic root) it gives ESC and its characters again.
struct TableSequence {
  std::string bytes;
  // Tested by AND with the terminal's key set. 0x17 is 0x01, 0x02, 0x04 and 0x10, so it leaves out
  // 0x08; 0x36 is 0x02, 0x04, 0x10 and 0x20.
  UINT8 key_sets;
  UINT16 scan;
  // The default lets the rows written out below omit it; the loop that appends the
  // single-character keys sets it to true.
  bool short_root_only = false;
};

// Runs the whole table against twelve terminals, one for each pairing of the two roots with the
// six key sets. Sequences that do not apply are sent as well, so a key turning up in a set where
// it does not belong fails the test too.
TEST_F(EscapeDecoderTest, EverySequenceInEachSingleKeySetAndRoot) {
  constexpr UINT8 kAll = 0x3F;
  // Rows with the same bytes must stand next to each other, because the loop below gathers only
  // neighbouring rows into one expectation. Were the two ESC [ 1 ~ rows apart, the 0x17 row alone
  // would predict plain characters for key set 0x20, where the key is Insert. The letters for key
  // set 0x08 run M, N, P because ESC [ O opens longer sequences.
  std::vector<TableSequence> sequences = {
      {.bytes = "\x1b[A", .key_sets = kAll, .scan = SCAN_UP},
      {.bytes = "\x1b[B", .key_sets = kAll, .scan = SCAN_DOWN},
      {.bytes = "\x1b[C", .key_sets = kAll, .scan = SCAN_RIGHT},
      {.bytes = "\x1b[D", .key_sets = kAll, .scan = SCAN_LEFT},
      {.bytes = "\x1b[H", .key_sets = kAll, .scan = SCAN_HOME},
      {.bytes = "\x1b[K", .key_sets = kAll, .scan = SCAN_END},
      {.bytes = "\x1bOP", .key_sets = kAll, .scan = SCAN_F1}, {.bytes = "\x1bOQ", .key_sets = kAll, .scan = SCAN_F2},
      {.bytes = "\x1bOR", .key_sets = kAll, .scan = SCAN_F3},
      {.bytes = "\x1bOS", .key_sets = kAll, .scan = SCAN_F4}, {.bytes = "\x1bOT", .key_sets = 0x01, .scan = SCAN_F5},
      {.bytes = "\x1bOU", .key_sets = 0x01, .scan = SCAN_F6},
      {.bytes = "\x1bOV", .key_sets = 0x01, .scan = SCAN_F7}, {.bytes = "\x1bOW", .key_sets = 0x01, .scan = SCAN_F8},
      {.bytes = "\x1bOX", .key_sets = 0x01, .scan = SCAN_F9},
      {.bytes = "\x1bOY", .key_sets = 0x01, .scan = SCAN_F10},
      {.bytes = "\x1bOZ", .key_sets = 0x01, .scan = SCAN_F11},
      {.bytes = "\x1bO[", .key_sets = 0x01, .scan = SCAN_F12},
      {.bytes = "\x1b[OP", .key_sets = kAll, .scan = SCAN_F1},
      {.bytes = "\x1b[OQ", .key_sets = kAll, .scan = SCAN_F2},
      {.bytes = "\x1b[Ow", .key_sets = kAll, .scan = SCAN_F3},
      {.bytes = "\x1b[Ox", .key_sets = kAll, .scan = SCAN_F4},
      {.bytes = "\x1b[Ot", .key_sets = kAll, .scan = SCAN_F5},
      {.bytes = "\x1b[Ou", .key_sets = kAll, .scan = SCAN_F6},
      {.bytes = "\x1b[Oq", .key_sets = kAll, .scan = SCAN_F7},
      {.bytes = "\x1b[Or", .key_sets = kAll, .scan = SCAN_F8},
      {.bytes = "\x1b[Op", .key_sets = kAll, .scan = SCAN_F9},
      {.bytes = "\x1b[OM", .key_sets = kAll, .scan = SCAN_F10},
      // The editing keys: one layout up to key set 0x10, another in 0x20.
      {.bytes = "\x1b[1~", .key_sets = 0x17, .scan = SCAN_HOME},
      {.bytes = "\x1b[1~", .key_sets = 0x20, .scan = SCAN_INSERT},
      {.bytes = "\x1b[2~", .key_sets = 0x17, .scan = SCAN_INSERT},
      {.bytes = "\x1b[2~", .key_sets = 0x20, .scan = SCAN_HOME},
      {.bytes = "\x1b[3~", .key_sets = 0x17, .scan = SCAN_DELETE},
      {.bytes = "\x1b[3~", .key_sets = 0x20, .scan = SCAN_PAGE_UP},
      {.bytes = "\x1b[4~", .key_sets = 0x17, .scan = SCAN_END},
      {.bytes = "\x1b[4~", .key_sets = 0x20, .scan = SCAN_DELETE},
      {.bytes = "\x1b[5~", .key_sets = 0x17, .scan = SCAN_PAGE_UP},
      {.bytes = "\x1b[5~", .key_sets = 0x20, .scan = SCAN_END},
      {.bytes = "\x1b[6~", .key_sets = 0x17, .scan = SCAN_PAGE_DOWN},
      {.bytes = "\x1b[6~", .key_sets = 0x20, .scan = SCAN_PAGE_DOWN},
      // Function keys as ESC [ n n ~.
      {.bytes = "\x1b[11~", .key_sets = 0x30, .scan = SCAN_F1},
      {.bytes = "\x1b[12~", .key_sets = 0x30, .scan = SCAN_F2},
      {.bytes = "\x1b[13~", .key_sets = 0x30, .scan = SCAN_F3},
      {.bytes = "\x1b[14~", .key_sets = 0x30, .scan = SCAN_F4},
      {.bytes = "\x1b[15~", .key_sets = 0x34, .scan = SCAN_F5},
      {.bytes = "\x1b[17~", .key_sets = 0x36, .scan = SCAN_F6},
      {.bytes = "\x1b[18~", .key_sets = 0x36, .scan = SCAN_F7},
      {.bytes = "\x1b[19~", .key_sets = 0x36, .scan = SCAN_F8},
      {.bytes = "\x1b[20~", .key_sets = 0x36, .scan = SCAN_F9},
      {.bytes = "\x1b[21~", .key_sets = 0x36, .scan = SCAN_F10},
      {.bytes = "\x1b[23~", .key_sets = 0x36, .scan = SCAN_F11},
      {.bytes = "\x1b[24~", .key_sets = 0x36, .scan = SCAN_F12},
      {.bytes = "\x1b[[A", .key_sets = 0x02, .scan = SCAN_F1},
      {.bytes = "\x1b[[B", .key_sets = 0x02, .scan = SCAN_F2},
      {.bytes = "\x1b[[C", .key_sets = 0x02, .scan = SCAN_F3},
      {.bytes = "\x1b[[D", .key_sets = 0x02, .scan = SCAN_F4},
      {.bytes = "\x1b[[E", .key_sets = 0x02, .scan = SCAN_F5},
      // Key set 0x08: one letter after ESC [.
      {.bytes = "\x1b[M", .key_sets = 0x08, .scan = SCAN_F1}, {.bytes = "\x1b[N", .key_sets = 0x08, .scan = SCAN_F2},
      {.bytes = "\x1b[P", .key_sets = 0x08, .scan = SCAN_F4},
      {.bytes = "\x1b[Q", .key_sets = 0x08, .scan = SCAN_F5}, {.bytes = "\x1b[R", .key_sets = 0x08, .scan = SCAN_F6},
      {.bytes = "\x1b[S", .key_sets = 0x08, .scan = SCAN_F7},
      {.bytes = "\x1b[T", .key_sets = 0x08, .scan = SCAN_F8}, {.bytes = "\x1b[U", .key_sets = 0x08, .scan = SCAN_F9},
      {.bytes = "\x1b[V", .key_sets = 0x08, .scan = SCAN_F10},
      {.bytes = "\x1b[W", .key_sets = 0x08, .scan = SCAN_F11},
      {.bytes = "\x1b[X", .key_sets = 0x08, .scan = SCAN_F12},
      {.bytes = "\x1b[I", .key_sets = 0x08, .scan = SCAN_PAGE_UP},
      {.bytes = "\x1b[G", .key_sets = 0x08, .scan = SCAN_PAGE_DOWN},
      {.bytes = "\x1b[F", .key_sets = 0x08, .scan = SCAN_END},
      {.bytes = "\x1b[L", .key_sets = 0x08, .scan = SCAN_INSERT},
      {.bytes = "\x1b[\x7f", .key_sets = 0x08, .scan = SCAN_DELETE},
  };
  // The character that follows ESC, with its key. The digits 1 to 9 are F1 to F9, '0' is F10, and
  // '!' and '@' carry on with F11 and F12.
  const std::pair<char, UINT16> single_keys[] = {
      {'h', SCAN_HOME},  {'k', SCAN_END},  {'+', SCAN_INSERT}, {'-', SCAN_DELETE}, {'?', SCAN_PAGE_UP},
      {'/', SCAN_PAGE_DOWN}, {'1', SCAN_F1}, {'2', SCAN_F2},   {'3', SCAN_F3},     {'4', SCAN_F4},
      {'5', SCAN_F5},    {'6', SCAN_F6},   {'7', SCAN_F7},     {'8', SCAN_F8},     {'9', SCAN_F9},
      {'0', SCAN_F10},   {'!', SCAN_F11},  {'@', SCAN_F12},
  };
  // Appending the character at run time avoids the hex-escape problem of a literal, where a digit
  // after \x1b would be read as part of the escape.
  for (const auto& [c, scan] : single_keys) sequences.push_back({std::string("\x1b") + c, kAll, scan, true});

  for (bool short_root : {true, false}) {
    for (UINT8 key_set : kAllKeySets) {
      // One port and one terminal serve all sequences of a combination, so the sequences also
      // follow one another through the same decoder. A key or half-matched prefix left over from
      // one would upset the comparison for the next.
      ScriptedPort port;
      TERMINAL_DEVICE* terminal =
          AddTerminal(port.Interface(), {.key_set = key_set, .single_char_escapes = short_root});
      for (size_t i = 0; i < sequences.size(); i++) {
        const std::string& bytes = sequences[i].bytes;
        // The first row of a group has already answered for the whole group. The test for i > 0
        // keeps the index from wrapping below zero on the first row.
        if (i > 0 && sequences[i - 1].bytes == bytes) continue;  // the same bytes in other key sets
        // Starts from the assumption that nothing matches. EscThen supplies the ESC key itself, so
        // the ESC byte is cut off the front of the text.
        std::vector<TypedKey> expected = EscThen(bytes.substr(1));
        // Looks through the group for the first row that applies. For ESC [ 1 ~ and key set 0x20,
        // 0x17 & 0x20 is 0 and the next row's 0x20 & 0x20 is not, so Insert is expected. With key
        // set 0x08 neither row applies, and the expectation stays ESC [ 1 ~ as four keys.
        for (size_t j = i; j < sequences.size() && sequences[j].bytes == bytes; j++) {
          const TableSequence& row = sequences[j];
          // Both conditions have to hold: ESC h carries all key-set bits, yet with the basic root
          // it is still expected as ESC and 'h'.
          if ((row.key_sets & key_set) != 0 && (short_root || !row.short_root_only)) {
            expected = Keys({Scan(row.scan)});
            break;
          }
        }
        // The cast prints the key set as a number, since a UINT8 would be streamed as a character,
        // and substr(1) keeps the raw ESC byte out of the message.
        SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic")
                                        << " sequence ESC " << bytes.substr(1));
        port.Receive(bytes);
        EXPECT_EQ(ReadSettledKeys(terminal), expected);
      }
    }
  }
}

// Unlike the table test, which keeps one terminal for a combination, this goes through Type and so
// starts a terminal for each arrow: 2 roots, 6 key sets and 6 sequences make 72 runs.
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
      // The sequence is complete, so the very first read has to return the key, without the clock
      // being moved. A failure ends the test here, because the fields checked below would hold
      // nothing but their zero initialisation.
      ASSERT_EQ(terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key), EFI_SUCCESS);
      EXPECT_EQ(key.Key.ScanCode, SCAN_UP);
      EXPECT_EQ(key.Key.UnicodeChar, 0);
      // Equality, not a bit test: the valid bit is there and no shift, control or alt bit is set
      // with it.
      EXPECT_EQ(key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID);
      EXPECT_EQ(key.EfiKey, 27u);
      EXPECT_EQ(key.EfiKeyValid, 1);
      EXPECT_EQ(key.Ps2ScanCode, 0x48);
      EXPECT_EQ(key.Ps2ScanCodeValid, 1);
    }
  }
}

// Until the second is over, ESC may still be the start of a sequence, so it is held back. The
// steps of 999 ms and 1 ms put the limit at exactly 1000 ms.
TEST_F(EscapeDecoderTest, LoneEscIsAKeyAfterOneSecondNotBefore) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  Line(0).Send("\x1b");
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  Advance(999 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  Advance(1 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({kEscKey}));
  // Having given up the ESC, the decoder must no longer stand inside a sequence; otherwise the
  // next character would be taken as a continuation.
  EXPECT_EQ(terminal->EscapeNode, nullptr);
}

// The second ESC does not continue the first, so the first is released as a key without waiting.
// The second may itself begin a sequence and is held for a full second of its own.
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
  // In key set 0x02, ESC [ 1 7 ~ is F6. Its characters arrive 800 ms apart and take 2400 ms in
  // all, so a limit counted from the ESC would break it off, while one counted from the last match
  // does not.
  TERMINAL_DEVICE* slow = AddTerminalOnPort(0, {.key_set = 0x02});
  const uint64_t start = Now();
  Line(0).SendAt(start, "\x1b[");
  Line(0).SendAt(start + 800 * kMs, "1");
  Line(0).SendAt(start + 1600 * kMs, "7");
  Line(0).SendAt(start + 2400 * kMs, "~");
  EXPECT_EQ(ReadReadyKeys(slow), Keys({}));
  // Passes the arrival of '~' at 2400 ms, with 100 ms to spare.
  Advance(2500 * kMs);
  EXPECT_EQ(ReadSettledKeys(slow), Keys({Scan(SCAN_F6)}));

  TERMINAL_DEVICE* paused = AddTerminalOnPort(0);
  Line(0).Send("\x1b[");
  EXPECT_EQ(ReadReadyKeys(paused), Keys({}));
  // The wait after '[' ends at 1000 ms, 500 ms before 'A' arrives. ESC and '[' have been given up
  // by then, so 'A' is an ordinary character and not the end of an up arrow.
  Line(0).SendAt(Now() + 1500 * kMs, "A");
  Advance(1600 * kMs);
  EXPECT_EQ(ReadSettledKeys(paused), EscThen("[A"));
}

// ESC [ O has no key of its own but is the beginning of ESC [ O P and its relatives. The decoder
// therefore can neither report a key nor call it a mismatch, and only the timeout settles it.
TEST_F(EscapeDecoderTest, SequenceWithoutLeafInKeySetWaitsForItsTimeout) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = 0x08});
  Line(0).Send("\x1b[O");
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  // Shows that the characters are held in a sequence under way and were not simply lost.
  EXPECT_NE(terminal->EscapeNode, nullptr);
  Advance(1000 * kMs);
  EXPECT_EQ(ReadReadyKeys(terminal), EscThen("[O"));
}

TEST_F(EscapeDecoderTest, ResetSequenceRestartsTheMachineInEveryKeySet) {
  for (bool short_root : {true, false}) {
    // Written out instead of using kAllKeySets because it adds 0x3F, all six sets at once.
    for (UINT8 key_set : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3F}) {
      SCOPED_TRACE(testing::Message() << "key set " << int(key_set) << (short_root ? " short" : " basic"));
      TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.key_set = static_cast<UINT8>(key_set),
                                                        .single_char_escapes = short_root});
      Line(0).Send("\x1bR\x1br\x1bR");
      ExpectWarmReset([&] { ReadReadyKeys(terminal); });
    }
  }
  // Two roots times seven key sets is 14. As the helper has already seen a reset in each round,
  // this total also rules out a second one; it must change when a key set is added to the list.
  EXPECT_EQ(platform().ResetCount(), 14u);
}

// The reset sequence typed slowly still resets, as long as no pause reaches a second.
TEST_F(EscapeDecoderTest, ResetSequenceTypedSlowly) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  const uint64_t start = Now();
  const char* bytes[] = {"\x1b", "R", "\x1b", "r", "\x1b", "R"};
  // The six bytes leave at 0, 900, 1800, 2700, 3600 and 4500 ms. Each pause is 100 ms short of the
  // limit although the whole sequence takes far longer than a second.
  for (int i = 0; i < 6; i++) Line(0).SendAt(start + i * 900 * kMs, bytes[i]);
  // Only the first ESC is due at this time, and it is still being held.
  EXPECT_EQ(ReadReadyKeys(terminal), Keys({}));
  // Moves the clock by 4500 ms, just to the arrival of the last 'R'. The action reads no keys, so
  // the reset has to come out of the terminal's own work while time passes.
  ExpectWarmReset([&] { Advance(5 * 900 * kMs); });
}

}  // namespace
