// Completed keys: shift, toggle and key position as the key-position reader hands
// them out, Ctrl-R, and the key queue's limit.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "terminal/input/key_tables.h"
#include "terminal/input/text_input.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

// Checks which keys come out of a terminal when bytes arrive on its port, and in what order. Most
// tests put bytes on a scripted line, let a reader or virtual time drive the decoding, and compare
// the record handed out; two tests bypass the terminal and check the lookup tables and
// CharKeyPosition directly. Position numbers are written out here instead of being taken from
// those tables, so an error in a table cannot hide itself. The timed tests depend on order: bytes
// have to be sent, and where needed polled, before the clock is advanced.
constexpr UINT32 kCtrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
// Printable characters are expected with this value even when typing them takes Shift: a terminal
// sends only the resulting byte, so "A" and "!" arrive with no modifier reported.
constexpr UINT32 kPlain = EFI_SHIFT_STATE_VALID;

// Serves only to make a registration valid, since RegisterKeyNotify refuses a null function.
EFI_STATUS EFIAPI IgnoreKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

// One typed byte sequence and the whole record expected for it. The bytes are a std::string so
// that a row can hold a NUL byte, which a C string would end at.
struct PositionCase {
  const char* name;
  UINT32 terminal_type;
  std::string bytes;
  UINT16 scan;
  CHAR16 ch;
  UINT32 shift;
  UINT32 efi_key;  // 0: the key has no position
  // Zero whenever efi_key is zero; the test derives both validity flags from efi_key alone.
  UINT8 ps2;
};

class KeyQueueTest : public TerminalInputTest {
 protected:
  // Reads through the key-position interface, the one whose record has the EfiKey and Ps2ScanCode
  // fields. It uses EXPECT rather than ASSERT because a fatal assertion cannot return from a
  // function that yields a value.
  static KEY_POSITION_DATA ReadPosition(TERMINAL_DEVICE* terminal) {
    KEY_POSITION_DATA key;
    // The filler makes a field the reader leaves unwritten show up as 0xAA bytes, which matters
    // most for the fields expected to be zero, such as Reserved and the validity flags.
    std::memset(&key, 0xAA, sizeof(key));
    EXPECT_EQ(terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key), EFI_SUCCESS);
    return key;
  }
};

