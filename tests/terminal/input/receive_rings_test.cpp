// Receive buffering: what FillCharRing takes from the port, how RawRing becomes
// characters (UTF-8 on VT-UTF8 terminals, one byte each otherwise), and the limits
// of the two rings.
#include <string>

#include "terminal/input/receive_rings.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

class ReceiveRingsTest : public TerminalInputTest {
 protected:
  // Bytes put straight into RawRing, as if a poll had read them from the port.
  static void PutRaw(TERMINAL_DEVICE* terminal, std::string_view bytes) {
    for (char byte : bytes) {
      terminal->RawRing[terminal->RawTail] = static_cast<UINT8>(byte);
      terminal->RawTail = (terminal->RawTail + 1) % TERMINAL_RAW_RING_SIZE;
    }
  }
  static std::u16string TakeAll(TERMINAL_DEVICE* terminal) {
    std::u16string chars;
    CHAR16 c;
    while (TakeChar(terminal, &c)) chars.push_back(c);
    return chars;
  }
  static size_t RawWaiting(const TERMINAL_DEVICE* terminal) {
    return (terminal->RawTail + TERMINAL_RAW_RING_SIZE - terminal->RawHead) % TERMINAL_RAW_RING_SIZE;
  }
};

struct DecodeCase {
  const char* name;
  UINT32 terminal_type;
  std::string bytes;
  // The characters each call of FillCharRing adds, call by call.
  std::vector<std::u16string> per_call;
};

