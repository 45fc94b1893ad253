// Text output: what the far end receives, and how the cursor and the shared shadow
// screen follow the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_output.h"
#include "tests/fixture/terminal_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Shadow = SHADOW_SCREEN;

class OutputStringTest : public TerminalTest {
 protected:
  // Puts the cursor of `t` at (column, row) in `mode` without leaving bytes behind.
  void Place(TERMINAL_DEVICE* t, UINTN mode, UINTN column, UINTN row) {
    // The mode has to come first: setting a mode clears the screen and homes the cursor, which
    // would undo a position set earlier. A failed ASSERT here leaves only this helper, so the
    // calling test still runs on.
    ASSERT_EQ(Out(t)->SetMode(Out(t), mode), EFI_SUCCESS);
    ASSERT_EQ(Out(t)->SetCursorPosition(Out(t), column, row), EFI_SUCCESS);
    // Drops the bytes that the two calls sent, so the next TakeReceived holds nothing but the
    // output of the test itself.
    TakeReceived(0);
  }
};

TEST_F(OutputStringTest, TextTakesItsCellsWithTheCurrentAttribute) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100Plus});
  // Set before the text, because a cell records the attribute in force when its character is
  // written.
  ASSERT_EQ(Out(t)->SetAttribute(Out(t), 0x1E), EFI_SUCCESS);
  TakeReceived(0);

  EXPECT_EQ(Out(t)->OutputString(Out(t), u"AB"), EFI_SUCCESS);

  EXPECT_EQ(TakeReceived(0), "AB");
  EXPECT_EQ(ShadowRowChars(0)[0], u'A');
  EXPECT_EQ(ShadowRowChars(0)[1], u'B');
  EXPECT_EQ(ShadowRowAttributes(0)[0], 0x1E);
  EXPECT_EQ(ShadowRowAttributes(0)[1], 0x1E);
  // A cell without text holds 0, not a space, so the shadow can tell untouched cells from written
  // blanks.
  EXPECT_EQ(ShadowRowChars(0)[2], 0);
  EXPECT_EQ(ShadowLineLengthAt(0), 2);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 2);
  EXPECT_EQ(ModeOf(t)->CursorRow, 0);
}

// The text is written with the cursor at (column, row) of the given mode; the remaining fields say
// what that must leave behind.
struct CursorCase {
  const char* name;
  UINTN mode;
  UINTN column, row;
  std::u16string text;
  INT32 end_column, end_row;
  INT32 length_row, length;  // a line length the text leaves (row -1: none checked)
  // True means exactly one scroll. The marker starts on row 1, so a second scroll would push it
  // off the top and the check on row 0 would fail.
  bool scrolls;
};

class CursorMovementTest : public OutputStringTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMovementTest, FollowsTheTerminal) {
  const CursorCase& c = GetParam();
  // Wide mode is switched on for all the cases because some of them select mode 2, the screen of
  // 100 columns and 31 rows.
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100, .wide_mode = true});
  // Has to run before the marker is planted, since setting the mode clears the shadow cells.
  Place(t, c.mode, c.column, c.row);
  // A marker on row 1 shows whether the shadow scrolled up.
  ShadowRowChars(1)[0] = u'M';
  // The marker was stored straight into the shadow, past the output code that keeps line lengths,
  // so its row gets the matching length of 1 by hand.
  SetShadowLineLength(1, 1);

  EXPECT_EQ(Out(t)->OutputString(Out(t), c.text.c_str()), EFI_SUCCESS);

  EXPECT_EQ(ModeOf(t)->CursorColumn, c.end_column);
  EXPECT_EQ(ModeOf(t)->CursorRow, c.end_row);
  if (c.length_row >= 0) {
    EXPECT_EQ(ShadowLineLengthAt(c.length_row), c.length);
  }
  EXPECT_EQ(ShadowRowChars(0)[0] == u'M', c.scrolls);
  // Nothing is sent for a wrap or a scroll: the far end gets the text as it is.
  EXPECT_EQ(TakeReceived(0), std::string(c.text.begin(), c.text.end()));
}

