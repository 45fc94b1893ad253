// Scrolling the shared shadow: two scrolls made in one pass leave exactly what two
// single scrolls leave, on any shadow content; and a full-width line ended by CR LF
// on the bottom row, which output scrolls that way, leaves the shadow, the cursor
// and the bytes sent as the characters one call at a time do.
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

class ScrollTwice : public ImageTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(ScrollTwice, LeavesWhatTwoSingleScrollsLeave) {
  const Geometry& screen = GetParam();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    Scramble(ShadowScreen, seed);
    const SHADOW_SCREEN start = ShadowScreen;
    ScrollShadowScreen(screen.columns, screen.rows);
    ScrollShadowScreen(screen.columns, screen.rows);
    const SHADOW_SCREEN twice = ShadowScreen;

    ShadowScreen = start;
    ScrollShadowScreenTwice(screen.columns, screen.rows);
    ASSERT_TRUE(SameShadow(ShadowScreen, twice)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrollTwice,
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