TEST_F(KeyQueueTest, KeysCarryShiftStateAndPosition) {
  // Control bytes that stand for Ctrl plus a letter come back as the lower-case letter: 0x01 gives
  // 0x60 + 1 = 'a' with kCtrl. Others, such as 0x1C, pass unchanged with kPlain and no position. A
  // literal like "\x1b" "0" is split because a hex escape takes in every hex digit that follows
  // it.
  const PositionCase cases[] = {
      {.name = "ctrl_a", .terminal_type = TerminalTypeVt100, .bytes = "\x01", .scan = 0, .ch = u'a', .shift = kCtrl,
       .efi_key = 32, .ps2 = 0x1E},
      {.name = "ctrl_z", .terminal_type = TerminalTypeVt100, .bytes = "\x1a", .scan = 0, .ch = u'z', .shift = kCtrl,
       .efi_key = 16, .ps2 = 0x2C},
      {.name = "ctrl_k", .terminal_type = TerminalTypeVt100, .bytes = "\x0b", .scan = 0, .ch = u'k', .shift = kCtrl,
       .efi_key = 39, .ps2 = 0x25},
      {.name = "lower_a", .terminal_type = TerminalTypeVt100, .bytes = "a", .scan = 0, .ch = u'a', .shift = kPlain,
       .efi_key = 32, .ps2 = 0x1E},
      {.name = "upper_a_has_no_shift", .terminal_type = TerminalTypeVt100, .bytes = "A", .scan = 0, .ch = u'A',
       .shift = kPlain, .efi_key = 32, .ps2 = 0x1E},
      {.name = "bang_on_key_1", .terminal_type = TerminalTypeVt100, .bytes = "!", .scan = 0, .ch = u'!',
       .shift = kPlain, .efi_key = 69, .ps2 = 0x02},
      {.name = "tilde_on_backquote_key", .terminal_type = TerminalTypeVt100, .bytes = "~", .scan = 0, .ch = u'~',
       .shift = kPlain, .efi_key = 68, .ps2 = 0x29},
      {.name = "double_quote", .terminal_type = TerminalTypeVt100, .bytes = "\"", .scan = 0, .ch = u'"',
       .shift = kPlain, .efi_key = 42, .ps2 = 0x28},
      {.name = "pipe", .terminal_type = TerminalTypeVt100, .bytes = "|", .scan = 0, .ch = u'|', .shift = kPlain,
       .efi_key = 61, .ps2 = 0x2B},
      {.name = "space", .terminal_type = TerminalTypeVt100, .bytes = " ", .scan = 0, .ch = u' ', .shift = kPlain,
       .efi_key = 3, .ps2 = 0x39},
      {.name = "carriage_return", .terminal_type = TerminalTypeVt100, .bytes = "\r", .scan = 0, .ch = 0x0D,
       .shift = kPlain, .efi_key = 43, .ps2 = 0x1C},
      {.name = "backspace", .terminal_type = TerminalTypeVt100, .bytes = "\b", .scan = 0, .ch = 0x08, .shift = kPlain,
       .efi_key = 81, .ps2 = 0x0E},
      {.name = "tab", .terminal_type = TerminalTypeVt100, .bytes = "\t", .scan = 0, .ch = 0x09, .shift = kPlain,
       .efi_key = 48, .ps2 = 0x0F},
      {.name = "line_feed_no_position", .terminal_type = TerminalTypeVt100, .bytes = "\n", .scan = 0, .ch = 0x0A,
       .shift = kPlain, .efi_key = 0, .ps2 = 0},
      {.name = "nul_no_position", .terminal_type = TerminalTypeVt100, .bytes = std::string(1, '\0'), .scan = 0,
       .ch = 0, .shift = kPlain, .efi_key = 0, .ps2 = 0},
      {.name = "del_no_position", .terminal_type = TerminalTypeVt100, .bytes = "\x7f", .scan = 0, .ch = 0x7F,
       .shift = kPlain, .efi_key = 0, .ps2 = 0},
      {.name = "control_1c_no_position", .terminal_type = TerminalTypeVt100, .bytes = "\x1c", .scan = 0, .ch = 0x1C,
       .shift = kPlain, .efi_key = 0, .ps2 = 0},
      {.name = "latin_byte_no_position", .terminal_type = TerminalTypeVt100, .bytes = "\xe9", .scan = 0, .ch = 0xE9,
       .shift = kPlain, .efi_key = 0, .ps2 = 0},
      {.name = "utf8_a_macron_as_is", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xc4\x81", .scan = 0,
       .ch = 0x0101, .shift = kPlain, .efi_key = 0, .ps2 = 0},
      {.name = "up", .terminal_type = TerminalTypeVt100, .bytes = "\x1b[A", .scan = SCAN_UP, .ch = 0, .shift = kPlain,
       .efi_key = 27, .ps2 = 0x48},
      {.name = "delete", .terminal_type = TerminalTypeVt100, .bytes = "\x1b[3~", .scan = SCAN_DELETE, .ch = 0,
       .shift = kPlain, .efi_key = 62, .ps2 = 0x53},
      {.name = "f1", .terminal_type = TerminalTypeVt100, .bytes = "\x1bOP", .scan = SCAN_F1, .ch = 0, .shift = kPlain,
       .efi_key = 90, .ps2 = 0x3B},
      {.name = "f10", .terminal_type = TerminalTypeVt100, .bytes = "\x1b" "0", .scan = SCAN_F10, .ch = 0,
       .shift = kPlain, .efi_key = 99, .ps2 = 0x44},
      {.name = "f11", .terminal_type = TerminalTypeVt100, .bytes = "\x1b!", .scan = SCAN_F11, .ch = 0,
       .shift = kPlain, .efi_key = 100, .ps2 = 0x85},
      {.name = "f12", .terminal_type = TerminalTypeVt100, .bytes = "\x1b@", .scan = SCAN_F12, .ch = 0,
       .shift = kPlain, .efi_key = 101, .ps2 = 0x86},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.terminal_type = c.terminal_type});
    Line(0).Send(c.bytes);
    const KEY_POSITION_DATA key = ReadPosition(terminal);
    EXPECT_EQ(key.Key.ScanCode, c.scan);
    EXPECT_EQ(key.Key.UnicodeChar, c.ch);
    EXPECT_EQ(key.KeyState.KeyShiftState, c.shift);
    // No test step has called SetState here, so only the valid bit is expected.
    EXPECT_EQ(key.KeyState.KeyToggleState, EFI_TOGGLE_STATE_VALID);
    EXPECT_EQ(key.EfiKey, c.efi_key);
    // Position zero means none, so both flags follow it: SCAN_UP has position 27 and expects 1 and
    // 1, while line feed has 0 and expects 0 and 0.
    EXPECT_EQ(key.EfiKeyValid, c.efi_key != 0 ? 1 : 0);
    EXPECT_EQ(key.Ps2ScanCode, c.ps2);
    EXPECT_EQ(key.Ps2ScanCodeValid, c.efi_key != 0 ? 1 : 0);
    EXPECT_EQ(key.Reserved, 0);
  }
}