// A carriage return records the column it leaves as the line length, and a scroll takes that
// length up with the row: CR LF from column 12 of row 24 leaves 12 on row 23. A character in the
// last column gives the full length before the cursor wraps. DEL at column 4 takes that cell,
// making the length 5, and ends at column 3. ESC [ 2 J is not interpreted: its four characters
// take four cells. Backspace at column 0 goes to the last column of the row above, or of row 0
// itself at the top.
INSTANTIATE_TEST_SUITE_P(
    Rules, CursorMovementTest,
    ::testing::Values(
        CursorCase{.name = "LineFeedKeepsTheColumn", .mode = 0, .column = 5, .row = 3, .text = u"\n", .end_column = 5,
                   .end_row = 4, .length_row = -1, .length = 0, .scrolls = false},
        CursorCase{.name = "CarriageReturnEndsTheLine", .mode = 0, .column = 7, .row = 3, .text = u"\r",
                   .end_column = 0, .end_row = 3, .length_row = 3, .length = 7, .scrolls = false},
        CursorCase{.name = "CrLfOnTheBottomRowScrolls", .mode = 0, .column = 12, .row = 24, .text = u"\r\n",
                   .end_column = 0, .end_row = 24, .length_row = 23, .length = 12, .scrolls = true},
        CursorCase{.name = "EightiethCharacterWraps", .mode = 0, .column = 79, .row = 3, .text = u"x", .end_column = 0,
                   .end_row = 4, .length_row = 3, .length = 80, .scrolls = false},
        CursorCase{.name = "WrapOnTheBottomRowScrolls", .mode = 0, .column = 79, .row = 24, .text = u"x",
                   .end_column = 0, .end_row = 24, .length_row = 23, .length = 80, .scrolls = true},
        // Only a character that takes the bottom-right cell wraps before the CR LF.
        CursorCase{.name = "BackspaceInTheBottomRightCellThenCrLfScrollsOnce", .mode = 0, .column = 79, .row = 24,
                   .text = u"\b\r\n", .end_column = 0, .end_row = 24, .length_row = 23, .length = 78,
                   .scrolls = true},
        CursorCase{.name = "BackspaceAtTheLeftEdgeGoesUp", .mode = 0, .column = 0, .row = 5, .text = u"\b",
                   .end_column = 79, .end_row = 4, .length_row = -1, .length = 0, .scrolls = false},
        CursorCase{.name = "BackspaceAtTheTopLeftStaysOnRowZero", .mode = 0, .column = 0, .row = 0, .text = u"\b",
                   .end_column = 79, .end_row = 0, .length_row = -1, .length = 0, .scrolls = false},
        CursorCase{.name = "DeleteIsRecordedThenMovesBack", .mode = 0, .column = 4, .row = 2, .text = u"\x7f",
                   .end_column = 3, .end_row = 2, .length_row = 2, .length = 5, .scrolls = false},
        CursorCase{.name = "ControlSequenceIsTextToo", .mode = 0, .column = 0, .row = 2, .text = u"\x1b[2J",
                   .end_column = 4, .end_row = 2, .length_row = 2, .length = 4, .scrolls = false},
        CursorCase{.name = "WideModeWrapsAtColumn100", .mode = 2, .column = 99, .row = 3, .text = u"x", .end_column = 0,
                   .end_row = 4, .length_row = 3, .length = 100, .scrolls = false},
        CursorCase{.name = "WideModeScrollsAtRow30", .mode = 2, .column = 99, .row = 30, .text = u"x", .end_column = 0,
                   .end_row = 30, .length_row = 29, .length = 100, .scrolls = true},
        CursorCase{.name = "WideModeLineFeedOnRow24DoesNotScroll", .mode = 2, .column = 0, .row = 24, .text = u"\n",
                   .end_column = 0, .end_row = 25, .length_row = -1, .length = 0, .scrolls = false},
        CursorCase{.name = "WideModeBackspace", .mode = 2, .column = 0, .row = 5, .text = u"\b", .end_column = 99,
                   .end_row = 4, .length_row = -1, .length = 0, .scrolls = false}), RowName());

