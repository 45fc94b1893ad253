// The repaint of every listed terminal from the one shadow screen they share, each
// in its own mode, as the far end's screen shows it afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/output/char_translation.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_table.h"
#include "platform/rendered_screen.h"
#include "tests/fixture/row_name.h"
#include "tests/fixture/terminal_fixture.h"

namespace {

constexpr int kNeverDrawn = -1;

// The far end's screen: follows cursor placement, clearing and colour sequences and
// puts every other byte at the cursor.
class RemoteScreen {
 public:
  RemoteScreen(int columns, int rows, std::string sgr)
      : columns_(columns), rows_(rows), sgr_(std::move(sgr)) {
    Clear();
  }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
      if (bytes[i] != '\x1b') {
        Put(static_cast<uint8_t>(bytes[i]));
        continue;
      }
      const size_t end = bytes.find_first_of("HJm", i);
      ASSERT_NE(end, std::string::npos) << "unterminated sequence at " << i;
      Sequence(bytes.substr(i, end + 1 - i));
      i = end;
    }
  }

  int Cell(int row, int column) const { return cells_[row][column]; }
  const std::string& SgrOf(int row, int column) const { return sgrs_[row][column]; }
  int Clears() const { return clears_; }
  int Column() const { return column_; }
  int Row() const { return row_; }
  const std::string& LastSequence() const { return last_sequence_; }

 private:
  void Clear() {
    cells_.assign(rows_, std::vector<int>(columns_, kNeverDrawn));
    sgrs_.assign(rows_, std::vector<std::string>(columns_));
  }

  void Put(uint8_t byte) {
    ASSERT_LT(row_, rows_);
    ASSERT_LT(column_, columns_);
    cells_[row_][column_] = byte;
    sgrs_[row_][column_] = sgr_;
    column_++;
  }

  void Sequence(const std::string& s) {
    last_sequence_ = s;
    switch (s.back()) {
      case 'H':
        ASSERT_EQ(std::sscanf(s.c_str(), "\x1b[%d;%dH", &row_, &column_), 2) << s;
        row_--;
        column_--;
        break;
      case 'J':
        ASSERT_EQ(s, "\x1b[2J");
        Clear();
        clears_++;
        break;
      default:
        sgr_ = s;
        break;
    }
  }

  int columns_, rows_;
  std::vector<std::vector<int>> cells_;
  std::vector<std::vector<std::string>> sgrs_;
  std::string sgr_;
  int row_ = 0, column_ = 0, clears_ = 0;
  std::string last_sequence_;
};

// The colour sequence a VT100+ or PC-ANSI terminal is sent for an attribute.
std::string SgrFor(uint8_t attribute) {
  static const int fg[] = {30, 34, 32, 36, 31, 35, 33, 37};
  static const int bg[] = {40, 44, 42, 46, 41, 45, 43, 47};
  return "\x1b[" + std::to_string((attribute >> 3) & 1) + ";" + std::to_string(fg[attribute & 7]) + ";" +
         std::to_string(bg[(attribute >> 4) & 7]) + "m";
}

// Every cell the shadow holds is on the far end's screen in its attribute, except the
// bottom-right one, which is never drawn.
void ExpectScreenMatchesShadow(const RemoteScreen& screen, UINT32 type, int columns, int rows) {
  int drawn = 0;
  for (int row = 0; row < rows; row++) {
    for (int column = 0; column < columns; column++) {
      const CHAR16 ch = ShadowRowChars(row)[column];
      const bool bottom_right = row == rows - 1 && column == columns - 1;
      if (ch == 0 || bottom_right) {
        ASSERT_EQ(screen.Cell(row, column), kNeverDrawn) << row << "," << column;
        continue;
      }
      ASSERT_EQ(screen.Cell(row, column), TranslateChar(type, 0, ch).Bytes[0]) << row << "," << column;
      const uint8_t attribute = ShadowRowAttributes(row)[column];
      if (attribute != NO_SHADOW_ATTRIBUTE) {
        ASSERT_EQ(screen.SgrOf(row, column), SgrFor(attribute)) << row << "," << column;
      }
      drawn++;
    }
  }
  EXPECT_GT(drawn, 0);
}

