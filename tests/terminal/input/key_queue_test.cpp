// Completed keys: shift, toggle and key position as the key-position reader hands
// them out, Ctrl-R, and the key queue's limit.
#include <cstring>
#include <string>

#include "terminal/input/key_tables.h"
#include "terminal/input/text_input.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

constexpr UINT32 kCtrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
constexpr UINT32 kPlain = EFI_SHIFT_STATE_VALID;

EFI_STATUS EFIAPI IgnoreKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

struct PositionCase {
  const char* name;
  UINT32 terminal_type;
  std::string bytes;
  UINT16 scan;
  CHAR16 ch;
  UINT32 shift;
  UINT32 efi_key;  // 0: the key has no position
  UINT8 ps2;
};

class KeyQueueTest : public TerminalInputTest {
 protected:
  static KEY_POSITION_DATA ReadPosition(TERMINAL_DEVICE* terminal) {
    KEY_POSITION_DATA key;
    std::memset(&key, 0xAA, sizeof(key));
    EXPECT_EQ(terminal->KeyPositionInput.ReadKeyStrokeEx(&terminal->KeyPositionInput, &key), EFI_SUCCESS);
    return key;
  }
};

TEST_F(KeyQueueTest, KeysCarryShiftStateAndPosition) {
  const PositionCase cases[] = {
      {"ctrl_a", TerminalTypeVt100, "\x01", 0, u'a', kCtrl, 32, 0x1E},
      {"ctrl_z", TerminalTypeVt100, "\x1a", 0, u'z', kCtrl, 16, 0x2C},
      {"ctrl_k", TerminalTypeVt100, "\x0b", 0, u'k', kCtrl, 39, 0x25},
      {"lower_a", TerminalTypeVt100, "a", 0, u'a', kPlain, 32, 0x1E},
      {"upper_a_has_no_shift", TerminalTypeVt100, "A", 0, u'A', kPlain, 32, 0x1E},
      {"bang_on_key_1", TerminalTypeVt100, "!", 0, u'!', kPlain, 69, 0x02},
      {"tilde_on_backquote_key", TerminalTypeVt100, "~", 0, u'~', kPlain, 68, 0x29},
      {"double_quote", TerminalTypeVt100, "\"", 0, u'"', kPlain, 42, 0x28},
      {"pipe", TerminalTypeVt100, "|", 0, u'|', kPlain, 61, 0x2B},
      {"space", TerminalTypeVt100, " ", 0, u' ', kPlain, 3, 0x39},
      {"carriage_return", TerminalTypeVt100, "\r", 0, 0x0D, kPlain, 43, 0x1C},
      {"backspace", TerminalTypeVt100, "\b", 0, 0x08, kPlain, 81, 0x0E},
      {"tab", TerminalTypeVt100, "\t", 0, 0x09, kPlain, 48, 0x0F},
      {"line_feed_no_position", TerminalTypeVt100, "\n", 0, 0x0A, kPlain, 0, 0},
      {"nul_no_position", TerminalTypeVt100, std::string(1, '\0'), 0, 0, kPlain, 0, 0},
      {"del_no_position", TerminalTypeVt100, "\x7f", 0, 0x7F, kPlain, 0, 0},
      {"control_1c_no_position", TerminalTypeVt100, "\x1c", 0, 0x1C, kPlain, 0, 0},
      {"latin_byte_no_position", TerminalTypeVt100, "\xe9", 0, 0xE9, kPlain, 0, 0},
      {"utf8_a_macron_as_is", TerminalTypeVtUtf8, "\xc4\x81", 0, 0x0101, kPlain, 0, 0},
      {"up", TerminalTypeVt100, "\x1b[A", SCAN_UP, 0, kPlain, 27, 0x48},
      {"delete", TerminalTypeVt100, "\x1b[3~", SCAN_DELETE, 0, kPlain, 62, 0x53},
      {"f1", TerminalTypeVt100, "\x1bOP", SCAN_F1, 0, kPlain, 90, 0x3B},
      {"f10", TerminalTypeVt100, "\x1b" "0", SCAN_F10, 0, kPlain, 99, 0x44},
      {"f11", TerminalTypeVt100, "\x1b!", SCAN_F11, 0, kPlain, 100, 0x85},
      {"f12", TerminalTypeVt100, "\x1b@", SCAN_F12, 0, kPlain, 101, 0x86},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.terminal_type = c.terminal_type});
    Line(0).Send(c.bytes);
    const KEY_POSITION_DATA key = ReadPosition(terminal);
    EXPECT_EQ(key.Key.ScanCode, c.scan);
    EXPECT_EQ(key.Key.UnicodeChar, c.ch);
    EXPECT_EQ(key.KeyState.KeyShiftState, c.shift);
    EXPECT_EQ(key.KeyState.KeyToggleState, EFI_TOGGLE_STATE_VALID);
    EXPECT_EQ(key.EfiKey, c.efi_key);
    EXPECT_EQ(key.EfiKeyValid, c.efi_key != 0 ? 1 : 0);
    EXPECT_EQ(key.Ps2ScanCode, c.ps2);
    EXPECT_EQ(key.Ps2ScanCodeValid, c.efi_key != 0 ? 1 : 0);
    EXPECT_EQ(key.Reserved, 0);
  }
}

