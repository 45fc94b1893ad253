// Modes, colours, clearing and cursor placement: the sequences the far end receives
// byte for byte, and the mode structure and shadow they leave.
#include <gtest/gtest.h>

#include <string>

#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_output.h"
#include "tests/fixture/terminal_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// Drives a terminal's text output protocol and checks each call from up to three sides: the bytes
// the far end received, the Mode structure, and the shadow screen. TakeReceived hands over what
// has arrived since the last take, so tests call it after their set-up to keep those bytes out of
// the next comparison. Tests of a failing port put the terminal on a FakeSerialIo instead and
// script its answers. Columns and rows count from 0 in calls, Mode and shadow, but from 1 in the
// sequences sent.
class ScreenControlTest : public TerminalTest {
 protected:
  // A terminal with some text on it in attribute 0x1E, the far end's bytes taken.
  TERMINAL_DEVICE* StartWithText(const TerminalSettings& settings) {
    TERMINAL_DEVICE* t = StartTerminal(0, settings);
    // 0x1E differs from the starting 0x0F, so a test can tell an attribute that was kept from one
    // that was restored.
    Out(t)->SetAttribute(Out(t), 0x1E);
    // Leaves four characters on each of rows 0 and 1 and the cursor at column 4 of row 1; later
    // tests count on these numbers.
    Out(t)->OutputString(Out(t), u"text\r\nmore");
    TakeReceived(0);
    return t;
  }
};

// One attribute set on a fresh terminal. For the types that send colours, bits 0-2 are the
// foreground, bit 3 is bright and bits 4-6 are the background. UEFI and the escape sequences
// number colours differently: 0x4E is bright, foreground 6 and background 4, and goes out as
// 1;33;41.
struct AttributeCase {
  const char* name;
  TerminalSettings settings;
  // Full width, so that a row can pass bits above the low byte.
  UINTN attribute;
  // Empty when the call must send nothing.
  std::string received;
};

// A terminal is started for each row, so the change is always made from the starting attribute
// 0x0F; that is why the row setting 0x0F expects no bytes.
class SetAttributeTest : public TerminalTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(SetAttributeTest, SendsTheTypesSequence) {
  const AttributeCase& c = GetParam();
  TERMINAL_DEVICE* t = StartTerminal(0, c.settings);

  EXPECT_EQ(Out(t)->SetAttribute(Out(t), c.attribute), EFI_SUCCESS);

  EXPECT_EQ(TakeReceived(0), c.received);
  // Mode keeps the whole value, including bits the type cannot show: 0x10F stays 0x10F although
  // the colours sent are those of 0x0F.
  EXPECT_EQ(ModeOf(t)->Attribute, static_cast<INT32>(c.attribute));
}