// An ESC may be the start of a longer sequence, so it becomes a key of its own only after a second
// without a following byte.
TEST_F(KeyQueueTest, LoneEscCarriesTheEscKeyPosition) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  Line(0).Send("\x1b");
  // This read also polls the ESC, which starts the one-second wait. Without it the time advanced
  // below would not count from a moment when the terminal had seen the byte.
  ASSERT_EQ(ReadReadyKeys(terminal).size(), 0u);
  // One second for the timeout plus one 50 ms polling interval, so that a poll falls after the
  // timeout.
  Advance(1050 * kMs);
  const KEY_POSITION_DATA key = ReadPosition(terminal);
  EXPECT_EQ(key.Key.ScanCode, SCAN_ESC);
  EXPECT_EQ(key.EfiKey, 89u);
  EXPECT_EQ(key.Ps2ScanCode, 0x01);
}

// Every key of the US layout by its characters, with its EFI_KEY number and PS/2
// code; together the rows name each character 0x20 to 0x7E exactly once.
TEST_F(KeyQueueTest, PrintableCharactersSitOnTheirUsLayoutKeys) {
  const struct {
    const char* chars;
    UINT32 efi_key;
    UINT8 ps2;
  } keys[] = {
      {"1!", 69, 0x02},  {"2@", 70, 0x03},  {"3#", 71, 0x04},  {"4$", 72, 0x05},  {"5%", 73, 0x06},
      {"6^", 74, 0x07},  {"7&", 75, 0x08},  {"8*", 76, 0x09},  {"9(", 77, 0x0A},  {"0)", 78, 0x0B},
      {"-_", 79, 0x0C},  {"=+", 80, 0x0D},  {"qQ", 49, 0x10},  {"wW", 50, 0x11},  {"eE", 51, 0x12},
      {"rR", 52, 0x13},  {"tT", 53, 0x14},  {"yY", 54, 0x15},  {"uU", 55, 0x16},  {"iI", 56, 0x17},
      {"oO", 57, 0x18},  {"pP", 58, 0x19},  {"[{", 59, 0x1A},  {"]}", 60, 0x1B},  {"aA", 32, 0x1E},
      {"sS", 33, 0x1F},  {"dD", 34, 0x20},  {"fF", 35, 0x21},  {"gG", 36, 0x22},  {"hH", 37, 0x23},
      {"jJ", 38, 0x24},  {"kK", 39, 0x25},  {"lL", 40, 0x26},  {";:", 41, 0x27},  {"'\"", 42, 0x28},
      {"`~", 68, 0x29},  {"\\|", 61, 0x2B}, {"zZ", 16, 0x2C},  {"xX", 17, 0x2D},  {"cC", 18, 0x2E},
      {"vV", 19, 0x2F},  {"bB", 20, 0x30},  {"nN", 21, 0x31},  {"mM", 22, 0x32},  {",<", 23, 0x33},
      {".>", 24, 0x34},  {"/?", 25, 0x35},  {" ", 3, 0x39},
  };
  std::string named;
  for (const auto& key : keys) {
    // Both characters of a pair must lead to the same key: '1' and '!' each give 69 and 0x02.
    for (const char* c = key.chars; *c != '\0'; c++) {
      SCOPED_TRACE(testing::Message() << "char " << *c);
      named.push_back(*c);
      const KEY_POSITION* position = CharKeyPosition(static_cast<CHAR16>(*c));
      // Fatal, because the next lines dereference the pointer.
      ASSERT_NE(position, nullptr);
      EXPECT_EQ(position->EfiKey, key.efi_key);
      EXPECT_EQ(position->Ps2ScanCode, key.ps2);
    }
  }
  // Sorting allows the rows to stand in keyboard order. The comparison then fails for a missing
  // character as well as a repeated one: 47 pairs and the space make the 95 characters from 0x20
  // to 0x7E.
  std::sort(named.begin(), named.end());
  std::string printable;
  for (char c = 0x20; c <= 0x7E; c++) printable.push_back(c);
  EXPECT_EQ(named, printable);
}

