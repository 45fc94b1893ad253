// PC-ANSI output in a build that sends PC-ANSI terminals printable glyph bytes only.
#include <gtest/gtest.h>

#include "terminal/output/box_glyphs.h"
#include "terminal/output/char_translation.h"
#include "terminal/terminal_types.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/terminal_fixture.h"

namespace {

class PcAnsiPrintableOnlyTest : public ImageTest {};

TEST_F(PcAnsiPrintableOnlyTest, EveryTableEntryFallsBackToItsAsciiGlyph) {
  for (const BOX_GLYPH& glyph : BoxGlyphTable) {
    EXPECT_EQ(UnicodeToPcAnsi(glyph.Unicode), glyph.Ascii) << std::hex << glyph.Unicode;
  }
}

TEST_F(PcAnsiPrintableOnlyTest, OnlyPcAnsiTranslationChanges) {
  struct Case {
    UINT32 type;
    CHAR16 ch;
    UINT8 byte;
  };
  const Case cases[] = {
      {TerminalTypePcAnsi, 0x2191, 0x5E},  // its PC-ANSI byte 0x18 is a control code
      {TerminalTypePcAnsi, 0x2500, 0x2D},  // its PC-ANSI byte 0xC4 lies above 0x7F
      {TerminalTypePcAnsi, 0x2190, 0x3C},  // printable in both columns
      {TerminalTypePcAnsi, 0x00E9, 0xE9},  // below 0x100: no table
      {TerminalTypeVt100, 0x2191, 0x5E},
  };
  for (const Case& c : cases) {
    const TRANSLATED_CHAR t = TranslateChar(c.type, 0, c.ch);
    ASSERT_EQ(t.Count, 1) << std::hex << int(c.ch);
    EXPECT_EQ(t.Bytes[0], c.byte) << std::hex << int(c.ch);
    EXPECT_FALSE(t.Unrecognised);
  }
  EXPECT_TRUE(TranslateChar(TerminalTypePcAnsi, 0, 0x2501).Unrecognised);
}

class PcAnsiPrintableOnlyTerminal : public TerminalTest {};

TEST_F(PcAnsiPrintableOnlyTerminal, FarEndReceivesPrintableBytesOnly) {
  TERMINAL_DEVICE* t = StartTerminal(0, {.terminal_type = TerminalTypePcAnsi});
  EXPECT_EQ(Out(t)->OutputString(Out(t), u"\x2554\x2191\x2190\x00e9"), EFI_SUCCESS);
  EXPECT_EQ(TakeReceived(0), "/^<\xE9");
}

}  // namespace