TEST_F(OutputStringTest, ScrollMovesEachRowUpWithItsAttributesAndLength) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100Plus});
  // Row 23 leaves room for one line feed without a scroll, so the first text stays there and the
  // second lands on row 24. Different attributes on the two rows would expose a scroll that moved
  // characters without them.
  Place(t, 0, 0, 23);
  Out(t)->SetAttribute(Out(t), 0x1F);
  Out(t)->OutputString(Out(t), u"long row twenty-three\r\n");
  Out(t)->SetAttribute(Out(t), 0x2E);
  Out(t)->OutputString(Out(t), u"short");
  TakeReceived(0);

  // The scroll under test. The cursor is on row 24 at column 5, and a line feed alone keeps that
  // column.
  Out(t)->OutputString(Out(t), u"\n");

  // Row 23 now is row 24, whole, as the terminal moves it: its text and attributes,
  // and behind the text spaces over the attributes row 24 had there (none recorded).
  EXPECT_EQ(std::u16string(ShadowRowChars(23), 5), u"short");
  EXPECT_EQ(ShadowRowAttributes(23)[0], 0x2E);
  EXPECT_EQ(ShadowRowChars(23)[5], u' ');
  EXPECT_EQ(ShadowRowAttributes(23)[5], NO_SHADOW_ATTRIBUTE);
  EXPECT_EQ(ShadowRowChars(23)[79], u' ');
  EXPECT_EQ(ShadowLineLengthAt(23), 5);
  // Row 22 took row 23's text.
  EXPECT_EQ(std::u16string(ShadowRowChars(22), 21), u"long row twenty-three");
  // The 21 characters before the carriage return; the length moved up together with the text.
  EXPECT_EQ(ShadowLineLengthAt(22), 21);
  // The bottom row is blank, keeping its attributes and its length.
  for (int column = 0; column < 80; column++) EXPECT_EQ(ShadowRowChars(24)[column], u' ');
  // Row 24 is blanked in its characters alone, so the attribute of "short" is still there although
  // the text now stands on row 23.
  EXPECT_EQ(ShadowRowAttributes(24)[0], 0x2E);
  EXPECT_EQ(ShadowLineLengthAt(24), 5);
  // Cells right of the 80-column screen move with their row: never written here.
  EXPECT_EQ(ShadowRowChars(23)[80], 0);
}

TEST_F(OutputStringTest, RowsKeepTheirHundredCellStrideAcrossModes) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100, .wide_mode = true});
  Place(t, 2, 0, 1);
  std::u16string row(100, u'w');
  // Column 95 exists only in the 100-column mode, so this character shows whether work done in the
  // 80-column mode reaches past its own width.
  row[95] = u'Z';
  Out(t)->OutputString(Out(t), row.c_str());  // fills row 1 and wraps: length 100
  ASSERT_EQ(ShadowLineLengthAt(1), 100);

  // The 80-column clear leaves columns 80..99 and every line length alone.
  Place(t, 0, 5, 1);
  // The mode change inside Place cleared this cell to 0.
  EXPECT_EQ(ShadowRowChars(1)[0], 0);
  EXPECT_EQ(ShadowRowChars(1)[95], u'Z');
  Out(t)->OutputString(Out(t), u"n");
  EXPECT_EQ(ShadowRowChars(1)[5], u'n');
  // The length follows the latest character written, not the longest the row has been: 'n' in
  // column 5 makes it 6, down from 100.
  EXPECT_EQ(ShadowLineLengthAt(1), 6);

  // A line length of 100 moves up whole, even in the 80-column mode.
  SetShadowLineLength(1, 100);
  // A line feed on the bottom row scrolls the screen, which takes row 1 with its 'n' and 'Z' to
  // row 0.
  Out(t)->SetCursorPosition(Out(t), 0, 24);
  Out(t)->OutputString(Out(t), u"\n");
  EXPECT_EQ(ShadowRowChars(0)[5], u'n');
  // Would be missing if the scroll copied 80 cells per row instead of the recorded length.
  EXPECT_EQ(ShadowRowChars(0)[95], u'Z');
  EXPECT_EQ(ShadowLineLengthAt(0), 100);
}

