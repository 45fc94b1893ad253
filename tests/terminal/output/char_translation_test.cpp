// What each terminal type is sent for one character, and what TestString accepts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "terminal/output/box_glyphs.h"
#include "terminal/output/char_translation.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_types.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Bytes = std::vector<uint8_t>;

// Matches none of the four named types. The cases below expect such a terminal to be driven as a
// VT100: U+2500 gives '-', U+00E9 gives '.' and the unrecognised flag.
constexpr UINT32 kUnknownType = 7;

// Takes only the first Count bytes, so what the rest of the array holds cannot fail a case.
// Comparing vectors also compares their lengths, so a missing or surplus byte shows up as well.
Bytes BytesOf(const TRANSLATED_CHAR& t) { return Bytes(t.Bytes, t.Bytes + t.Count); }

class BoxGlyphTableTest : public ImageTest {};

TEST_F(BoxGlyphTableTest, HasFiftyDistinctEntriesWithNonZeroBytes) {
  std::set<UINT16> seen;
  for (const BOX_GLYPH& glyph : BoxGlyphTable) {
    // insert() reports false for a value the set already holds, so a repeated code point fails
    // here and is named in the message.
    EXPECT_TRUE(seen.insert(glyph.Unicode).second) << std::hex << glyph.Unicode;
    // UnicodeToPcAnsi answers 0 for a character that is not in the table, so an entry with a zero
    // byte could not be told from a miss.
    EXPECT_NE(glyph.PcAnsi, 0) << std::hex << glyph.Unicode;
    EXPECT_NE(glyph.Ascii, 0) << std::hex << glyph.Unicode;
    // This column goes to the terminals without Unicode or PC-ANSI glyphs, so it has to stay
    // within 7-bit ASCII.
    EXPECT_LT(glyph.Ascii, 0x80) << std::hex << glyph.Unicode;
  }
  // The set holds one element per distinct code point, so an entry added, removed or duplicated
  // changes this count.
  EXPECT_EQ(seen.size(), 50u);
}

// Pins entries by index, so reordering the table fails even if its contents stay the same. The
// rows include both ends, entries 0 and 49, and both kinds of arrow: U+2191 has different bytes in
// the two columns (0x18 and '^'), U+2190 the same byte in both (0x3C is '<').
TEST_F(BoxGlyphTableTest, PinnedRows) {
  struct Row {
    size_t index;
    // The rows below fill this by position as code point, PC-ANSI byte, ASCII byte, so they depend
    // on the order of the fields in BOX_GLYPH.
    BOX_GLYPH glyph;
  };
  const Row rows[] = {
      {0, {0x2500, 0xC4, '-'}},  {2, {0x250C, 0xDA, '/'}},  {3, {0x2510, 0xBF, '\\'}},
      {24, {0x255D, 0xBC, '/'}}, {40, {0x2588, 0xDB, '*'}}, {44, {0x25BC, 0x1F, 'v'}},
      {46, {0x2191, 0x18, '^'}}, {48, {0x2190, 0x3C, '<'}}, {49, {0x2192, 0x3E, '>'}},
  };
  for (const Row& row : rows) {
    const BOX_GLYPH& glyph = BoxGlyphTable[row.index];
    EXPECT_EQ(glyph.Unicode, row.glyph.Unicode) << "entry " << row.index;
    EXPECT_EQ(glyph.PcAnsi, row.glyph.PcAnsi) << "entry " << row.index;
    EXPECT_EQ(glyph.Ascii, row.glyph.Ascii) << "entry " << row.index;
  }
}

class LookupBoxGlyphTest : public ImageTest {};

TEST_F(LookupBoxGlyphTest, SearchesOnlyTheBoxAndArrowBlocks) {
  // The lookup returns the address of the table entry itself, not a copy. Entries 0 and 49 check
  // that the search reaches the first and the last one.
  EXPECT_EQ(LookupBoxGlyph(0x2500), &BoxGlyphTable[0]);
  EXPECT_EQ(LookupBoxGlyph(0x2192), &BoxGlyphTable[49]);
  EXPECT_EQ(LookupBoxGlyph(0x2501), nullptr);  // in the block, not in the table
  // U+2100 shares its high byte with the arrows and its low byte with U+2500. A search that
  // accepted either high byte and then compared low bytes alone would wrongly return entry 0.
  EXPECT_EQ(LookupBoxGlyph(0x2100), nullptr);
  // Characters outside both blocks, even ones whose low byte matches an entry.
  EXPECT_EQ(LookupBoxGlyph(0x0000), nullptr);
  // U+2400 and U+3500 end in 00 like U+2500, so they fail if the high byte is ignored or only
  // partly compared.
  EXPECT_EQ(LookupBoxGlyph(0x2400), nullptr);
  EXPECT_EQ(LookupBoxGlyph(0x3500), nullptr);
}