// The VT100 form carries no colours: bit 7 sends ESC [ 5 m, then bit 3 chooses ESC [ 1 m or ESC [
// 0 m. So 0xA2, with bit 7 set and bit 3 clear, gives 5 and then 0, and its colour bits leave no
// trace.
INSTANTIATE_TEST_SUITE_P(
    ByType, SetAttributeTest,
    ::testing::Values(
        AttributeCase{.name = "StartingAttributeSendsNothing", .settings = {.terminal_type = TerminalTypeVt100Plus},
                      .attribute = 0x0F, .received = ""},
        AttributeCase{.name = "Vt100PlusBrightWhiteOnBlue", .settings = {.terminal_type = TerminalTypeVt100Plus},
                      .attribute = 0x1F, .received = "\x1b[1;37;44m"},
        AttributeCase{.name = "Vt100PlusLightGray", .settings = {.terminal_type = TerminalTypeVt100Plus},
                      .attribute = 0x07, .received = "\x1b[0;37;40m"},
        AttributeCase{.name = "Vt100PlusDoesNotBlink", .settings = {.terminal_type = TerminalTypeVt100Plus},
                      .attribute = 0x8F, .received = "\x1b[1;37;40m"},
        AttributeCase{.name = "VtUtf8YellowOnRed", .settings = {.terminal_type = TerminalTypeVtUtf8},
                      .attribute = 0x4E, .received = "\x1b[1;33;41m"},
        AttributeCase{.name = "PcAnsiBlueOnLightGray", .settings = {.terminal_type = TerminalTypePcAnsi},
                      .attribute = 0x71, .received = "\x1b[0;34;47m"},
        AttributeCase{.name = "PcAnsiCyanOnMagenta", .settings = {.terminal_type = TerminalTypePcAnsi},
                      .attribute = 0x53, .received = "\x1b[0;36;45m"},
        // With the rows above, every UEFI colour once as foreground and as background.
        AttributeCase{.name = "BlackOnGreen", .settings = {.terminal_type = TerminalTypeVt100Plus},
                      .attribute = 0x20, .received = "\x1b[0;30;42m"},
        AttributeCase{.name = "GreenOnCyan", .settings = {.terminal_type = TerminalTypeVt100Plus},
                      .attribute = 0x32, .received = "\x1b[0;32;46m"},
        AttributeCase{.name = "RedOnBrown", .settings = {.terminal_type = TerminalTypeVtUtf8},
                      .attribute = 0x64, .received = "\x1b[0;31;43m"},
        AttributeCase{.name = "MagentaOnBlack", .settings = {.terminal_type = TerminalTypePcAnsi},
                      .attribute = 0x05, .received = "\x1b[0;35;40m"},
        AttributeCase{.name = "HigherBitsAreKeptNotSent", .settings = {.terminal_type = TerminalTypePcAnsi},
                      .attribute = 0x10F, .received = "\x1b[1;37;40m"},
        AttributeCase{.name = "Vt100SendsOnlyTheBrightBit", .settings = {.terminal_type = TerminalTypeVt100},
                      .attribute = 0x07, .received = "\x1b[0m"},
        AttributeCase{.name = "Vt100BlinkThenBright", .settings = {.terminal_type = TerminalTypeVt100},
                      .attribute = 0x8F, .received = "\x1b[5m\x1b[1m"},
        AttributeCase{.name = "Vt100BlinkThenDim", .settings = {.terminal_type = TerminalTypeVt100},
                      .attribute = 0xA2, .received = "\x1b[5m\x1b[0m"},
        AttributeCase{.name = "UnknownTypeGetsTheVt100Form", .settings = {.terminal_type = 9}, .attribute = 0x1F,
                      .received = "\x1b[1m"},
        AttributeCase{.name = "PlainTextSendsNothing",
                      .settings = {.terminal_type = TerminalTypePcAnsi, .plain_text_output = 1}, .attribute = 0x1F,
                      .received = ""}), RowName());

// What goes out when an attribute follows another: a VT100 keeps blinking through
// ESC [ 1 m, so leaving blink with bright on starts from ESC [ 0 m.
TEST_F(ScreenControlTest, AttributeChangesFromBlinking) {
  struct Case {
    const char* name;
    UINT32 terminal_type;
    // Two attributes set in turn; the expected bytes are those of the second change alone.
    UINTN before, after;
    std::string received;
  };
  // From 0x8F to 0x0F bit 7 goes and bit 3 stays, so a reset comes before bright. From 0x8F to
  // 0x07 the ESC [ 0 m for dim already ends the blinking, and one sequence is enough.
  const Case cases[] = {
      {.name = "Vt100BlinkEndsWithBrightOn", .terminal_type = TerminalTypeVt100, .before = 0x8F, .after = 0x0F,
       .received = "\x1b[0m\x1b[1m"},
      {.name = "Vt100BlinkEndsWithBrightOff", .terminal_type = TerminalTypeVt100, .before = 0x8F, .after = 0x07,
       .received = "\x1b[0m"},
      {.name = "Vt100BlinkStays", .terminal_type = TerminalTypeVt100, .before = 0x8F, .after = 0x8E,
       .received = "\x1b[5m\x1b[1m"},
      {.name = "Vt100BrightWithoutBlinkBefore", .terminal_type = TerminalTypeVt100, .before = 0x07, .after = 0x0F,
       .received = "\x1b[1m"},
      {.name = "Vt100PlusIgnoresBlink", .terminal_type = TerminalTypeVt100Plus, .before = 0x8F, .after = 0x0F,
       .received = "\x1b[1;37;40m"},
  };
  for (const Case& c : cases) {
    TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = c.terminal_type});
    Out(t)->SetAttribute(Out(t), c.before);
    // Drops the bytes of the first change, which would otherwise head the comparison below.
    TakeReceived(0);

    EXPECT_EQ(Out(t)->SetAttribute(Out(t), c.after), EFI_SUCCESS) << c.name;
    EXPECT_EQ(TakeReceived(0), c.received) << c.name;
    // The next row starts its own terminal at the same index, with its own type and the starting
    // attribute.
    StopTerminal(t);
  }
}