class RepaintTest : public TerminalTest {};

TEST_F(RepaintTest, RedrawsEveryListedTerminalInItsOwnMode) {
  TERMINAL_DEVICE* standard = StartTerminal(0, {.terminal_type = TerminalTypeVt100Plus});
  TERMINAL_DEVICE* wide = StartTerminal(1, {.terminal_type = TerminalTypePcAnsi, .wide_mode = true});
  FakeSerialIo unlisted_port;
  StartTerminalOn(unlisted_port.Io(), {}, /*in_table=*/false);

  // The wide terminal writes the shared shadow: a box, text right of column 80, text
  // on its bottom row and characters in both bottom-right cells.
  ASSERT_EQ(Out(wide)->SetMode(Out(wide), 2), EFI_SUCCESS);
  Out(wide)->SetAttribute(Out(wide), 0x1F);
  Out(wide)->OutputString(Out(wide), u"\x2554\x2550\x2557 menu\r\n\x255a\x2550\x255d");
  Out(wide)->SetCursorPosition(Out(wide), 85, 3);
  Out(wide)->SetAttribute(Out(wide), 0x4E);
  Out(wide)->OutputString(Out(wide), u"far right");
  Out(wide)->SetCursorPosition(Out(wide), 79, 24);
  Out(wide)->OutputString(Out(wide), u"Q");
  Out(wide)->SetAttribute(Out(wide), 0x07);
  Out(wide)->SetCursorPosition(Out(wide), 40, 30);
  Out(wide)->OutputString(Out(wide), u"bottom");
  // Text cannot end in the bottom-right cell without scrolling; put it there directly.
  ShadowRowChars(30)[99] = u'\x2588';
  ShadowRowAttributes(30)[99] = 0x07;
  Out(wide)->SetCursorPosition(Out(wide), 20, 7);
  Out(standard)->SetCursorPosition(Out(standard), 10, 5);
  TakeReceived(0);
  TakeReceived(1);
  RemoteScreen far_standard(80, 25, SgrFor(static_cast<uint8_t>(ModeOf(standard)->Attribute)));
  RemoteScreen far_wide(100, 31, SgrFor(static_cast<uint8_t>(ModeOf(wide)->Attribute)));

  RepaintAllTerminals();

  const std::string standard_bytes = TakeReceived(0);
  const std::string wide_bytes = TakeReceived(1);
  EXPECT_EQ(standard_bytes.rfind("\x1b[2J", 0), 0u);
  EXPECT_EQ(wide_bytes.rfind("\x1b[2J", 0), 0u);
  far_standard.Feed(standard_bytes);
  far_wide.Feed(wide_bytes);
  EXPECT_EQ(far_standard.Clears(), 1);
  ExpectScreenMatchesShadow(far_standard, TerminalTypeVt100Plus, 80, 25);
  ExpectScreenMatchesShadow(far_wide, TerminalTypePcAnsi, 100, 31);
  EXPECT_EQ(far_standard.Cell(0, 0), '/');   // VT100+ stand-by glyph of U+2554
  EXPECT_EQ(far_wide.Cell(0, 0), 0xC9);      // PC-ANSI byte of U+2554
  EXPECT_EQ(far_wide.Cell(3, 85), 'f');      // beyond the 80-column screen
  EXPECT_EQ(far_wide.Cell(24, 79), 'Q');     // drawn on the wide screen ...
  EXPECT_EQ(far_standard.Cell(24, 79), kNeverDrawn);  // ... not on the standard one

  // Each cursor ends where it was, on the far end and in the mode structure.
  EXPECT_EQ(far_standard.LastSequence(), "\x1b[6;11H");
  EXPECT_EQ(far_wide.LastSequence(), "\x1b[8;21H");
  EXPECT_EQ(ModeOf(standard)->CursorColumn, 10);
  EXPECT_EQ(ModeOf(standard)->CursorRow, 5);
  EXPECT_EQ(ModeOf(wide)->CursorColumn, 20);
  EXPECT_EQ(ModeOf(wide)->CursorRow, 7);
  // Each attribute is back at what the terminal had before: the colours of the
  // last cell painted do not leak into the text written next.
  EXPECT_EQ(ModeOf(standard)->Attribute, 0x0F);
  EXPECT_EQ(ModeOf(wide)->Attribute, 0x07);
  EXPECT_NE(standard_bytes.rfind("\x1b[1;37;40m\x1b[6;11H"), std::string::npos)
      << "the standard terminal's colours are sent again before its cursor";
  // A terminal missing from TerminalTable is not repainted.
  EXPECT_EQ(unlisted_port.WriteCalls(), 0u);
}