// The scan-code rows in their order with the end row, and the control codes: Ctrl
// plus a letter except NUL, backspace, tab, line feed and carriage return.
TEST_F(KeyQueueTest, ScanCodeAndControlKeyTables) {
  const SCAN_CODE_KEY scan_keys[] = {
      {SCAN_UP, {27, 0x48}},        {SCAN_DOWN, {9, 0x50}},    {SCAN_RIGHT, {10, 0x4D}},
      {SCAN_LEFT, {8, 0x4B}},       {SCAN_HOME, {83, 0x47}},   {SCAN_END, {63, 0x4F}},
      {SCAN_INSERT, {82, 0x52}},    {SCAN_DELETE, {62, 0x53}}, {SCAN_PAGE_UP, {84, 0x49}},
      {SCAN_PAGE_DOWN, {64, 0x51}}, {SCAN_F1, {90, 0x3B}},     {SCAN_F2, {91, 0x3C}},
      {SCAN_F3, {92, 0x3D}},        {SCAN_F4, {93, 0x3E}},     {SCAN_F5, {94, 0x3F}},
      {SCAN_F6, {95, 0x40}},        {SCAN_F7, {96, 0x41}},     {SCAN_F8, {97, 0x42}},
      {SCAN_F9, {98, 0x43}},        {SCAN_F10, {99, 0x44}},    {SCAN_F11, {100, 0x85}},
      {SCAN_F12, {101, 0x86}},      {SCAN_ESC, {89, 0x01}},    {SCAN_NULL, {0, 0}},
  };
  // Fatal, so that the loop cannot index past the end of the shorter table. The SCAN_NULL end row
  // is counted on both sides.
  ASSERT_EQ(std::size(ScanCodeKeyTable), std::size(scan_keys));
  for (size_t row = 0; row < std::size(scan_keys); row++) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_EQ(ScanCodeKeyTable[row].ScanCode, scan_keys[row].ScanCode);
    EXPECT_EQ(ScanCodeKeyTable[row].Position.EfiKey, scan_keys[row].Position.EfiKey);
    EXPECT_EQ(ScanCodeKeyTable[row].Position.Ps2ScanCode, scan_keys[row].Position.Ps2ScanCode);
  }
  // SCAN_PAUSE has no row, so the lookup has to report null instead of handing out the end row's
  // zero position.
  EXPECT_EQ(ScanCodeKeyPosition(SCAN_PAUSE), nullptr);

  for (CHAR16 code = 0; code <= LAST_CONTROL_KEY_CODE; code++) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    // These codes keep their own value and carry no Ctrl, although Ctrl with a letter can produce
    // the same byte; the byte alone cannot tell Ctrl-H from backspace.
    const bool plain = code == 0x00 || code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0D;
    // Each row's code equals its index.
    EXPECT_EQ(ControlKeyTable[code].Code, code);
    // For example, 0x12 becomes 0x72, 'r', with Ctrl set, while 0x0D stays 0x0D without it.
    EXPECT_EQ(ControlKeyTable[code].Char, plain ? code : 0x60 + code);
    EXPECT_EQ(ControlKeyTable[code].Ctrl, plain ? FALSE : TRUE);
  }
}