TEST_F(ReceiveRingsTest, DecodesBytesByTerminalType) {
  const DecodeCase cases[] = {
      {.name = "utf8_two_bytes", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xC3\xA9", .per_call = {u"\u00E9"}},
      {.name = "utf8_three_bytes", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xE2\x94\x80",
       .per_call = {u"\u2500"}},
      {.name = "utf8_ascii_run", .terminal_type = TerminalTypeVtUtf8, .bytes = "ab\xC4\x81" "c",
       .per_call = {u"ab\u0101c"}},
      {.name = "vt100_byte_is_a_char", .terminal_type = TerminalTypeVt100, .bytes = "\xE9", .per_call = {u"\u00E9"}},
      {.name = "pc_ansi_byte_is_a_char", .terminal_type = TerminalTypePcAnsi, .bytes = "\xC3\xA9",
       .per_call = {u"\u00C3\u00A9"}},
      // A continuation byte as lead is dropped; what follows waits for the next call.
      {.name = "utf8_stray_continuation", .terminal_type = TerminalTypeVtUtf8, .bytes = "\x80" "a",
       .per_call = {u"", u"a"}},
      // Four-byte forms are not decoded: F0 goes, then each continuation byte alone.
      {.name = "utf8_four_byte_form", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xF0\x9F\x98\x80" "z",
       .per_call = {u"", u"", u"", u"", u"z"}},
      // A lead byte followed by a byte that does not continue it: the sequence is
      // dropped, and the byte that broke it is decoded on its own in the next call.
      {.name = "utf8_broken_sequence", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xC3" "AB",
       .per_call = {u"", u"AB"}},
      {.name = "utf8_broken_third_byte", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xE2\x94" "AB",
       .per_call = {u"", u"AB"}},
      {.name = "utf8_stray_lead_before_esc", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xC3\x1B",
       .per_call = {u"", u"\x1B"}},
      // Overlong forms decode by the formula.
      {.name = "utf8_overlong_nul", .terminal_type = TerminalTypeVtUtf8, .bytes = "\xC0\x80" "a",
       .per_call = {std::u16string(1, u'\0') + u"a"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TERMINAL_DEVICE* terminal = AddTerminal(nullptr, {.terminal_type = c.terminal_type});
    PutRaw(terminal, c.bytes);
    for (size_t call = 0; call < c.per_call.size(); call++) {
      FillCharRing(terminal);
      EXPECT_EQ(TakeAll(terminal), c.per_call[call]) << "call " << call + 1;
    }
    EXPECT_EQ(RawWaiting(terminal), 0u);
  }
}

TEST_F(ReceiveRingsTest, UnknownTerminalTypeDecodesNothing) {
  TERMINAL_DEVICE* terminal = AddTerminal(nullptr, {.terminal_type = 4});
  PutRaw(terminal, "abc");
  FillCharRing(terminal);
  EXPECT_EQ(TakeAll(terminal), u"");
  EXPECT_EQ(RawWaiting(terminal), 3u);
}

// A character whose bytes come in two polls is kept whole, not lost.
TEST_F(ReceiveRingsTest, Utf8CharacterSplitAcrossPollsIsKept) {
  TERMINAL_DEVICE* terminal = AddTerminalOnPort(0, {.terminal_type = TerminalTypeVtUtf8});
  Line(0).Send("x\xE2\x94");
  EXPECT_EQ(ReadReadyKeys(terminal), Chars("x"));
  Line(0).Send("\x80" "y");
  EXPECT_EQ(ReadReadyKeys(terminal), (std::vector<TypedKey>{Char(0x2500), Char('y')}));
}

TEST_F(ReceiveRingsTest, BurstLongerThanRawRingIsTakenOverTwoCalls) {
  ScriptedPort port;
  std::string burst;
  for (int i = 0; i < 300; i++) burst.push_back(static_cast<char>('!' + i % 90));
  port.Receive(burst);
  TERMINAL_DEVICE* terminal = AddTerminal(port.Interface());

  FillCharRing(terminal);
  EXPECT_EQ(port.Waiting(), 45u);
  const std::u16string first = TakeAll(terminal);
  ASSERT_EQ(first.size(), 255u);
  FillCharRing(terminal);
  EXPECT_EQ(port.Waiting(), 0u);
  const std::u16string second = TakeAll(terminal);
  ASSERT_EQ(second.size(), 45u);
  EXPECT_EQ(static_cast<char>(second.back()), burst.back());
}

// With RawTail at 250 the read fills indices 250 to 255 first and goes on at 0
// only when all six of them were filled.
TEST_F(ReceiveRingsTest, ReadWrapsAtTheEndOfRawRing) {
  ScriptedPort port;
  TERMINAL_DEVICE* terminal = AddTerminal(port.Interface());
  terminal->RawHead = terminal->RawTail = 250;
  terminal->CharHead = terminal->CharTail = 250;

  port.Receive("abcdefghij");
  FillCharRing(terminal);
  EXPECT_EQ(terminal->RawTail, 4u);
  EXPECT_EQ(TakeAll(terminal), u"abcdefghij");

  ScriptedPort short_port;
  TERMINAL_DEVICE* second = AddTerminal(short_port.Interface());
  second->RawHead = second->RawTail = 250;
  short_port.Receive("abcd");
  FillCharRing(second);
  EXPECT_EQ(second->RawTail, 254u);
  // Four bytes and the one empty answer: no read was started at index 0.
  EXPECT_EQ(short_port.GetControlCalls(), 5u);
  EXPECT_EQ(TakeAll(second), u"abcd");
}

TEST_F(ReceiveRingsTest, FailingPortEndsTheReadKeepingWhatArrived) {
  struct FailCase {
    const char* name;
    bool fail_read;
  };
  for (const FailCase& c : {FailCase{"get_control", false}, FailCase{"read", true}}) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    port.Receive("abcdef");
    if (c.fail_read) {
      port.FailReadFrom(3);
    } else {
      port.FailGetControlFrom(3);
    }
    TERMINAL_DEVICE* terminal = AddTerminal(port.Interface());
    FillCharRing(terminal);
    EXPECT_EQ(TakeAll(terminal), u"ab");
    EXPECT_EQ(port.Waiting(), 4u);
  }
}

TEST_F(ReceiveRingsTest, FullRawRingReadsNothingFromThePort) {
  ScriptedPort port;
  port.Receive("z");
  TERMINAL_DEVICE* terminal = AddTerminal(port.Interface());
  terminal->RawTail = 255;  // 255 bytes waiting, the most RawRing holds
  FillCharRing(terminal);
  EXPECT_EQ(port.GetControlCalls(), 0u);
  EXPECT_EQ(port.Waiting(), 1u);
}

TEST_F(ReceiveRingsTest, FullCharRingDropsAppendedAndPushedBackCharacters) {
  TERMINAL_DEVICE* terminal = AddTerminal(nullptr);
  for (int i = 0; i < 255; i++) AppendChar(terminal, static_cast<CHAR16>(u'a' + i % 26));
  AppendChar(terminal, u'!');
  PushBackChar(terminal, u'?');
  const std::u16string all = TakeAll(terminal);
  ASSERT_EQ(all.size(), 255u);
  EXPECT_EQ(all.front(), u'a');
  EXPECT_EQ(all.find_first_of(u"!?"), std::u16string::npos);

  // With room, a pushed-back character is the next one taken, last pushed first.
  AppendChar(terminal, u'c');
  PushBackChar(terminal, u'b');
  PushBackChar(terminal, u'a');
  EXPECT_EQ(TakeAll(terminal), u"abc");
}

}  // namespace