TEST_F(RepaintTest, PaintsTheTerminalsInSlotOrderSkippingEmptySlots) {
  // Both terminals share one port, so the order of their bytes is the order of the
  // repaint: the PC-ANSI terminal in slot 1 before the VT100 in slot 3.
  FakeSerialIo port;
  TERMINAL_DEVICE* vt100 = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVt100}, /*in_table=*/false);
  TERMINAL_DEVICE* pc_ansi =
      StartTerminalOn(port.Io(), {.terminal_type = TerminalTypePcAnsi}, /*in_table=*/false);
  TerminalTable[3] = vt100;
  TerminalTable[1] = pc_ansi;
  Out(vt100)->OutputString(Out(vt100), u"\x2500");
  const size_t before = port.Written().size();

  RepaintAllTerminals();

  const std::string bytes = port.WrittenText().substr(before);
  const size_t first_clear = bytes.find("\x1b[2J");
  const size_t pc_ansi_glyph = bytes.find('\xC4');
  const size_t second_clear = bytes.find("\x1b[2J", first_clear + 1);
  const size_t vt100_glyph = bytes.find('-');
  EXPECT_EQ(first_clear, 0u);
  ASSERT_NE(pc_ansi_glyph, std::string::npos);
  ASSERT_NE(second_clear, std::string::npos);
  ASSERT_NE(vt100_glyph, std::string::npos);
  EXPECT_LT(pc_ansi_glyph, second_clear);
  EXPECT_LT(second_clear, vt100_glyph);
  EXPECT_EQ(bytes.find("\x1b[2J", second_clear + 1), std::string::npos);
}

TEST_F(RepaintTest, PlainTextTerminalGetsOnlyTheCharacters) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100, .plain_text_output = 1});
  Out(t)->OutputString(Out(t), u"ab\r\n\x2500");
  TakeReceived(0);

  RepaintAllTerminals();

  EXPECT_EQ(TakeReceived(0), "ab ");
  EXPECT_EQ(ModeOf(t)->CursorColumn, 1);
  EXPECT_EQ(ModeOf(t)->CursorRow, 1);
}

// ---- What a real terminal shows after the repaint ----

// The repaint in its plainest form, cell by cell through the terminal's own
// members: every cell placed, its attribute set where recorded, its character
// drawn alone. The repaint must leave the far end's screen exactly as this does.
void PaintCellByCell(TERMINAL_DEVICE* t) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = &t->SimpleTextOutput;
  EFI_SIMPLE_TEXT_OUTPUT_MODE* mode = out->Mode;
  const INT32 column = mode->CursorColumn, row = mode->CursorRow, attribute = mode->Attribute;
  const int columns = mode->Mode == 2 ? 100 : 80, rows = mode->Mode == 2 ? 31 : 25;
  const CHAR16 clear[] = {0x1B, u'[', u'2', u'J', 0};
  TerminalWriteString(out, clear, FALSE);
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      out->SetCursorPosition(out, c, r);
      if (ShadowRowAttributes(r)[c] != NO_SHADOW_ATTRIBUTE) {
        out->SetAttribute(out, ShadowRowAttributes(r)[c]);
      }
      if (r == rows - 1 && c == columns - 1) continue;
      const CHAR16 text[] = {ShadowRowChars(r)[c], 0};
      TerminalWriteString(out, text, FALSE);
    }
  }
  out->SetAttribute(out, static_cast<UINTN>(attribute));
  out->SetCursorPosition(out, static_cast<UINTN>(column), static_cast<UINTN>(row));
}

struct LookRow {
  const char* name;
  UINT32 type;
  bool wide;
  UINTN attribute_at_repaint;  // the clear goes out in it
};