TEST_F(ScreenControlTest, ClearScreenEmptiesTheShadowAndHomesTheCursor) {
  TERMINAL_DEVICE* t = StartWithText({.terminal_type = TerminalTypeVt100Plus});

  EXPECT_EQ(Out(t)->ClearScreen(Out(t)), EFI_SUCCESS);

  // Erasing does not move the far end's cursor, so a separate move to 1;1 has to follow.
  EXPECT_EQ(TakeReceived(0), "\x1b[2J\x1b[1;1H");
  EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);
  // A clear keeps the attribute in force, here the one StartWithText set, and sends no colour
  // sequence for it.
  EXPECT_EQ(ModeOf(t)->Attribute, 0x1E);
  for (int row = 0; row < 25; row++) {
    for (int column = 0; column < 80; column++) {
      // A cleared cell holds 0, not a space. ASSERT stops at the first wrong cell instead of
      // reporting up to 2000 of them.
      ASSERT_EQ(ShadowRowChars(row)[column], 0) << row << "," << column;
      ASSERT_EQ(ShadowRowAttributes(row)[column], NO_SHADOW_ATTRIBUTE) << row << "," << column;
    }
  }
  // Line lengths survive a clear.
  EXPECT_EQ(ShadowLineLengthAt(0), 4);
  EXPECT_EQ(ShadowLineLengthAt(1), 4);
}

// Without pool for a sequence the far end may miss the clear or the cursor, but Mode
// still has the cursor home: the text written next starts there.
TEST_F(ScreenControlTest, ClearScreenHomesTheCursorEvenWithoutPool) {
  TERMINAL_DEVICE* t = StartWithText({.terminal_type = TerminalTypeVt100Plus});
  // Fails the first allocation in one round and the second in the next.
  for (size_t n = 1; n <= 2; n++) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    // Moves the cursor away from home first; otherwise the checks below would pass even if the
    // clear left it alone.
    ASSERT_EQ(Out(t)->SetCursorPosition(Out(t), 5, 3), EFI_SUCCESS);
    platform().FailAllocation(n);
    // The status is not checked, because the test is about where Mode puts the cursor.
    Out(t)->ClearScreen(Out(t));
    // Lifts a failure the clear did not use up, so that it cannot hit the next round.
    platform().ClearAllocationFailures();
    EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
    EXPECT_EQ(ModeOf(t)->CursorRow, 0);
  }
}

// The call takes column then row from 0, the sequence row then column from 1: (5, 2) becomes 3;6.
TEST_F(ScreenControlTest, CursorPositionIsSentCountingFromOne) {
  TERMINAL_DEVICE* t = StartTerminal(0);

  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 5, 2), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "\x1b[3;6H");
  EXPECT_EQ(ModeOf(t)->CursorColumn, 5);
  EXPECT_EQ(ModeOf(t)->CursorRow, 2);

  // The same place again is sent again.
  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 5, 2), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "\x1b[3;6H");

  // The last cell of the 80 by 25 screen is still accepted.
  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 79, 24), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "\x1b[25;80H");
}

