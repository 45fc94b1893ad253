// What the key tester says about a key: the walk of the escape tables under a mask,
// which received bytes made the key, and the other key sets that would differ. And
// the keys and render commands' machine against known sequences.
#include <gtest/gtest.h>

#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "platform/firmware/setup_variable.h"
#include "tools/console/key_report.h"
#include "tools/console/key_sets.h"
#include "tools/console/scripted_port.h"
#include "tools/console/utf.h"

namespace {

using console::DecodedKey;
using console::DecodeFirstKey;

// Each case decodes one key from the front of the characters and compares the whole result: scan
// code, character, how many characters the key used, and whether the decision is final. A final
// Esc that used 1 of the 4 characters in ESC [ 3 ~ leaves the other three to be decoded as later
// keys.
TEST(ConsoleKeySets, WalkFollowsTheTables) {
  struct Case {
    const char* name;
    std::u16string chars;
    bool short_root;
    // One bit for each key set, and several may be on: 0x21 is 0x20 with 0x01. ESC [ 3 ~ is Page
    // Up under 0x20 alone but Delete under 0x21, because the first matching row of the tables
    // decides, not the highest bit.
    uint8_t mask;
    DecodedKey want;
  };
  // The false in "pending sequence" marks a prefix: ESC [ O could still grow into a longer
  // sequence, so Esc is only the answer if nothing more arrives.
  const Case cases[] = {
      {.name = "plain character", .chars = u"ab", .short_root = true, .mask = 0x18, .want = {0, u'a', 1, true}},
      {.name = "DEL as backspace", .chars = u"\x7f", .short_root = true, .mask = 0x50, .want = {0, 0x08, 1, true}},
      {.name = "DEL as itself", .chars = u"\x7f", .short_root = true, .mask = 0x18, .want = {0, 0x7F, 1, true}},
      {.name = "application-mode up", .chars = u"\x1bOA", .short_root = true, .mask = 0x40,
       .want = {SCAN_UP, 0, 3, true}},
      {.name = "up in any set", .chars = u"\x1b[A", .short_root = false, .mask = 0x01, .want = {SCAN_UP, 0, 3, true}},
      {.name = "delete", .chars = u"\x1b[3~", .short_root = true, .mask = 0x10, .want = {SCAN_DELETE, 0, 4, true}},
      {.name = "page up in 0x20", .chars = u"\x1b[3~", .short_root = true, .mask = 0x20,
       .want = {SCAN_PAGE_UP, 0, 4, true}},
      {.name = "no ESC [ n ~ in 0x08", .chars = u"\x1b[3~", .short_root = true, .mask = 0x08,
       .want = {SCAN_ESC, 0, 1, true}},
      {.name = "earlier row wins", .chars = u"\x1b[3~", .short_root = true, .mask = 0x21,
       .want = {SCAN_DELETE, 0, 4, true}},
      {.name = "pending sequence", .chars = u"\x1b[O", .short_root = true, .mask = 0x08,
       .want = {SCAN_ESC, 0, 1, false}},
      {.name = "short root", .chars = u"\x1bh", .short_root = true, .mask = 0x01, .want = {SCAN_HOME, 0, 2, true}},
      {.name = "basic root", .chars = u"\x1bh", .short_root = false, .mask = 0x01, .want = {SCAN_ESC, 0, 1, true}},
      {.name = "reset", .chars = u"\x1bR\x1br\x1bR", .short_root = true, .mask = 0x01,
       .want = {SCAN_SYSTEM_RESET, 0, 6, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeFirstKey(c.chars, c.short_root, c.mask), c.want) << c.name;
}

// Each set is tried alone against the key that the given mask decodes, and those that agree are
// left out. For ESC [ 3 ~ under 0x10 the sets 0x01, 0x02 and 0x04 also give Delete and so are not
// listed. Under 0x50 the DEL list does contain 0x10, since that bit without 0x40 leaves DEL as it
// is.
TEST(ConsoleKeySets, OtherSetsAreNamedWithTheirKey) {
  EXPECT_EQ(console::KeySetsDecodingDifferently(u"\x1b[3~", true, 0x10),
            (std::vector<std::string>{"0x08 Esc", "0x20 Page Up", "0x40 dropped"}));
  // DEL is Backspace only in the set of today's terminals.
  EXPECT_EQ(console::KeySetsDecodingDifferently(u"\x7f", true, 0x50),
            (std::vector<std::string>{"0x01 DEL", "0x02 DEL", "0x04 DEL", "0x08 DEL", "0x10 DEL", "0x20 DEL"}));
  EXPECT_TRUE(console::KeySetsDecodingDifferently(u"\x1b[A", true, 0x10).empty());
}

// Under the set of today's terminals: a modifier form with its modifiers, a control
// sequence of no key taken whole; keys named with the modifiers held.
TEST(ConsoleKeySets, ModifiedKeysAndTheirNames) {
  // The 5 after the semicolon is one plus the modifier bits, here 4 for Ctrl. The sequence is six
  // characters long, so the x stays behind for the next key.
  EXPECT_EQ(DecodeFirstKey(u"\x1b[1;5Dx", true, 0x50),
            (DecodedKey{SCAN_LEFT, 0, 6, true, false, EFI_LEFT_CONTROL_PRESSED}));
  EXPECT_EQ(DecodeFirstKey(u"\x1b[Z", true, 0x50), (DecodedKey{0, 0x09, 3, true, false, EFI_LEFT_SHIFT_PRESSED}));
  // A cursor position report: its eight characters are used up with no scan code and no character,
  // and the last field records that. Otherwise its digits would be taken for typed keys.
  EXPECT_EQ(DecodeFirstKey(u"\x1b[24;80Rx", true, 0x50), (DecodedKey{0, 0, 8, true, false, 0, true}));
  // The final letter is missing, so the result is Esc but not final. In the next check the
  // sequence is whole, yet 0x10 without 0x40 has no modifier forms, so Esc is final there.
  EXPECT_EQ(DecodeFirstKey(u"\x1b[1;5", true, 0x50), (DecodedKey{SCAN_ESC, 0, 1, false}));
  EXPECT_EQ(DecodeFirstKey(u"\x1b[1;5D", true, 0x10), (DecodedKey{SCAN_ESC, 0, 1, true}));
  struct Name {
    uint16_t scan;
    char16_t unicode;
    uint32_t shift;
    const char* name;
  };
  // The prefixes come out as Ctrl, Alt, Shift, whatever order the bits are written in.
  // EFI_SHIFT_STATE_VALID adds nothing to the name, so Up stays plain, and a letter is shown in
  // upper case.
  const Name names[] = {
      {SCAN_LEFT, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, "Ctrl-Left"},
      {SCAN_DOWN, 0, EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED, "Ctrl-Alt-Down"},
      {SCAN_F1, 0, EFI_LEFT_SHIFT_PRESSED | EFI_LEFT_ALT_PRESSED | EFI_LEFT_CONTROL_PRESSED, "Ctrl-Alt-Shift-F1"},
      {0, 0x09, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED, "Shift-Tab"},
      {0, u'a', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, "Ctrl-A"},
      {SCAN_UP, 0, EFI_SHIFT_STATE_VALID, "Up"},
  };
  for (const Name& n : names) EXPECT_EQ(console::KeyName(n.scan, n.unicode, n.shift), n.name);
}

TEST(ConsoleKeySets, BytesOfAKeySkipWhatMadeNoKey) {
  // Ctrl-R repaints and gives no key; its byte must not be counted as the next key's.
  std::string pending = "\x12\x1b[Bx";
  KEY_POSITION_DATA down{};
  down.Key.ScanCode = SCAN_DOWN;
  // MatchKey takes the bytes up to the end of the key out of pending: 0x12 is thrown away, ESC [ B
  // is reported, and x waits for the next key.
  const console::KeyReport report = console::MatchKey(pending, down, {false, true, 0x18});
  EXPECT_EQ(report.bytes, "\x1b[B");
  EXPECT_EQ(pending, "x");
  // UTF-8 on a VT-UTF8 terminal: two bytes, one character.
  std::string accented = "\xc3\xa9";
  KEY_POSITION_DATA e_acute{};
  e_acute.Key.UnicodeChar = 0xE9;
  // 0xC3 0xA9 carries the bits 00011 and 101001, which together make 0xE9.
  EXPECT_EQ(console::MatchKey(accented, e_acute, {true, true, 0x18}).bytes, "\xc3\xa9");
}

// The commands' machine: one port, booted on virtual time.
console::ScriptedPort Booted(uint8_t type, uint8_t key_set = console::kDefaultKeySet) {
  console::Options options;
  options.terminal_type = type;
  options.key_set = key_set;
  console::ScriptedPort port;
  // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. A
  // failed boot is therefore reported, but the port is still returned.
  EXPECT_TRUE(port.Boot(options));
  return port;
}

std::string Render(uint8_t type, const std::string& utf8) {
  console::ScriptedPort port = Booted(type);
  // Drops whatever booting put on the line, so that the result holds only the bytes of this text.
  port.Line().ClearReceived();
  const std::u16string text = console::Utf8ToUcs2(utf8);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = port.Com1().output;
  out->OutputString(out, reinterpret_cast<const CHAR16*>(text.c_str()));
  // Output may still be waiting in the transmitter when OutputString returns; it has to be sent
  // before the received text is read.
  port.DrainTransmitter();
  return port.Line().ReceivedText();
}

TEST(ConsoleCommands, RenderPutsTheTerminalTypesBytesOnTheLine) {
  namespace type = host::setup_terminal;
  EXPECT_EQ(Render(type::kVt100, "Hi"), "Hi");
  EXPECT_EQ(Render(type::kVtUtf8, "\u2554"), "\xe2\x95\x94");  // the box corner in UTF-8
  EXPECT_EQ(Render(type::kPcAnsi, "\u2554"), "\xc9");          // code page 437
}

TEST(ConsoleCommands, KeysComeThroughTheKeyPositionProtocol) {
  console::ScriptedPort port = Booted(host::setup_terminal::kVtUtf8);
  port.Line().SendPaced("\x1b[A");
  KEY_POSITION_INPUT_PROTOCOL* keys = port.Com1().key_position;
  EFI_BOOT_SERVICES* bs = port.Machine().Platform().BootServices();
  UINTN index = 0;
  // The wait lets the paced bytes arrive and be made into a key before the read asks for it.
  ASSERT_EQ(bs->WaitForEvent(1, &keys->WaitForKeyEx, &index), EFI_SUCCESS);
  KEY_POSITION_DATA key{};
  ASSERT_EQ(keys->ReadKeyStrokeEx(keys, &key), EFI_SUCCESS);
  // The same bytes that were sent, given again because MatchKey works from a string of its own and
  // removes what it matches.
  std::string pending = "\x1b[A";
  // In shift=0x80000000 only the valid bit is set, so no modifier was held and the name is plain
  // Up.
  EXPECT_EQ(console::FormatKeyLine(console::MatchKey(pending, key, port.Decoding())),
            "bytes=1b5b41 key=Up scan=0x0001 unicode=0x0000 shift=0x80000000 toggle=0x80 efikey=27 ps2=0x48 "
            "differs=none");
}

TEST(ConsoleCommands, Utf8ToUcs2) {
  EXPECT_EQ(console::Utf8ToUcs2("a\xc3\xa9\xe2\x95\x94"), u"a\u00e9\u2554");
  // The four bytes become one replacement character, not one for each byte and not a surrogate
  // pair.
  EXPECT_EQ(console::Utf8ToUcs2("\xf0\x9f\x98\x80"), u"\ufffd");  // beyond the BMP
  EXPECT_EQ(console::Utf8ToUcs2("\xc3"), u"\ufffd");              // cut short
  EXPECT_EQ(console::Ucs2ToUtf8(u"a\u00e9\u2554"), "a\xc3\xa9\xe2\x95\x94");
}

}  // namespace