// One character sent to one type. The two flags are independent: a box character turned into '-'
// is translated but recognised, U+00E9 turned into '.' on a VT100 is both, and U+00E9 sent to
// PC-ANSI as 0xE9 is neither.
struct TranslationCase {
  const char* name;
  UINT32 type;
  UINT8 plain;
  CHAR16 ch;
  Bytes bytes;
  bool translated;
  bool unrecognised;
};

class TranslateCharTest : public ImageTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(TranslateCharTest, SendsTheBytesOfItsType) {
  const TranslationCase& c = GetParam();
  const TRANSLATED_CHAR t = TranslateChar(c.type, c.plain, c.ch);
  EXPECT_EQ(BytesOf(t), c.bytes);
  // The flags are compared with zero first, so any non-zero value counts as set.
  EXPECT_EQ(t.Translated != 0, c.translated);
  EXPECT_EQ(t.Unrecognised != 0, c.unrecognised);
}

// U+2500 is 0010 010100 000000 in binary, which UTF-8 packs as E2 94 80. The length changes
// between U+07FF (DF BF) and U+0800 (E0 A0 80). A lone surrogate is encoded like any other 16-bit
// value, so D800 gives ED A0 80. Plain text output turns the box character into a space on all
// four types, but leaves U+00E9 on PC-ANSI as 0xE9, and on a VT100 it changes the '.' to a space
// without clearing the unrecognised flag.
INSTANTIATE_TEST_SUITE_P(
    ByType, TranslateCharTest,
    ::testing::Values(
        // U+2500, light horizontal, on every type and under plain text output.
        TranslationCase{.name = "BoxOnVt100", .type = TerminalTypeVt100, .plain = 0, .ch = 0x2500, .bytes = {0x2D},
                        .translated = true, .unrecognised = false},
        TranslationCase{.name = "BoxOnVt100Plus", .type = TerminalTypeVt100Plus, .plain = 0, .ch = 0x2500,
                        .bytes = {0x2D}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "BoxOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 0, .ch = 0x2500, .bytes = {0xC4},
                        .translated = true, .unrecognised = false},
        TranslationCase{.name = "BoxOnVtUtf8", .type = TerminalTypeVtUtf8, .plain = 0, .ch = 0x2500,
                        .bytes = {0xE2, 0x94, 0x80}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "PlainBoxOnVt100", .type = TerminalTypeVt100, .plain = 1, .ch = 0x2500, .bytes = {0x20},
                        .translated = true, .unrecognised = false},
        TranslationCase{.name = "PlainBoxOnVt100Plus", .type = TerminalTypeVt100Plus, .plain = 1, .ch = 0x2500,
                        .bytes = {0x20}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "PlainBoxOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 1, .ch = 0x2500,
                        .bytes = {0x20}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "PlainBoxOnVtUtf8", .type = TerminalTypeVtUtf8, .plain = 1, .ch = 0x2500,
                        .bytes = {0x20}, .translated = true, .unrecognised = false},
        // U+00E9: Latin-1, outside the table.
        TranslationCase{.name = "LatinOnVt100", .type = TerminalTypeVt100, .plain = 0, .ch = 0x00E9, .bytes = {'.'},
                        .translated = true, .unrecognised = true},
        TranslationCase{.name = "LatinOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 0, .ch = 0x00E9, .bytes = {0xE9},
                        .translated = false, .unrecognised = false},
        TranslationCase{.name = "LatinOnVtUtf8", .type = TerminalTypeVtUtf8, .plain = 0, .ch = 0x00E9,
                        .bytes = {0xC3, 0xA9}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "PlainLatinOnVt100", .type = TerminalTypeVt100, .plain = 1, .ch = 0x00E9,
                        .bytes = {0x20}, .translated = true, .unrecognised = true},
        TranslationCase{.name = "PlainLatinOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 1, .ch = 0x00E9,
                        .bytes = {0xE9}, .translated = false, .unrecognised = false},
        // In the box block but not in the table; outside both blocks.
        TranslationCase{.name = "UnlistedBoxOnVt100", .type = TerminalTypeVt100, .plain = 0, .ch = 0x2501,
                        .bytes = {'.'}, .translated = true, .unrecognised = true},
        TranslationCase{.name = "UnlistedBoxOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 0, .ch = 0x2501,
                        .bytes = {'.'}, .translated = true, .unrecognised = true},
        TranslationCase{.name = "OutsideBlocksOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 0, .ch = 0x0100,
                        .bytes = {'.'}, .translated = true, .unrecognised = true},
        TranslationCase{.name = "ArrowOnVt100", .type = TerminalTypeVt100, .plain = 0, .ch = 0x2191, .bytes = {0x5E},
                        .translated = true, .unrecognised = false},
        TranslationCase{.name = "ArrowOnPcAnsi", .type = TerminalTypePcAnsi, .plain = 0, .ch = 0x2191, .bytes = {0x18},
                        .translated = true, .unrecognised = false},
        TranslationCase{.name = "PcAnsiTopOfLatin1", .type = TerminalTypePcAnsi, .plain = 0, .ch = 0x0080,
                        .bytes = {0x80}, .translated = false, .unrecognised = false},
        // UTF-8 length boundaries and a lone surrogate.
        TranslationCase{.name = "Utf8LastTwoByte", .type = TerminalTypeVtUtf8, .plain = 0, .ch = 0x07FF,
                        .bytes = {0xDF, 0xBF}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "Utf8FirstThreeByte", .type = TerminalTypeVtUtf8, .plain = 0, .ch = 0x0800,
                        .bytes = {0xE0, 0xA0, 0x80}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "Utf8LoneSurrogate", .type = TerminalTypeVtUtf8, .plain = 0, .ch = 0xD800,
                        .bytes = {0xED, 0xA0, 0x80}, .translated = true, .unrecognised = false},
        TranslationCase{.name = "Utf8Last", .type = TerminalTypeVtUtf8, .plain = 0, .ch = 0xFFFF,
                        .bytes = {0xEF, 0xBF, 0xBF}, .translated = true, .unrecognised = false},
        // A type above PC-ANSI is driven as a VT100.
        TranslationCase{.name = "UnknownTypeBox", .type = kUnknownType, .plain = 0, .ch = 0x2500, .bytes = {0x2D},
                        .translated = true, .unrecognised = false},
        TranslationCase{.name = "UnknownTypeLatin", .type = kUnknownType, .plain = 0, .ch = 0x00E9, .bytes = {'.'},
                        .translated = true, .unrecognised = true},
        TranslationCase{.name = "UnknownTypeWide", .type = 0xFFFFFFFF, .plain = 0, .ch = 0x4E00, .bytes = {'.'},
                        .translated = true, .unrecognised = true}), RowName());