TEST_F(ScreenControlTest, CursorPositionOffTheScreenIsRefused) {
  // The wide mode is offered but not set, so the limits are still 80 by 25.
  TERMINAL_DEVICE* t = StartTerminal(0, {.wide_mode = true});
  Out(t)->SetCursorPosition(Out(t), 5, 2);
  TakeReceived(0);

  // The first column and the first row past the edge, a cell that exists only in mode 2, and a
  // value that would pass as -1 if it were narrowed to a signed type before the check.
  for (auto [column, row] : {std::pair<UINTN, UINTN>{80, 0}, {0, 25}, {99, 30}, {UINTN(-1), 0}}) {
    EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), column, row), EFI_UNSUPPORTED) << column << "," << row;
  }
  EXPECT_EQ(TakeReceived(0), "");
  EXPECT_EQ(ModeOf(t)->CursorColumn, 5);
  EXPECT_EQ(ModeOf(t)->CursorRow, 2);
}

TEST_F(ScreenControlTest, QueryModeOffersModeTwoOnlyWithTheWideMode) {
  struct Case {
    bool wide;
    UINTN mode;
    EFI_STATUS status;
    // Zero for a refused mode, matching the zeros the loop starts from.
    UINTN columns, rows;
  };
  // Mode 1 is refused even where mode 2 is offered, so the mode numbers have a gap.
  const Case cases[] = {
      {.wide = false, .mode = 0, .status = EFI_SUCCESS, .columns = 80, .rows = 25},
      {.wide = false, .mode = 1, .status = EFI_UNSUPPORTED, .columns = 0, .rows = 0},
      {.wide = false, .mode = 2, .status = EFI_UNSUPPORTED, .columns = 0, .rows = 0},
      {.wide = true, .mode = 0, .status = EFI_SUCCESS, .columns = 80, .rows = 25},
      {.wide = true, .mode = 1, .status = EFI_UNSUPPORTED, .columns = 0, .rows = 0},
      {.wide = true, .mode = 2, .status = EFI_SUCCESS, .columns = 100, .rows = 31},
      {.wide = true, .mode = 3, .status = EFI_UNSUPPORTED, .columns = 0, .rows = 0},
      {.wide = true, .mode = UINTN(-1), .status = EFI_UNSUPPORTED, .columns = 0, .rows = 0},
  };
  TERMINAL_DEVICE* standard = StartTerminal(0);
  TERMINAL_DEVICE* wide = StartTerminal(1, {.wide_mode = true});
  for (const Case& c : cases) {
    TERMINAL_DEVICE* t = c.wide ? wide : standard;
    // Set to 0 for each row, so a refused query cannot show the size an earlier row read.
    UINTN columns = 0, rows = 0;
    EXPECT_EQ(Out(t)->QueryMode(Out(t), c.mode, &columns, &rows), c.status) << c.wide << " mode " << c.mode;
    EXPECT_EQ(columns, c.columns) << c.wide << " mode " << c.mode;
    EXPECT_EQ(rows, c.rows) << c.wide << " mode " << c.mode;
  }
}

TEST_F(ScreenControlTest, WideModeClearsAndReachesRow30Column99) {
  TERMINAL_DEVICE* t = StartWithText({.terminal_type = TerminalTypeVt100Plus, .wide_mode = true});
  // Marks the last cell of the larger screen by hand, since text in mode 0 cannot reach it. The
  // check after SetMode then shows that the clear covers the new size, not the old one.
  ShadowRowAttributes(30)[99] = 0x1E;

  EXPECT_EQ(Out(t)->SetMode(Out(t), 2), EFI_SUCCESS);

  EXPECT_EQ(TakeReceived(0), "\x1b[2J\x1b[1;1H");
  EXPECT_EQ(ModeOf(t)->Mode, 2);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);
  EXPECT_EQ(ShadowRowAttributes(30)[99], NO_SHADOW_ATTRIBUTE);
  EXPECT_EQ(ShadowRowChars(0)[0], 0);

  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 99, 30), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "\x1b[31;100H");
  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 100, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 0, 31), EFI_UNSUPPORTED);
  EXPECT_EQ(TakeReceived(0), "");
}