using row_names::PrintTo;

class RepaintLooksTheSame : public TerminalTest, public testing::WithParamInterface<LookRow> {
 protected:
  // Fills the shadow as firmware and odd callers leave it: framed and coloured text,
  // rows scrolled up with blanks in old colours, gaps never written, blank stretches
  // long and short, and cells holding characters a terminal does not simply step
  // over (controls, C1 codes, double-width and combining characters).
  void FillShadow(TERMINAL_DEVICE* t, int columns, int rows) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o = Out(t);
    auto put = [&](const char16_t* s) { o->OutputString(o, reinterpret_cast<const CHAR16*>(s)); };
    o->SetAttribute(o, 0x1F);
    put(u"\x2554\x2550\x2550\x2557 Setup \x2191\x2193 caf\x00e9\r\n");
    o->SetCursorPosition(o, 0, rows - 3);
    const UINTN colours[] = {0x07, 0x1F, 0x4E, 0x8F, 0x87, 0x70};
    for (int i = 0; i < 12; i++) {
      o->SetAttribute(o, colours[i % 6]);
      std::u16string line(static_cast<size_t>(5 + i * 7 % columns), static_cast<char16_t>(u'a' + i));
      put((line + u"\r\n").c_str());
    }
    o->SetCursorPosition(o, 10, 2);
    o->SetAttribute(o, 0x70);
    put(u"  highlighted  ");
    o->SetAttribute(o, 0x07);
    put(u"  after");

    struct Cell {
      int column;
      CHAR16 ch;
      UINT8 attribute;
    };
    const Cell odd[] = {
        {0, u'a', 0x07},   {1, 0x1B, 0x07},   {2, u'[', 0xFF},   {3, u'2', 0x1F},   {4, u'J', 0xFF},
        {5, 0x07, 0x4E},   {6, 0x09, 0x07},   {7, u'b', 0x07},   {8, 0x10, 0x07},   {9, 0x7F, 0x07},
        {10, u'c', 0x07},  {11, 0x85, 0x07},  {12, 0x9B, 0x07},  {13, u'd', 0x07},  {14, 0xE9, 0x1F},
        {15, 0x4E00, 0x07}, {16, u'x', 0x07}, {17, 0x0301, 0x07}, {18, u'y', 0x07}, {19, 0x2500, 0x07},
        {20, 0x25FE, 0x07}, {21, 0x2190, 0x07}, {22, 0x0100, 0x4E}, {23, 0x2588, 0x07}, {24, 0x18, 0x07},
        {25, u'z', 0x8F},  {26, 0xB0, 0x87},  {27, 0x0E, 0x07},  {28, u'q', 0x07},  {29, 0x0F, 0x07},
        {30, 0x9F, 0x07},  {31, u'v', 0x07},
    };
    for (const Cell& cell : odd) {
      ShadowRowChars(4)[cell.column] = cell.ch;
      ShadowRowAttributes(4)[cell.column] = cell.attribute;
    }
    // Row 6: written cells with never-written gaps between them; row 8: blank
    // stretches, long and short, in the clear's colours and in others.
    const char16_t row6[] = u"ab\0\0\0cd\0ef";
    for (int c = 0; c < 10; c++) {
      ShadowRowChars(6)[40 + c] = row6[c];
      ShadowRowAttributes(6)[40 + c] = 0x1F;
    }
    const char16_t row8[] = u"go            on   and   on    ";
    const UINT8 row8_attributes[] = {0x07, 0x1F, 0xFF, 0x4E};
    for (int c = 0; c < 30; c++) {
      ShadowRowChars(8)[c] = row8[c];
      ShadowRowAttributes(8)[c] = row8_attributes[c / 8];
    }
    for (int c = 0; c < columns; c++) ShadowRowChars(9)[c] = u' ';
    // Row 10 ends in a blank that looks cleared but changes the colours, which the
    // first cell of row 11, recorded without an attribute, is then drawn in.
    const UINT8 cleared_looking = static_cast<UINT8>((GetParam().attribute_at_repaint & 0x70) | 0x0E);
    ShadowRowChars(10)[0] = u'k';
    ShadowRowAttributes(10)[0] = 0x4E;
    ShadowRowChars(10)[1] = u' ';
    ShadowRowAttributes(10)[1] = cleared_looking;
    ShadowRowChars(11)[0] = u'm';
    ShadowRowAttributes(11)[0] = NO_SHADOW_ATTRIBUTE;
    // Characters in the bottom-right cell and past the narrow screen.
    ShadowRowChars(rows - 1)[columns - 1] = u'#';
    ShadowRowChars(24)[79] = u'%';
    ShadowRowChars(3)[90] = u'w';
    ShadowRowAttributes(3)[90] = 0x4E;
  }
};