TEST_F(KeyQueueTest, ToggleStateSetByTheReaderIsReportedWithLaterKeys) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  // The valid bit is required: SetState answers EFI_UNSUPPORTED to a state without it.
  EFI_KEY_TOGGLE_STATE state = EFI_TOGGLE_STATE_VALID | EFI_NUM_LOCK_ACTIVE;
  ASSERT_EQ(terminal->SimpleInputEx.SetState(&terminal->SimpleInputEx, &state), EFI_SUCCESS);
  Line(0).Send("x");
  EFI_KEY_DATA key{};
  ASSERT_EQ(terminal->SimpleInputEx.ReadKeyStrokeEx(&terminal->SimpleInputEx, &key), EFI_SUCCESS);
  // The valid bit 0x80 together with Num Lock, 0x02.
  EXPECT_EQ(key.KeyState.KeyToggleState, 0x82);
}

// With nobody reading, a registration's 50 ms polling queues one key per poll; the
// 33rd key pushes the first out.
TEST_F(KeyQueueTest, FullQueueDropsItsOldestKey) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  // F12 is never typed in this test; the registration is wanted only for the polling it starts.
  EFI_KEY_DATA unrelated = {{SCAN_F12, 0}, {0, 0}};
  EFI_HANDLE handle;
  ASSERT_EQ(terminal->SimpleInputEx.RegisterKeyNotify(&terminal->SimpleInputEx, &unrelated, IgnoreKey, &handle),
            EFI_SUCCESS);
  // 26 capitals and 7 small letters, one key more than the queue holds. All differ, so the result
  // shows exactly which one was lost.
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";
  ASSERT_EQ(typed.size(), 33u);
  for (size_t i = 0; i < typed.size(); i++) Line(0).SendAt(Now() + i * 10 * kMs, typed.substr(i, 1));
  // Forty polling intervals for 33 keys at one key per poll, which leaves a few to spare.
  Advance(40 * 50 * kMs);
  // Equal indices mean that no character is still waiting to be decoded, so the missing key was
  // lost in the key queue and not left behind in CharRing.
  EXPECT_EQ(terminal->CharHead, terminal->CharTail);

  // "A" is gone, and the other 32 come out in typing order.
  EXPECT_EQ(ReadReadyKeys(terminal), Chars(typed.substr(1)));
}

// Ctrl-R typed on one terminal repaints every listed terminal; the read that
// decoded it reports no key, the next one gets what followed.
TEST_F(KeyQueueTest, CtrlRRepaintsEveryTerminalAndIsNotQueued) {
  ScriptedPort typed_on;
  FakeSerialIo other_port;
  TERMINAL_DEVICE* typing = AddTerminal(typed_on.Interface(), {}, true);
  AddTerminal(other_port.Io(), {}, true);
  // The literal is split because 'b' is a hex digit and would otherwise become part of the escape.
  typed_on.Receive("\x12" "b");
  EFI_INPUT_KEY key;
  // Not ready even though "b" has already arrived: the read spends its turn on Ctrl-R and does not
  // go on to the next character.
  EXPECT_EQ(typing->SimpleInput.ReadKeyStroke(&typing->SimpleInput, &key), EFI_NOT_READY);
  // The first four characters written are ESC [ 2 J, the sequence that erases the display. The
  // second port must show them too, though nothing was typed there.
  EXPECT_EQ(typed_on.Written().substr(0, 4), "\x1b[2J");
  EXPECT_EQ(other_port.WrittenText().substr(0, 4), "\x1b[2J");
  EXPECT_EQ(ReadReadyKeys(typing), Chars("b"));
}

}  // namespace