TEST_F(ScreenControlTest, UnofferedModesChangeNothing) {
  TERMINAL_DEVICE* standard = StartWithText({});
  // Started after the text was written; the check for 't' below also needs this start to leave the
  // shadow alone.
  TERMINAL_DEVICE* wide = StartTerminal(1, {.wide_mode = true});
  EXPECT_EQ(Out(standard)->SetMode(Out(standard), 2), EFI_UNSUPPORTED);
  EXPECT_EQ(Out(wide)->SetMode(Out(wide), 1), EFI_UNSUPPORTED);
  EXPECT_EQ(Out(wide)->SetMode(Out(wide), 3), EFI_UNSUPPORTED);
  EXPECT_EQ(ModeOf(standard)->Mode, 0);
  EXPECT_EQ(ModeOf(wide)->Mode, 0);
  // Still where "more" ended, so the refused call did not home the cursor.
  EXPECT_EQ(ModeOf(standard)->CursorColumn, 4);
  EXPECT_EQ(ShadowRowChars(0)[0], u't');
  EXPECT_EQ(TakeReceived(0), "");
  EXPECT_EQ(TakeReceived(1), "");
}

TEST_F(ScreenControlTest, ResetClearsAndRestoresTheStartingAttributeInTheSameMode) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100Plus, .wide_mode = true});
  Out(t)->SetMode(Out(t), 2);
  Out(t)->SetAttribute(Out(t), 0x1F);
  Out(t)->OutputString(Out(t), u"x");
  TakeReceived(0);

  EXPECT_EQ(Out(t)->Reset(Out(t), TRUE), EFI_SUCCESS);

  // The clear goes out before the attribute, which returns from 0x1F to 0x0F.
  EXPECT_EQ(TakeReceived(0), "\x1b[2J\x1b[1;1H\x1b[1;37;40m");
  EXPECT_EQ(ModeOf(t)->Mode, 2);
  EXPECT_EQ(ModeOf(t)->Attribute, 0x0F);
  EXPECT_EQ(ShadowRowChars(0)[0], 0);
  EXPECT_EQ(ShadowRowAttributes(30)[99], NO_SHADOW_ATTRIBUTE);

  // With the starting attribute still in force, a reset only clears.
  EXPECT_EQ(Out(t)->Reset(Out(t), FALSE), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "\x1b[2J\x1b[1;1H");
}

// Asking for a visible cursor succeeds because it already is; a refused request to hide it leaves
// CursorVisible TRUE.
TEST_F(ScreenControlTest, CursorCannotBeHidden) {
  TERMINAL_DEVICE* t = StartTerminal(0);
  EXPECT_EQ(Out(t)->EnableCursor(Out(t), TRUE), EFI_SUCCESS);
  EXPECT_EQ(Out(t)->EnableCursor(Out(t), FALSE), EFI_UNSUPPORTED);
  EXPECT_EQ(ModeOf(t)->CursorVisible, TRUE);
  EXPECT_EQ(TakeReceived(0), "");
}

TEST_F(ScreenControlTest, PlainTextOutputSendsNoSequencesButKeepsTheState) {
  TERMINAL_DEVICE* t = StartWithText({.terminal_type = TerminalTypeVt100Plus, .plain_text_output = 1});

  EXPECT_EQ(Out(t)->SetAttribute(Out(t), 0x47), EFI_SUCCESS);
  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 3, 4), EFI_SUCCESS);
  // Checked before the clear, which sets the column back to 0.
  EXPECT_EQ(ModeOf(t)->CursorColumn, 3);
  EXPECT_EQ(Out(t)->ClearScreen(Out(t)), EFI_SUCCESS);

  EXPECT_EQ(TakeReceived(0), "");
  EXPECT_EQ(ModeOf(t)->Attribute, 0x47);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);
  EXPECT_EQ(ShadowRowChars(0)[0], 0);
  // Text still goes out.
  EXPECT_EQ(Out(t)->OutputString(Out(t), u"ok"), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "ok");
}