// Each terminal type in each geometry: the far end's screen after the repaint, the
// cursor and the colours in force are those the cell-by-cell repaint leaves.
TEST_P(RepaintLooksTheSame, AsEveryCellDrawnAlone) {
  const LookRow& row = GetParam();
  FakeSerialIo port;
  TERMINAL_DEVICE* t =
      StartTerminalOn(port.Io(), {.terminal_type = row.type, .wide_mode = row.wide}, /*in_table=*/true);
  if (row.wide) ASSERT_EQ(Out(t)->SetMode(Out(t), 2), EFI_SUCCESS);
  const int columns = row.wide ? 100 : 80, rows = row.wide ? 31 : 25;
  FillShadow(t, columns, rows);
  Out(t)->SetAttribute(Out(t), row.attribute_at_repaint);
  Out(t)->SetCursorPosition(Out(t), 7, 3);
  const std::string history = port.WrittenText();

  const bool utf8 = row.type == TerminalTypeVtUtf8;
  host::RenderedScreen cell_by_cell(columns, rows, utf8), repainted(columns, rows, utf8);
  cell_by_cell.Feed(history);
  repainted.Feed(history);
  PaintCellByCell(t);
  const std::string reference = port.WrittenText().substr(history.size());
  const EFI_SIMPLE_TEXT_OUTPUT_MODE expected_mode = *ModeOf(t);
  ModeOf(t)->Attribute = static_cast<INT32>(row.attribute_at_repaint);
  ModeOf(t)->CursorColumn = 7;
  ModeOf(t)->CursorRow = 3;

  RepaintAllTerminals();

  const std::string bytes = port.WrittenText().substr(history.size() + reference.size());
  cell_by_cell.Feed(reference);
  repainted.Feed(bytes);
  EXPECT_EQ(repainted.FirstDifference(cell_by_cell), "");
  EXPECT_EQ(repainted.CursorRow(), 3);
  EXPECT_EQ(repainted.CursorColumn(), 7);
  EXPECT_EQ(ModeOf(t)->Attribute, expected_mode.Attribute);
  EXPECT_EQ(ModeOf(t)->CursorColumn, expected_mode.CursorColumn);
  EXPECT_EQ(ModeOf(t)->CursorRow, expected_mode.CursorRow);
  // Text written after the repaint comes out in the same colours on both.
  Out(t)->OutputString(Out(t), u"next");
  const std::string next = port.WrittenText().substr(history.size() + reference.size() + bytes.size());
  cell_by_cell.Feed(next);
  repainted.Feed(next);
  EXPECT_EQ(repainted.FirstDifference(cell_by_cell), "");
  EXPECT_LT(bytes.size(), reference.size());
}

const LookRow kLookRows[] = {
    {"Vt100", TerminalTypeVt100, false, 0x0F},
    {"Vt100Wide", TerminalTypeVt100, true, 0x8F},
    {"Vt100Plus", TerminalTypeVt100Plus, false, 0x07},
    {"Vt100PlusWide", TerminalTypeVt100Plus, true, 0x1F},
    {"VtUtf8", TerminalTypeVtUtf8, false, 0x1F},
    {"VtUtf8Wide", TerminalTypeVtUtf8, true, 0x07},
    {"PcAnsi", TerminalTypePcAnsi, false, 0x4E},
    {"PcAnsiWide", TerminalTypePcAnsi, true, 0x0F},
};
INSTANTIATE_TEST_SUITE_P(Types, RepaintLooksTheSame, testing::ValuesIn(kLookRows), RowName());

