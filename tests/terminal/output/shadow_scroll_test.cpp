// Scrolling the shared shadow: two scrolls leave, on any shadow content stored in any
// order, the screen worked out cell by cell; and a full-width line ended by CR LF on
// the bottom row leaves the shadow, the cursor and the bytes sent as the characters
// one call at a time do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "terminal/output/shadow_screen.h"
#include "tests/fixture/terminal_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// The same screen: every row's characters, attributes and line length, wherever
// each is stored.
bool SameShadow(const SHADOW_SCREEN& a, const SHADOW_SCREEN& b) {
  for (int row = 0; row < SHADOW_ROWS; row++) {
    const int in_a = row ^ a.RowSwap[row], in_b = row ^ b.RowSwap[row];
    if (std::memcmp(a.ShadowChar[in_a], b.ShadowChar[in_b], sizeof(a.ShadowChar[0])) != 0 ||
        std::memcmp(a.ShadowAttribute[in_a], b.ShadowAttribute[in_b], sizeof(a.ShadowAttribute[0])) != 0 ||
        a.ShadowLineLength[in_a] != b.ShadowLineLength[in_b]) {
      return false;
    }
  }
  return true;
}

// Shadow content as output leaves it, and worse: rows stored in any order, cells
// never written (0), attributes not recorded (0xFF), line lengths from 0 to the
// widest mode's 100 (longer than 80 columns when the 100-column mode left them),
// and a few negative ones.
void Scramble(SHADOW_SCREEN& shadow, uint32_t seed) {
  std::mt19937 random(seed);
  int order[SHADOW_ROWS];
  for (int row = 0; row < SHADOW_ROWS; row++) order[row] = row;
  std::shuffle(order, order + SHADOW_ROWS, random);
  for (int row = 0; row < SHADOW_ROWS; row++) {
    shadow.RowSwap[row] = static_cast<UINT8>(row ^ order[row]);
    shadow.BlankTo[row] = 0;  // no blanks known
  }
  for (auto& row : shadow.ShadowChar) {
    for (CHAR16& cell : row) cell = random() % 4 == 0 ? 0 : static_cast<CHAR16>(u'A' + random() % 26);
  }
  for (auto& row : shadow.ShadowAttribute) {
    for (UINT8& cell : row) cell = random() % 4 == 0 ? NO_SHADOW_ATTRIBUTE : static_cast<UINT8>(random() % 0x80);
  }
  for (INT32& length : shadow.ShadowLineLength) {
    const uint32_t pick = random() % 8;
    length = pick == 0 ? 0 : pick == 1 ? -static_cast<INT32>(random() % 3) : static_cast<INT32>(random() % 101);
  }
}

struct Geometry {
  const char* name;
  INT32 columns;
  INT32 rows;
};

// The screen a scroll must leave, worked out cell by cell from the screen before:
// each row the one below it, whole, with its characters past its line length
// blanked up to Columns; the bottom row blank up to Columns, with the attributes,
// the line length and the characters past Columns of the row that moved up; rows
// from Rows down untouched.
struct ScreenRows {
  CHAR16 chars[SHADOW_ROWS][SHADOW_COLUMNS];
  UINT8 attributes[SHADOW_ROWS][SHADOW_COLUMNS];
  INT32 lengths[SHADOW_ROWS];
};

ScreenRows RowsOf(const SHADOW_SCREEN& shadow) {
  ScreenRows rows{};
  for (int row = 0; row < SHADOW_ROWS; row++) {
    const int stored = row ^ shadow.RowSwap[row];
    std::memcpy(rows.chars[row], shadow.ShadowChar[stored], sizeof(rows.chars[row]));
    std::memcpy(rows.attributes[row], shadow.ShadowAttribute[stored], sizeof(rows.attributes[row]));
    rows.lengths[row] = shadow.ShadowLineLength[stored];
  }
  return rows;
}

ScreenRows ScrolledOnce(const ScreenRows& before, int columns, int rows) {
  ScreenRows after = before;
  for (int row = 0; row + 1 < rows; row++) {
    std::memcpy(after.chars[row], before.chars[row + 1], sizeof(after.chars[row]));
    std::memcpy(after.attributes[row], before.attributes[row + 1], sizeof(after.attributes[row]));
    after.lengths[row] = before.lengths[row + 1];
    for (int column = std::max(before.lengths[row + 1], 0); column < columns; column++) after.chars[row][column] = u' ';
  }
  for (int column = 0; column < columns; column++) after.chars[rows - 1][column] = u' ';
  return after;
}

class ScrollTest : public ImageTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(ScrollTest, MovesEachRowWholeAndBlanksTheBottomOne) {
  const Geometry& screen = GetParam();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    Scramble(ShadowScreen, seed);
    const ScreenRows expected = ScrolledOnce(ScrolledOnce(RowsOf(ShadowScreen), screen.columns, screen.rows),
                                             screen.columns, screen.rows);

    ScrollShadowScreen(screen.columns, screen.rows);
    ScrollShadowScreen(screen.columns, screen.rows);

    const ScreenRows actual = RowsOf(ShadowScreen);
    ASSERT_EQ(std::memcmp(&actual, &expected, sizeof(actual)), 0) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrollTest,
                         ::testing::Values(Geometry{"Mode0", 80, 25}, Geometry{"Mode2", 100, 31}), RowName());

class FullWidthLineTest : public TerminalTest {};

TEST_F(FullWidthLineTest, EndedByCrLfOnTheBottomRowActsAsItsCharactersOneByOne) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypeVt100Plus, .wide_mode = true});
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Out(t);
  // Screens of text with every kind of line above the bottom row, in both modes.
  for (UINTN mode : {0u, 2u}) {
    ASSERT_EQ(out->SetMode(out, mode), EFI_SUCCESS);
    const INT32 columns = mode == 2 ? 100 : 80;
    const INT32 rows = mode == 2 ? 31 : 25;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      Scramble(ShadowScreen, seed);
      ASSERT_EQ(out->SetCursorPosition(out, 0, rows - 1), EFI_SUCCESS);
      ASSERT_EQ(out->SetAttribute(out, 0x10 + seed % 8), EFI_SUCCESS);
      TakeReceived(0);
      const SHADOW_SCREEN start = ShadowScreen;
      const EFI_SIMPLE_TEXT_OUTPUT_MODE start_mode = *out->Mode;
      std::u16string line(columns, u'x');
      for (INT32 i = 0; i < columns; ++i) line[i] = static_cast<char16_t>(u'!' + (i + seed) % 90);

      ASSERT_EQ(out->OutputString(out, const_cast<CHAR16*>((line + u"\r\n").c_str())), EFI_SUCCESS);
      const SHADOW_SCREEN together = ShadowScreen;
      const EFI_SIMPLE_TEXT_OUTPUT_MODE together_mode = *out->Mode;
      const std::string together_sent = TakeReceived(0);

      ShadowScreen = start;
      *out->Mode = start_mode;
      for (char16_t c : line + u"\r\n") {
        const char16_t one[] = {c, 0};
        ASSERT_EQ(out->OutputString(out, const_cast<CHAR16*>(one)), EFI_SUCCESS);
      }
      EXPECT_TRUE(SameShadow(ShadowScreen, together)) << "mode " << mode << " seed " << seed;
      EXPECT_EQ(out->Mode->CursorColumn, together_mode.CursorColumn);
      EXPECT_EQ(out->Mode->CursorRow, together_mode.CursorRow);
      EXPECT_EQ(TakeReceived(0), together_sent);
    }
  }
}

}  // namespace