TEST_F(OutputStringTest, EmptyStringSendsAndChangesNothing) {
  TERMINAL_DEVICE* t = StartTerminal(0);
  // A copy of the whole shadow, so the comparison below notices a change in any cell, attribute or
  // line length, not just on the cursor's row.
  const Shadow before = ShadowScreen;
  const size_t blocks = platform().LiveBlocks();

  EXPECT_EQ(Out(t)->OutputString(Out(t), u""), EFI_SUCCESS);

  EXPECT_EQ(TakeReceived(0), "");
  EXPECT_EQ(std::memcmp(&before, &ShadowScreen, sizeof(Shadow)), 0);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 0);
  // The count of live pool blocks is the same as before, so the call left no allocation behind.
  EXPECT_EQ(platform().LiveBlocks(), blocks);
}

TEST_F(OutputStringTest, UntrackedTextLeavesCursorAndShadowAlone) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100});
  // The bottom-right cell is where tracking would show most: the first character alone would take
  // the cell, wrap and scroll the shadow.
  Place(t, 0, 79, 24);
  const Shadow before = ShadowScreen;

  // The last argument turns tracking off. The string holds each kind of character that moves a
  // tracked cursor: plain text, CR, LF, backspace and a box character.
  EXPECT_EQ(TerminalWriteString(Out(t), u"ab\r\n\b\x2500", FALSE), EFI_SUCCESS);

  // Translation does not depend on tracking: U+2500 still reaches a VT100 as '-'.
  EXPECT_EQ(TakeReceived(0), "ab\r\n\b-");
  EXPECT_EQ(std::memcmp(&before, &ShadowScreen, sizeof(Shadow)), 0);
  EXPECT_EQ(ModeOf(t)->CursorColumn, 79);
  EXPECT_EQ(ModeOf(t)->CursorRow, 24);
}

// Holds full terminal settings rather than a type alone, because some cases also turn on plain
// text output.
struct FarEndCase {
  const char* name;
  TerminalSettings settings;
  std::u16string text;
  std::string received;
  EFI_STATUS status;
};

class FarEndTest : public TerminalTest, public ::testing::WithParamInterface<FarEndCase> {};

// Every character of the box-glyph table, in table order, and what a terminal
// without Unicode receives for each.
const std::u16string kAllGlyphs =
    u"\x2500\x2502\x250C\x2510\x2514\x2518\x251C\x2524\x252C\x2534"
    u"\x253C\x2550\x2551\x2552\x2553\x2554\x2555\x2556\x2557\x2558"
    u"\x2559\x255A\x255B\x255C\x255D\x255E\x255F\x2560\x2561\x2562"
    u"\x2563\x2564\x2565\x2566\x2567\x2568\x2569\x256A\x256B\x256C"
    u"\x2588\x2591\x25B2\x25BA\x25BC\x25C4\x2191\x2193\x2190\x2192";
// A raw string, so a backslash stands for itself. It needs one character per glyph in the order of
// kAllGlyphs, 50 in all; the fourth, '\', belongs to U+2510.
const std::string kAllGlyphsAscii = R"(-|/\\/||+++-|///\\\\\\///||||||+++++++++*+^>v<^v<>)";
// Split ten bytes to a line like kAllGlyphs, so a glyph and its byte stand in the same place: the
// third of the first line is U+250C and 0xDA.
const std::string kAllGlyphsPcAnsi =
    "\xC4\xB3\xDA\xBF\xC0\xD9\xC3\xB4\xC2\xC1"
    "\xC5\xCD\xBA\xD5\xD6\xC9\xB8\xB7\xBB\xD4"
    "\xD3\xC8\xBE\xBD\xBC\xC6\xC7\xCC\xB5\xB6"
    "\xB9\xD1\xD2\xCB\xCF\xD0\xCA\xD8\xD7\xCE"
    "\xDB\xB0\x1E\x10\x1F\x11\x18\x19\x3C\x3E";