// ---- A far end whose colours are not the ones Mode names ----

// The colours a far end draws in need not be those of Mode when a repaint starts:
// it may never have been sent them, a caller may have written its own colour
// sequences as text, or the port may not have taken a sequence. Each history ends
// with the repainted terminal (listed, on `port`) in attribute 0x0F while its far
// end draws on red or in its own default colours, and with a row of the shadow
// drawn in another colour before a row that ends in blanks. `other` is a terminal
// on another port, not listed for the repaint.
struct FarEndRow {
  const char* name;
  void (*history)(TERMINAL_DEVICE* t, FakeSerialIo& port, TERMINAL_DEVICE* other);
};

void Put(TERMINAL_DEVICE* t, const char16_t* text) {
  t->SimpleTextOutput.OutputString(&t->SimpleTextOutput, reinterpret_cast<const CHAR16*>(text));
}

// Two rows: "A" in blue, then "B" and blanks in 0x0F.
void WriteTwoRows(TERMINAL_DEVICE* t) {
  t->SimpleTextOutput.SetAttribute(&t->SimpleTextOutput, 0x1F);
  Put(t, u"A\r\n");
  t->SimpleTextOutput.SetAttribute(&t->SimpleTextOutput, 0x0F);
  Put(t, u"B   ");
}

const FarEndRow kFarEndRows[] = {
    // Another terminal wrote the shared shadow; this one never sent a colour.
    {"ColoursNeverSent",
     [](TERMINAL_DEVICE*, FakeSerialIo&, TERMINAL_DEVICE* other) { WriteTwoRows(other); }},
    {"ColoursWrittenAsText",
     [](TERMINAL_DEVICE* t, FakeSerialIo&, TERMINAL_DEVICE*) {
       WriteTwoRows(t);
       t->SimpleTextOutput.SetCursorPosition(&t->SimpleTextOutput, 0, 5);
       Put(t, u"\x1b[41m");
     }},
    {"SequenceThePortDidNotTake",
     [](TERMINAL_DEVICE* t, FakeSerialIo& port, TERMINAL_DEVICE*) {
       WriteTwoRows(t);
       t->SimpleTextOutput.SetAttribute(&t->SimpleTextOutput, 0x4F);
       port.Script({FakeSerialIo::Answer(EFI_DEVICE_ERROR, 0)});
       t->SimpleTextOutput.SetAttribute(&t->SimpleTextOutput, 0x0F);
     }},
};

class RepaintOnAnyFarEnd : public TerminalTest, public testing::WithParamInterface<FarEndRow> {};

// The far end, in whatever colours it was left in, shows after the repaint what the
// cell-by-cell repaint leaves it showing: the blanks after a colour change are drawn
// in the colours sent, not left in those the clear went out in.
TEST_P(RepaintOnAnyFarEnd, AsEveryCellDrawnAlone) {
  FakeSerialIo port, other_port;
  TERMINAL_DEVICE* t = StartTerminalOn(port.Io(), {.terminal_type = TerminalTypeVt100Plus}, /*in_table=*/true);
  TERMINAL_DEVICE* other = StartTerminalOn(other_port.Io(), {.terminal_type = TerminalTypeVt100Plus}, /*in_table=*/false);
  GetParam().history(t, port, other);
  ASSERT_EQ(ModeOf(t)->Attribute, 0x0F);
  const std::string history = port.WrittenText();
  host::RenderedScreen cell_by_cell(80, 25, false), repainted(80, 25, false);
  cell_by_cell.Feed(history);
  repainted.Feed(history);
  const EFI_SIMPLE_TEXT_OUTPUT_MODE before = *ModeOf(t);
  PaintCellByCell(t);
  const std::string reference = port.WrittenText().substr(history.size());
  *ModeOf(t) = before;

  RepaintAllTerminals();

  cell_by_cell.Feed(reference);
  repainted.Feed(port.WrittenText().substr(history.size() + reference.size()));
  EXPECT_EQ(repainted.FirstDifference(cell_by_cell), "");
}

INSTANTIATE_TEST_SUITE_P(Histories, RepaintOnAnyFarEnd, testing::ValuesIn(kFarEndRows), RowName());

}  // namespace