// The sequences take no pool: with the next allocations bound to fail, each member
// sends its sequence and takes its new state.
TEST_F(ScreenControlTest, SequencesGoOutWithoutPool) {
  TERMINAL_DEVICE* t = StartWithText({.terminal_type = TerminalTypeVt100});
  platform().FailAllocation(1);
  platform().FailAllocation(2);
  // The same count at the end proves that no allocation was tried, so the two failures were never
  // met.
  const uint64_t attempts = platform().AllocationAttempts();

  EXPECT_EQ(Out(t)->SetAttribute(Out(t), 0x07), EFI_SUCCESS);
  EXPECT_EQ(ModeOf(t)->Attribute, 0x07);
  EXPECT_EQ(Out(t)->SetAttribute(Out(t), 0x8F), EFI_SUCCESS);
  EXPECT_EQ(ModeOf(t)->Attribute, 0x8F);
  // Leaving 0x1E for 0x07 sends 0; 0x8F then sends 5 and 1.
  EXPECT_EQ(TakeReceived(0), "\x1b[0m\x1b[5m\x1b[1m");

  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 1, 1), EFI_SUCCESS);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 1);
  EXPECT_EQ(ModeOf(t)->CursorRow, 1);

  EXPECT_EQ(Out(t)->ClearScreen(Out(t)), EFI_SUCCESS);
  EXPECT_EQ(ShadowRowChars(0)[0], 0);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
  EXPECT_EQ(TakeReceived(0), "\x1b[2;2H\x1b[2J\x1b[1;1H");
  EXPECT_EQ(platform().AllocationAttempts(), attempts);
}

// A port that takes nothing: every member reports the error, and the mode and the
// shadow move as they would have, as they do for text, so that the text that follows
// and a repaint land where the caller put them.
TEST_F(ScreenControlTest, PortErrorIsReportedAndTheStateMovesAllTheSame) {
  FakeSerialIo port;
  // Each write is answered with an error and zero bytes taken.
  port.Otherwise({EFI_DEVICE_ERROR, 0});
  TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVt100, .wide_mode = true});

  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 10, 5), EFI_DEVICE_ERROR);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 10);
  EXPECT_EQ(ModeOf(t)->CursorRow, 5);
  EXPECT_EQ(Out(t)->SetAttribute(Out(t), 0x8F), EFI_DEVICE_ERROR);
  EXPECT_EQ(ModeOf(t)->Attribute, 0x8F);
  EXPECT_EQ(Out(t)->OutputString(Out(t), u"x"), EFI_DEVICE_ERROR);
  // The text lands at column 10 of row 5, where the failed move put the cursor.
  EXPECT_EQ(ShadowRowChars(5)[10], u'x');
  EXPECT_EQ(ShadowRowAttributes(5)[10], 0x8F);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 11);

  EXPECT_EQ(Out(t)->ClearScreen(Out(t)), EFI_DEVICE_ERROR);
  EXPECT_EQ(ShadowRowChars(5)[10], 0);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);

  // Moves off home again, so that the return to row 0 can be seen.
  Out(t)->SetCursorPosition(Out(t), 3, 3);
  EXPECT_EQ(Out(t)->Reset(Out(t), FALSE), EFI_DEVICE_ERROR);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);
  EXPECT_EQ(ModeOf(t)->Attribute, 0x0F);

  Out(t)->SetCursorPosition(Out(t), 3, 3);
  EXPECT_EQ(Out(t)->SetMode(Out(t), 2), EFI_DEVICE_ERROR);
  EXPECT_EQ(ModeOf(t)->Mode, 2);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);
}

// A port that fails once and then works again: the sequences that follow go out in
// full and nothing the failed one held is sent later.
TEST_F(ScreenControlTest, PortThatRecoversGetsTheNextSequencesWhole) {
  FakeSerialIo port;
  TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVt100Plus});
  // Scripted after the start, so that start-up output cannot use up the one error.
  port.Script({{EFI_DEVICE_ERROR, 0}});

  EXPECT_EQ(Out(t)->SetCursorPosition(Out(t), 10, 5), EFI_DEVICE_ERROR);
  EXPECT_EQ(Out(t)->OutputString(Out(t), u"ab"), EFI_SUCCESS);
  // The failed move is not sent again, yet the shadow holds the text at the position it asked for.
  EXPECT_EQ(port.WrittenText(), "ab");
  EXPECT_EQ(ShadowRowChars(5)[10], u'a');
  EXPECT_EQ(ShadowRowChars(5)[11], u'b');
}

}  // namespace