TEST_P(FarEndTest, ReceivesTheTextForItsType) {
  const FarEndCase& c = GetParam();
  TERMINAL_DEVICE* t = StartTerminal(0, c.settings);
  // EFI_WARN_UNKNOWN_GLYPH is a warning, not an error: the text has still gone out in full, as the
  // next check confirms.
  EXPECT_EQ(Out(t)->OutputString(Out(t), c.text.c_str()), c.status);
  EXPECT_EQ(TakeReceived(0), c.received);
}

// An unknown character does not stop the output: in "caf\x00e9!" a '.' takes its place, the '!'
// still follows, and the warning comes back at the end. Under plain text output the replacement is
// a space, but the warning stays. Type 9 gets the VT100 bytes, '/' for U+2554 and '.' for U+00E9.
INSTANTIATE_TEST_SUITE_P(
    ByType, FarEndTest,
    ::testing::Values(
        FarEndCase{.name = "BoxOnVt100", .settings = {.terminal_type = TerminalTypeVt100}, .text = u"\x2500",
                   .received = "\x2D", .status = EFI_SUCCESS},
        FarEndCase{.name = "BoxOnVt100Plus", .settings = {.terminal_type = TerminalTypeVt100Plus}, .text = u"\x2500",
                   .received = "\x2D", .status = EFI_SUCCESS},
        FarEndCase{.name = "BoxOnPcAnsi", .settings = {.terminal_type = TerminalTypePcAnsi}, .text = u"\x2500",
                   .received = "\xC4", .status = EFI_SUCCESS},
        FarEndCase{.name = "BoxOnVtUtf8", .settings = {.terminal_type = TerminalTypeVtUtf8}, .text = u"\x2500",
                   .received = "\xE2\x94\x80", .status = EFI_SUCCESS},
        FarEndCase{.name = "PlainBoxOnVt100",
                   .settings = {.terminal_type = TerminalTypeVt100, .plain_text_output = 1}, .text = u"\x2500",
                   .received = " ", .status = EFI_SUCCESS},
        FarEndCase{.name = "PlainBoxOnVt100Plus",
                   .settings = {.terminal_type = TerminalTypeVt100Plus, .plain_text_output = 1}, .text = u"\x2500",
                   .received = " ", .status = EFI_SUCCESS},
        FarEndCase{.name = "PlainBoxOnPcAnsi",
                   .settings = {.terminal_type = TerminalTypePcAnsi, .plain_text_output = 1}, .text = u"\x2500",
                   .received = " ", .status = EFI_SUCCESS},
        FarEndCase{.name = "PlainBoxOnVtUtf8",
                   .settings = {.terminal_type = TerminalTypeVtUtf8, .plain_text_output = 1}, .text = u"\x2500",
                   .received = " ", .status = EFI_SUCCESS},
        FarEndCase{.name = "UnknownGlyphOnVt100", .settings = {.terminal_type = TerminalTypeVt100},
                   .text = u"caf\x00e9!", .received = "caf.!", .status = EFI_WARN_UNKNOWN_GLYPH},
        FarEndCase{.name = "PlainUnknownGlyphStillWarns",
                   .settings = {.terminal_type = TerminalTypeVt100, .plain_text_output = 1}, .text = u"\x00e9",
                   .received = " ", .status = EFI_WARN_UNKNOWN_GLYPH},
        FarEndCase{.name = "MixedOnVtUtf8", .settings = {.terminal_type = TerminalTypeVtUtf8},
                   .text = u"a\x00e9\x2502z", .received = "a\xC3\xA9\xE2\x94\x82z", .status = EFI_SUCCESS},
        FarEndCase{.name = "UnknownTypeIsDrivenAsVt100", .settings = {.terminal_type = 9}, .text = u"\x2554\x00e9",
                   .received = "/.", .status = EFI_WARN_UNKNOWN_GLYPH},
        FarEndCase{.name = "WholeGlyphTableOnVt100", .settings = {.terminal_type = TerminalTypeVt100},
                   .text = kAllGlyphs, .received = kAllGlyphsAscii, .status = EFI_SUCCESS},
        FarEndCase{.name = "WholeGlyphTableOnVt100Plus", .settings = {.terminal_type = TerminalTypeVt100Plus},
                   .text = kAllGlyphs, .received = kAllGlyphsAscii, .status = EFI_SUCCESS},
        FarEndCase{.name = "WholeGlyphTableOnPcAnsi", .settings = {.terminal_type = TerminalTypePcAnsi},
                   .text = kAllGlyphs, .received = kAllGlyphsPcAnsi, .status = EFI_SUCCESS}), RowName());