class TranslateCharCases : public ImageTest {};

// Output takes the byte of every character PassesUnchanged names without the
// translation, so that must hold for every type.
TEST_F(TranslateCharCases, AsciiPassesUnchangedOnEveryType) {
  // 0x80 is the first character past the range; the loop below ends at 0x7F, so the two together
  // fix the boundary.
  EXPECT_FALSE(PassesUnchanged(0x80));
  for (UINT32 type : {TerminalTypeVt100, TerminalTypeVt100Plus, TerminalTypeVtUtf8, TerminalTypePcAnsi,
                      kUnknownType}) {
    for (UINT8 plain : {0, 1}) {
      // Starts at 1 because 0 ends a string and is not a character to send. The range takes in the
      // control codes and DEL, which must go out as they are too.
      for (CHAR16 ch = 1; ch < 0x80; ch++) {
        ASSERT_TRUE(PassesUnchanged(ch));
        const TRANSLATED_CHAR t = TranslateChar(type, plain, ch);
        // The braces build a vector of one byte with the value of ch; parentheses would build a
        // vector of ch zero bytes.
        EXPECT_EQ(BytesOf(t), Bytes{static_cast<uint8_t>(ch)}) << "type " << type << " char " << int(ch);
        EXPECT_FALSE(t.Translated);
        EXPECT_FALSE(t.Unrecognised);
      }
    }
  }
}