TEST_F(KeyQueueTest, LoneEscCarriesTheEscKeyPosition) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  Line(0).Send("\x1b");
  ASSERT_EQ(ReadReadyKeys(terminal).size(), 0u);
  Advance(1050 * kMs);
  const KEY_POSITION_DATA key = ReadPosition(terminal);
  EXPECT_EQ(key.Key.ScanCode, SCAN_ESC);
  EXPECT_EQ(key.EfiKey, 89u);
  EXPECT_EQ(key.Ps2ScanCode, 0x01);
}

// Both characters of a key share its position; the tables keep their order.
TEST_F(KeyQueueTest, TableShapes) {
  auto same = [](char a, char b) {
    const KEY_POSITION& x = PrintableKeyTable[a - FIRST_PRINTABLE_CHAR];
    const KEY_POSITION& y = PrintableKeyTable[b - FIRST_PRINTABLE_CHAR];
    return x.EfiKey == y.EfiKey && x.Ps2ScanCode == y.Ps2ScanCode;
  };
  for (char c = 'a'; c <= 'z'; c++) EXPECT_TRUE(same(c, static_cast<char>(c - 'a' + 'A'))) << c;
  const char* pairs[] = {"1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",
                         "[{", "]}", ";:", "'\"", "`~", "\\|", ",<", ".>", "/?"};
  for (const char* pair : pairs) EXPECT_TRUE(same(pair[0], pair[1])) << pair;

  for (UINT16 f = 0; f < 10; f++) {
    const KEY_POSITION* position = ScanCodeKeyPosition(static_cast<UINT16>(SCAN_F1 + f));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->EfiKey, 90u + f);
    EXPECT_EQ(position->Ps2ScanCode, 0x3B + f);
  }
  EXPECT_EQ(ScanCodeKeyTable[23].ScanCode, SCAN_NULL);
  EXPECT_EQ(ScanCodeKeyPosition(SCAN_PAUSE), nullptr);

  int with_ctrl = 0;
  for (const CONTROL_KEY& row : ControlKeyTable) with_ctrl += row.Ctrl;
  EXPECT_EQ(with_ctrl, 22);
  EXPECT_EQ(ControlKeyTable[0x0D].Char, 0x0D);
  EXPECT_FALSE(ControlKeyTable[0x0D].Ctrl);
}

TEST_F(KeyQueueTest, ToggleStateSetByTheReaderIsReportedWithLaterKeys) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  EFI_KEY_TOGGLE_STATE state = EFI_TOGGLE_STATE_VALID | EFI_NUM_LOCK_ACTIVE;
  ASSERT_EQ(terminal->SimpleInputEx.SetState(&terminal->SimpleInputEx, &state), EFI_SUCCESS);
  Line(0).Send("x");
  EFI_KEY_DATA key{};
  ASSERT_EQ(terminal->SimpleInputEx.ReadKeyStrokeEx(&terminal->SimpleInputEx, &key), EFI_SUCCESS);
  EXPECT_EQ(key.KeyState.KeyToggleState, 0x82);
}

// With nobody reading, a registration's 50 ms polling queues one key per poll; the
// 33rd key pushes the first out.
TEST_F(KeyQueueTest, FullQueueDropsItsOldestKey) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0);
  EFI_KEY_DATA unrelated = {{SCAN_F12, 0}, {0, 0}};
  EFI_HANDLE handle;
  ASSERT_EQ(terminal->SimpleInputEx.RegisterKeyNotify(&terminal->SimpleInputEx, &unrelated, IgnoreKey, &handle),
            EFI_SUCCESS);
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";
  ASSERT_EQ(typed.size(), 33u);
  for (size_t i = 0; i < typed.size(); i++) Line(0).SendAt(Now() + i * 10 * kMs, typed.substr(i, 1));
  Advance(40 * 50 * kMs);
  EXPECT_EQ(terminal->CharHead, terminal->CharTail);

  EXPECT_EQ(ReadReadyKeys(terminal), Chars(typed.substr(1)));
}

// Ctrl-R typed on one terminal repaints every listed terminal; the read that
// decoded it reports no key, the next one gets what followed.
TEST_F(KeyQueueTest, CtrlRRepaintsEveryTerminalAndIsNotQueued) {
  ScriptedPort typed_on;
  FakeSerialIo other_port;
  TERMINAL_DEVICE* typing = AddTerminal(typed_on.Interface(), {}, true);
  AddTerminal(other_port.Io(), {}, true);
  typed_on.Receive("\x12" "b");
  EFI_INPUT_KEY key;
  EXPECT_EQ(typing->SimpleInput.ReadKeyStroke(&typing->SimpleInput, &key), EFI_NOT_READY);
  EXPECT_EQ(typed_on.Written().substr(0, 4), "\x1b[2J");
  EXPECT_EQ(other_port.WrittenText().substr(0, 4), "\x1b[2J");
  EXPECT_EQ(ReadReadyKeys(typing), Chars("b"));
}

}  // namespace