TEST_F(OutputStringTest, BoxCharactersLeaveAVtUtf8TerminalInOneTransfer) {
  FakeSerialIo port;
  TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVtUtf8});

  EXPECT_EQ(Out(t)->OutputString(Out(t), u"\x2500\x2500\x2500\x2500"), EFI_SUCCESS);

  // One write of 12 bytes, four characters of three bytes. Sending character by character would
  // show up as four entries of 3.
  EXPECT_EQ(port.Offered(), std::vector<size_t>{12});
  EXPECT_EQ(port.WrittenText(), "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80");
}

// Output takes no pool: with the next allocation bound to fail, text still goes out
// and is recorded, long text (more than one stack buffer's worth) too.
TEST_F(OutputStringTest, WithoutPoolTextStillGoesOut) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVtUtf8});
  // Armed after the terminal has started, so only the output calls below can run into the failure.
  platform().FailAllocation(1);
  const uint64_t attempts = platform().AllocationAttempts();
  const std::u16string boxes(200, u'\x2500');
  std::u16string letters;
  // Runs through the alphabet again and again, so a lost, repeated or misplaced stretch changes
  // the letters found at a given cell.
  for (int i = 0; i < 300; i++) letters += static_cast<char16_t>(u'a' + i % 26);

  EXPECT_EQ(Out(t)->OutputString(Out(t), u"kept\r\n"), EFI_SUCCESS);
  EXPECT_EQ(Out(t)->OutputString(Out(t), boxes.c_str()), EFI_SUCCESS);
  EXPECT_EQ(Out(t)->OutputString(Out(t), letters.c_str()), EFI_SUCCESS);

  // Where it all lands: "kept" on row 0, then 200 boxes over rows 1 and 2 and columns 0 to 39 of
  // row 3. The first 40 letters fill the rest of row 3, the next 240 fill rows 4 to 6, and the
  // last 20, from index 280, go on row 7, which leaves the cursor at column 20.
  std::string utf8_boxes;
  for (int i = 0; i < 200; i++) utf8_boxes += "\xE2\x94\x80";
  EXPECT_EQ(TakeReceived(0), "kept\r\n" + utf8_boxes + std::string(letters.begin(), letters.end()));
  // Stronger than the text having gone out: code that tried the pool and then fell back on the
  // stack would raise this count.
  EXPECT_EQ(platform().AllocationAttempts(), attempts);
  EXPECT_EQ(std::u16string(ShadowRowChars(0), 4), u"kept");
  EXPECT_EQ(ShadowRowChars(3)[39], u'\x2500');
  EXPECT_EQ(std::u16string(ShadowRowChars(3) + 40, 40), letters.substr(0, 40));
  EXPECT_EQ(std::u16string(ShadowRowChars(7), 20), letters.substr(280, 20));
  EXPECT_EQ(ModeOf(t)->CursorColumn, 20);
  EXPECT_EQ(ModeOf(t)->CursorRow, 7);
}