class UnicodeToPcAnsiTest : public ImageTest {};

// The other side of PcAnsiPrintableOnlyTest, where the same function gives the ASCII column in a
// build with that option set. U+2191 gives 0x18 here and 0x5E there.
TEST_F(UnicodeToPcAnsiTest, ShippedBuildGivesThePcAnsiColumn) {
  for (const BOX_GLYPH& glyph : BoxGlyphTable) EXPECT_EQ(UnicodeToPcAnsi(glyph.Unicode), glyph.PcAnsi);
  EXPECT_EQ(UnicodeToPcAnsi(0x2501), 0);
  // 0x00C4 is the byte that stands for U+2500, not a code point in the table. The search goes by
  // code point, so it finds nothing and returns 0.
  EXPECT_EQ(UnicodeToPcAnsi(0x00C4), 0);
}

struct TestStringCase {
  const char* name;
  UINT32 type;
  std::u16string text;
  EFI_STATUS expected;
};

class TestStringTest : public ImageTest, public ::testing::WithParamInterface<TestStringCase> {};

TEST_P(TestStringTest, AcceptsWhatTheTypeCanShow) {
  const TestStringCase& c = GetParam();
  // A zeroed device with just its type set is enough. TestString is handed the address of the
  // protocol inside the device and has to get from there to TerminalType, so the protocol must sit
  // in a whole TERMINAL_DEVICE.
  TERMINAL_DEVICE device{};
  device.TerminalType = c.type;
  device.PlainTextOutput = 1;  // plays no part in the test
  EXPECT_EQ(TestString(&device.SimpleTextOutput, c.text.c_str()), c.expected);
}

// A single character the type cannot show rejects the string, even as the last one, so the scan
// may not stop early. Control codes and DEL count as showable. On PC-ANSI the limit lies between
// U+00E9, which passes as its own byte, and U+0100, which is in neither block. VT-UTF8 accepts
// even a lone surrogate, since it can encode any 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    ByType, TestStringTest,
    ::testing::Values(
        TestStringCase{.name = "EmptyOnVt100", .type = TerminalTypeVt100, .text = u"", .expected = EFI_SUCCESS},
        TestStringCase{.name = "ControlsOnVt100", .type = TerminalTypeVt100, .text = u"\x1b[2J\a\t\x7f",
                       .expected = EFI_SUCCESS},
        TestStringCase{.name = "BoxOnVt100", .type = TerminalTypeVt100, .text = u"\x2554\x2550\x2557",
                       .expected = EFI_SUCCESS},
        TestStringCase{.name = "LatinOnVt100", .type = TerminalTypeVt100, .text = u"caf\x00e9",
                       .expected = EFI_UNSUPPORTED},
        TestStringCase{.name = "LastCharUnshownOnVt100Plus", .type = TerminalTypeVt100Plus, .text = u"abc\x2501",
                       .expected = EFI_UNSUPPORTED},
        TestStringCase{.name = "LatinOnPcAnsi", .type = TerminalTypePcAnsi, .text = u"caf\x00e9",
                       .expected = EFI_SUCCESS},
        TestStringCase{.name = "ArrowsOnPcAnsi", .type = TerminalTypePcAnsi, .text = u"\x2190\x2191",
                       .expected = EFI_SUCCESS},
        TestStringCase{.name = "OutsideBlocksOnPcAnsi", .type = TerminalTypePcAnsi, .text = u"\x0100",
                       .expected = EFI_UNSUPPORTED},
        TestStringCase{.name = "AnythingOnVtUtf8", .type = TerminalTypeVtUtf8, .text = u"\x00e9\x4e00\xd800\x2501",
                       .expected = EFI_SUCCESS},
        TestStringCase{.name = "UnknownTypeAsVt100", .type = kUnknownType, .text = u"\x00e9",
                       .expected = EFI_UNSUPPORTED},
        TestStringCase{.name = "UnknownTypeBox", .type = kUnknownType, .text = u"\x2500", .expected = EFI_SUCCESS}),
    RowName());

}  // namespace
