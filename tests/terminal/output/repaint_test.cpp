// The repaint of every listed terminal from the one shadow screen they share, each
// in its own mode, as the far end's screen shows it afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/output/char_translation.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_table.h"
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
      const CHAR16 ch = ShadowScreen.ShadowChar[row][column];
      const bool bottom_right = row == rows - 1 && column == columns - 1;
      if (ch == 0 || bottom_right) {
        ASSERT_EQ(screen.Cell(row, column), kNeverDrawn) << row << "," << column;
        continue;
      }
      ASSERT_EQ(screen.Cell(row, column), TranslateChar(type, 0, ch).Bytes[0]) << row << "," << column;
      const uint8_t attribute = ShadowScreen.ShadowAttribute[row][column];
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
  ShadowScreen.ShadowChar[30][99] = u'\x2588';
  ShadowScreen.ShadowAttribute[30][99] = 0x07;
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

}  // namespace