TEST_F(OutputStringTest, PortErrorIsReportedButTheScreenStillMoves) {
  FakeSerialIo port;
  // The port takes two bytes of the first write and fails the second, so the error arrives with
  // the string partly sent.
  port.Script({{EFI_SUCCESS, 2}, {EFI_DEVICE_ERROR, 0}});
  TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVt100});

  EXPECT_EQ(Out(t)->OutputString(Out(t), u"hello"), EFI_DEVICE_ERROR);

  EXPECT_EQ(port.WrittenText(), "he");
  // The short first write leads to a second one for the rest, and after the error there is no
  // further try.
  EXPECT_EQ(port.WriteCalls(), 2u);
  // The shadow keeps what firmware meant to show, so a repaint can still draw it.
  EXPECT_EQ(std::u16string(ShadowRowChars(0), 5), u"hello");
  // The cursor has moved past all five characters, in step with the shadow and not with the two
  // bytes that left.
  EXPECT_EQ(ModeOf(t)->CursorColumn, 5);
}

TEST_F(OutputStringTest, TransmitterThatNeverEmptiesFailsTheOutput) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100});
  // Uses the emulated UART instead of a scripted port, so the error has to come from the wait for
  // the transmitter, which must give up rather than hang.
  machine().Port(0).Uart().SetTransmitterStuck(true);

  EXPECT_EQ(Out(t)->OutputString(Out(t), u"stuck"), EFI_DEVICE_ERROR);

  // The cursor moves past the whole text here too, although the output failed.
  EXPECT_EQ(ModeOf(t)->CursorColumn, 5);
  machine().Port(0).Uart().SetTransmitterStuck(false);
}

// Passed to the notification as its context. The starting values, EFI_NOT_STARTED and -1, are ones
// a completed run does not leave, so they show whether it ran at all.
struct InterruptingOutput {
  TERMINAL_DEVICE* terminal;
  EFI_STATUS status = EFI_NOT_STARTED;
  INT32 column_seen = -1;
};

VOID EFIAPI OutputFromNotification(EFI_EVENT, VOID* context) {
  auto* c = static_cast<InterruptingOutput*>(context);
  // Read before the '!' is written, since that output moves the cursor itself.
  c->column_seen = c->terminal->SimpleTextOutputMode.CursorColumn;
  c->status = c->terminal->SimpleTextOutput.OutputString(&c->terminal->SimpleTextOutput, u"!");
}

// A notification at the terminal's polling level (a Ctrl-R repaint, say) that comes
// due while text is going out waits until the text is out.
TEST_F(OutputStringTest, NotificationDueDuringOutputRunsAfterIt) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100});
  // Lives on the stack of the test while the event holds its address, so the event has to be
  // closed before the test returns.
  InterruptingOutput context{t};
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OutputFromNotification, &context,
                              &timer),
            EFI_SUCCESS);
  // 0.5 ms: well inside the 3.5 ms that 40 characters take at 115200 baud.
  ASSERT_EQ(bs()->SetTimer(timer, TimerRelative, 5000), EFI_SUCCESS);
  const std::u16string text = u"0123456789012345678901234567890123456789";

  EXPECT_EQ(Out(t)->OutputString(Out(t), text.c_str()), EFI_SUCCESS);

  // Also proves that the notification ran, because the status started out as EFI_NOT_STARTED.
  EXPECT_EQ(context.status, EFI_SUCCESS);
  // All 40 characters were already tracked when the notification ran; a smaller number would mean
  // it cut into the output.
  EXPECT_EQ(context.column_seen, 40);
  EXPECT_EQ(TakeReceived(0), std::string(text.begin(), text.end()) + "!");
  // The output raises the task priority to hold the notification back, and must restore the
  // caller's level on return.
  EXPECT_EQ(platform().CurrentTpl(), TPL_APPLICATION);
  bs()->CloseEvent(timer);
}

}  // namespace
