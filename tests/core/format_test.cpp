// The UCS-2 formatter: conversions, padding, the size limit and status names.
#include "core/format.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using row_names::PrintTo;

// Fills a buffer before the formatter runs, so a position that still holds this value was not
// written. No expected text contains it; if a count ran too far, Narrow would show it as \xa5a5.
constexpr CHAR16 kSentinel = 0xA5A5;
// Rows without a limit write into a buffer of this length, and the formatter isn't told how long
// it is. Every such row must therefore fit with its NUL. The longest, a GUID in braces followed by
// a number, needs 41 characters.
constexpr size_t kBufferChars = 128;
// With all 64 bits set, a conversion shows how much of its slot it takes: %X gives eight F digits,
// %lX sixteen.
constexpr UINT64 kMinusOne = ~UINT64{0};

// Readable text for failure messages: printable ASCII as is, the rest as \xNN.
std::string Narrow(const CHAR16* Text, size_t Length) {
  // Length alone decides where the loop ends, so a NUL inside the range doesn't stop it but shows
  // up as \x0. That makes a count that is too large visible in the compared text.
  std::string Result;
  for (size_t Index = 0; Index < Length; ++Index) {
    const CHAR16 Char = Text[Index];
    if (Char >= 0x20 && Char < 0x7F) {
      Result += static_cast<char>(Char);
    } else {
      // The longest escape is \xffff, six characters and a NUL, so the buffer can't truncate. The
      // digits aren't zero padded: 0x1B becomes \x1b, but 0x5 would become \x5, and expected texts
      // must be written that way.
      char Escape[16];
      snprintf(Escape, sizeof Escape, "\\x%x", static_cast<unsigned>(Char));
      Result += Escape;
    }
  }
  return Result;
}

// Turns a pointer into the integer form that FormatCase::Arguments holds. Only the address is
// stored, so the text or GUID behind it has to outlive the table; the rows use string literals and
// namespace-scope constants, which last for the whole run.
UINT64 Slot(const void* Pointer) { return reinterpret_cast<uintptr_t>(Pointer); }

// Has letter digits in every group, so %g and %G give different text throughout. The expected
// strings print the first three fields as numbers and the last eight bytes in array order, with a
// dash after the second of them.
constexpr EFI_GUID kFlowControlGuid = {0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
// Every field is shorter than its printed width. The first must come out as 00000001 and the bytes
// 0x0, 0x1 as 0001, so a missing zero fill in any group changes the text.
constexpr EFI_GUID kSmallGuid = {0x1, 0x2, 0x3, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7}};
// Starts with a letter digit, so that upper case shows from the first character on.
constexpr EFI_GUID kLetterGuid = {0xABCDEF01, 0xBCDE, 0xCDEF, {0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};

// One call of FormatStringN and its result. The rows use designated initializers, which must
// follow the order of these fields, so reordering the fields means reordering every row.
struct FormatCase {
  const char* Name;
  const CHAR16* Format;
  // The test copies these into an array of six without checking the number, so a seventh argument
  // would be written past its end. Widths given by a star use up a slot too: "%*c%d" needs three.
  std::vector<UINT64> Arguments;  // one 64-bit slot each, at most six
  // Counted in CHAR16 units with the NUL included, so 4 leaves room for three characters. When it
  // isn't zero it is also the length of the test's buffer.
  UINTN Size;                     // 0: no limit
  std::string Expected;           // as Narrow() shows it
};


class FormatStringTest : public ImageTest, public ::testing::WithParamInterface<FormatCase> {};

// Every row runs through FormatStringN. The count decides how much text is compared,
// so a wrong count fails the row; a NUL must follow the text, and nothing behind
// the NUL may be touched.
TEST_P(FormatStringTest, WritesExpectedText) {
  const FormatCase& Case = GetParam();
  // Slots that a row doesn't fill stay zero. All six are passed whatever the format asks for, so
  // rows with few or no arguments share the same call.
  std::array<UINT64, 6> Slots{};
  std::copy(Case.Arguments.begin(), Case.Arguments.end(), Slots.begin());
  // A limited buffer is exactly Size characters long, so that the sanitizer build
  // reports any access beyond it.
  std::vector<CHAR16> Buffer(Case.Size != 0 ? Case.Size : kBufferChars, kSentinel);

  // Passes Case.Size rather than the buffer's length, because for an unlimited row the formatter
  // has to see 0 while the buffer really holds kBufferChars.
  const UINTN Count = FormatStringN(Buffer.data(), Case.Size, Case.Format, Slots[0], Slots[1], Slots[2], Slots[3],
                                    Slots[4], Slots[5]);

  // Has to be an assertion that ends the test, since the checks below index the buffer with Count.
  // It also stops here on the all-bits-set value that FormatStringN returns for a null pointer.
  ASSERT_LT(Count, Buffer.size());
  EXPECT_EQ(Narrow(Buffer.data(), Count), Case.Expected);
  EXPECT_EQ(Buffer[Count], u'\0');
  // Starts behind the NUL. When the text fills the limit, as in ExactFit with Count 3 and Size 4,
  // nothing is left to look at and the loop body doesn't run. The assertion inside ends the test
  // at the first stray write instead of reporting each one.
  for (size_t Index = Count + 1; Index < Buffer.size(); ++Index) {
    ASSERT_EQ(Buffer[Index], kSentinel) << "stray write at " << Index;
  }
}

const CHAR16 kWideText[] = u"abcdef";
// The last byte is above 0x7F to catch sign extension: widened as a signed value it would become
// 0xFFE9 and show as \xffe9 instead of \xe9.
const CHAR8 kNarrowText[] = "xyz\xE9";

// Without l, numbers use the low half of their slot: 0x1FFFFFFFF becomes 0xFFFFFFFF, which %d
// prints as -1. A star width is cut the same way, 0x100000003 to 3. Zero fill goes between sign
// and digits (-0042), space fill before the sign. An unknown conversion loses its percent sign,
// zero flag and width, copies its own character and takes no argument; what follows is plain text.
// So "%-5d%d" with 3 gives "-5d3", because the 3 is still there for the second conversion.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FormatStringTest,
    ::testing::Values(
        FormatCase{.Name = "CursorPosition", .Format = u"%c[%d;%dH", .Arguments = {0x1B, 5, 10}, .Size = 0,
                   .Expected = "\\x1b[5;10H"},
        FormatCase{.Name = "ThreeAttributes", .Format = u"%c[%d;%d;%dm", .Arguments = {0x1B, 0, 37, 40}, .Size = 0,
                   .Expected = "\\x1b[0;37;40m"},
        FormatCase{.Name = "PciPortName", .Format = u"COM (Pci Dev%X, Func%X)", .Arguments = {0x1F, 7}, .Size = 0,
                   .Expected = "COM (Pci Dev1F, Func7)"},
        FormatCase{.Name = "PciMultiPortName", .Format = u"COM (Pci Dev%X, Func%X, Port%X)",
                   .Arguments = {0x1C, 3, 1}, .Size = 0, .Expected = "COM (Pci Dev1C, Func3, Port1)"},
        FormatCase{.Name = "Character", .Format = u"<%c>", .Arguments = {u'A'}, .Size = 0, .Expected = "<A>"},
        FormatCase{.Name = "CharacterTakesLow16Bits", .Format = u"%c", .Arguments = {0x10042}, .Size = 0,
                   .Expected = "B"},
        FormatCase{.Name = "WideString", .Format = u"[%s]", .Arguments = {Slot(kWideText)}, .Size = 0,
                   .Expected = "[abcdef]"},
        FormatCase{.Name = "NarrowStringWidensBytesUnsigned", .Format = u"%S", .Arguments = {Slot(kNarrowText)},
                   .Size = 0, .Expected = "xyz\\xe9"},
        FormatCase{.Name = "NarrowStringA", .Format = u"%a!", .Arguments = {Slot("ok")}, .Size = 0, .Expected = "ok!"},
        FormatCase{.Name = "Zero", .Format = u"%d %x", .Arguments = {0, 0}, .Size = 0, .Expected = "0 0"},
        FormatCase{.Name = "Decimal", .Format = u"%d", .Arguments = {123456}, .Size = 0, .Expected = "123456"},
        FormatCase{.Name = "DecimalI", .Format = u"%i", .Arguments = {7}, .Size = 0, .Expected = "7"},
        FormatCase{.Name = "NegativeDecimal", .Format = u"%d", .Arguments = {static_cast<UINT64>(-42)}, .Size = 0,
                   .Expected = "-42"},
        FormatCase{.Name = "DecimalTakesLow32Bits", .Format = u"%d", .Arguments = {0x1FFFFFFFFULL}, .Size = 0,
                   .Expected = "-1"},
        FormatCase{.Name = "LongDecimal", .Format = u"%ld", .Arguments = {0x123456789ULL}, .Size = 0,
                   .Expected = "4886718345"},
        FormatCase{.Name = "LongDecimalMinimum", .Format = u"%ld", .Arguments = {0x8000000000000000ULL}, .Size = 0,
                   .Expected = "-9223372036854775808"},
        FormatCase{.Name = "Hex", .Format = u"%x", .Arguments = {0xABCDEF}, .Size = 0, .Expected = "abcdef"},
        FormatCase{.Name = "HexTakesLow32Bits", .Format = u"%x", .Arguments = {0x123456789ULL}, .Size = 0,
                   .Expected = "23456789"},
        FormatCase{.Name = "LongHex", .Format = u"%lx", .Arguments = {0x123456789ULL}, .Size = 0,
                   .Expected = "123456789"},
        FormatCase{.Name = "UpperHexMinusOne", .Format = u"%X", .Arguments = {kMinusOne}, .Size = 0,
                   .Expected = "FFFFFFFF"},
        FormatCase{.Name = "LowerHexMinusOne", .Format = u"%x", .Arguments = {kMinusOne}, .Size = 0,
                   .Expected = "ffffffff"},
        FormatCase{.Name = "LongUpperHexMinusOne", .Format = u"%lX", .Arguments = {kMinusOne}, .Size = 0,
                   .Expected = "FFFFFFFFFFFFFFFF"},
        FormatCase{.Name = "ZeroPaddedHex", .Format = u"%08x", .Arguments = {0xABC}, .Size = 0,
                   .Expected = "00000abc"},
        FormatCase{.Name = "SpacePaddedDecimal", .Format = u"%5d", .Arguments = {42}, .Size = 0, .Expected = "   42"},
        FormatCase{.Name = "SpacePaddedNegative", .Format = u"%5d", .Arguments = {static_cast<UINT64>(-42)},
                   .Size = 0, .Expected = "  -42"},
        FormatCase{.Name = "ZeroPaddedNegativeKeepsSignInFront", .Format = u"%05d",
                   .Arguments = {static_cast<UINT64>(-42)}, .Size = 0, .Expected = "-0042"},
        FormatCase{.Name = "TextLongerThanWidthIsNotCut", .Format = u"%2d", .Arguments = {12345}, .Size = 0,
                   .Expected = "12345"},
        FormatCase{.Name = "StarWidth", .Format = u"%*d", .Arguments = {4, 7}, .Size = 0, .Expected = "   7"},
        FormatCase{.Name = "WidthWithAZeroDigit", .Format = u"%10d", .Arguments = {7}, .Size = 0,
                   .Expected = "         7"},
        FormatCase{.Name = "StarWidthWithZeroFlag", .Format = u"%0*x", .Arguments = {4, 0xA}, .Size = 0,
                   .Expected = "000a"},
        FormatCase{.Name = "StarWidthTakesLow32Bits", .Format = u"%*d", .Arguments = {0x100000003ULL, 7}, .Size = 0,
                   .Expected = "  7"},
        FormatCase{.Name = "StarWidthConsumedByCharacter", .Format = u"%*c%d", .Arguments = {9, u'x', 5}, .Size = 0,
                   .Expected = "x5"},
        FormatCase{.Name = "WidthIgnoredByString", .Format = u"%8s|", .Arguments = {Slot(u"ab")}, .Size = 0,
                   .Expected = "ab|"},
        FormatCase{.Name = "DoubledPercent", .Format = u"100%%", .Arguments = {}, .Size = 0, .Expected = "100%"},
        FormatCase{.Name = "DoubledPercentBeforeALetter", .Format = u"%%d%d", .Arguments = {5}, .Size = 0,
                   .Expected = "%d5"},
        FormatCase{.Name = "UnknownConversionIsCopied", .Format = u"%u%d", .Arguments = {5}, .Size = 0,
                   .Expected = "u5"},
        FormatCase{.Name = "UnknownConversionDropsFlagAndWidth", .Format = u"%08u", .Arguments = {}, .Size = 0,
                   .Expected = "u"},
        FormatCase{.Name = "LoneTrailingPercent", .Format = u"ab%", .Arguments = {}, .Size = 0, .Expected = "ab"},
        FormatCase{.Name = "TrailingPercentWithWidth", .Format = u"ab%05", .Arguments = {}, .Size = 0,
                   .Expected = "ab"},
        FormatCase{.Name = "MinusFlagIsUnknown", .Format = u"%-5d%d", .Arguments = {3}, .Size = 0, .Expected = "-5d3"},
        FormatCase{.Name = "PlusFlagIsUnknown", .Format = u"%+d", .Arguments = {3}, .Size = 0, .Expected = "+d"},
        FormatCase{.Name = "SpaceFlagIsUnknown", .Format = u"% d", .Arguments = {3}, .Size = 0, .Expected = " d"},
        FormatCase{.Name = "HashFlagIsUnknown", .Format = u"%#x", .Arguments = {3}, .Size = 0, .Expected = "#x"},
        FormatCase{.Name = "Guid", .Format = u"%g", .Arguments = {Slot(&kFlowControlGuid)}, .Size = 0,
                   .Expected = "37499a9d-542f-4c89-a026-35da142094e4"},
        FormatCase{.Name = "UpperGuid", .Format = u"%G", .Arguments = {Slot(&kFlowControlGuid)}, .Size = 0,
                   .Expected = "37499A9D-542F-4C89-A026-35DA142094E4"},
        FormatCase{.Name = "UpperGuidFromItsFirstDigit", .Format = u"%G", .Arguments = {Slot(&kLetterGuid)}, .Size = 0,
                   .Expected = "ABCDEF01-BCDE-CDEF-DEF0-123456789ABC"},
        FormatCase{.Name = "GuidFieldsAreZeroPadded", .Format = u"%g", .Arguments = {Slot(&kSmallGuid)}, .Size = 0,
                   .Expected = "00000001-0002-0003-0001-020304050607"},
        FormatCase{.Name = "TextContinuesAfterGuid", .Format = u"{%g} %d", .Arguments = {Slot(&kSmallGuid), 9},
                   .Size = 0, .Expected = "{00000001-0002-0003-0001-020304050607} 9"},
        FormatCase{.Name = "TextContinuesAfterStatus", .Format = u"[%r] %d", .Arguments = {EFI_NOT_FOUND, 9},
                   .Size = 0, .Expected = "[EFI_NOT_FOUND] 9"}), RowName());

// Each cut row expects the first Size - 1 characters of the full text. "%08d" of -5 would be
// -0000005, and Size 4 keeps -00. The width 4294967297 is 2^32 + 1: wrapped to 32 bits it would be
// 1 and print 7, so the three spaces prove that it stays large. In CutBeforeStatus the plain text
// has used up the room before %r is reached.
INSTANTIATE_TEST_SUITE_P(
    SizeLimit, FormatStringTest,
    ::testing::Values(
        FormatCase{.Name = "OrdinaryTextCut", .Format = u"abcdef", .Arguments = {}, .Size = 4, .Expected = "abc"},
        FormatCase{.Name = "ExactFit", .Format = u"abc", .Arguments = {}, .Size = 4, .Expected = "abc"},
        FormatCase{.Name = "SizeOneWritesOnlyNul", .Format = u"abcdef", .Arguments = {}, .Size = 1, .Expected = ""},
        FormatCase{.Name = "SizeOneWithConversion", .Format = u"%d", .Arguments = {5}, .Size = 1, .Expected = ""},
        FormatCase{.Name = "CutInsideString", .Format = u"%s", .Arguments = {Slot(kWideText)}, .Size = 4,
                   .Expected = "abc"},
        FormatCase{.Name = "CutInsideNarrowString", .Format = u">%S", .Arguments = {Slot(kNarrowText)}, .Size = 3,
                   .Expected = ">x"},
        FormatCase{.Name = "CutInsideNumber", .Format = u"%d", .Arguments = {12345}, .Size = 3, .Expected = "12"},
        FormatCase{.Name = "CutInsidePadding", .Format = u"%8x", .Arguments = {1}, .Size = 4, .Expected = "   "},
        FormatCase{.Name = "CutInsideZeroPaddedNegative", .Format = u"%08d", .Arguments = {static_cast<UINT64>(-5)},
                   .Size = 4, .Expected = "-00"},
        FormatCase{.Name = "SaturatedWidthIsCut", .Format = u"%4294967297d", .Arguments = {7}, .Size = 4,
                   .Expected = "   "},
        FormatCase{.Name = "CutInsideGuid", .Format = u"%g tail", .Arguments = {Slot(&kFlowControlGuid)}, .Size = 10,
                   .Expected = "37499a9d-"},
        FormatCase{.Name = "CutInsideUpperGuid", .Format = u"%G", .Arguments = {Slot(&kFlowControlGuid)}, .Size = 12,
                   .Expected = "37499A9D-54"},
        FormatCase{.Name = "CutInsideStatusName", .Format = u"%r", .Arguments = {EFI_NOT_FOUND}, .Size = 6,
                   .Expected = "EFI_N"},
        FormatCase{.Name = "CutInsideStatusCode", .Format = u"%r", .Arguments = {EfiErrorCode(100)}, .Size = 14,
                   .Expected = "Status Code(6"},
        FormatCase{.Name = "CutBeforeStatus", .Format = u"ab%r", .Arguments = {EFI_NOT_FOUND}, .Size = 3,
                   .Expected = "ab"}), RowName());

// Kept apart from the table because FormatStringTest supplies a real buffer to every row and so
// can't express a null one.
class FormatStringNullTest : public ImageTest {};

// All bits set can't be mistaken for a length, whereas 0 is a valid result: an empty text, as with
// Size 1, returns it.
TEST_F(FormatStringNullTest, NullBufferOrFormatReportsAllBitsSet) {
  CHAR16 Buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  EXPECT_EQ(FormatStringN(nullptr, 4, u"abc"), ~UINTN{0});
  EXPECT_EQ(FormatStringN(Buffer, 4, nullptr), ~UINTN{0});
  EXPECT_EQ(FormatString(nullptr, u"abc"), ~UINTN{0});
  // With a null format the buffer isn't even terminated; an empty string would have put a NUL
  // here.
  EXPECT_EQ(Buffer[0], kSentinel);
}

// The table calls FormatStringN, so FormatString, which takes no size, needs a test of its own.
class FormatStringUnlimitedTest : public ImageTest {};

TEST_F(FormatStringUnlimitedTest, FormatStringHasNoLimit) {
  std::array<CHAR16, kBufferChars> Buffer;
  Buffer.fill(kSentinel);
  // The arguments are plain int constants here, not the ready-made 64-bit slots that the rows
  // pass.
  const UINTN Count = FormatString(Buffer.data(), u"%c[%d;%dH", 0x1B, 5, 10);
  // ESC, [, 5, ;, 1, 0 and H make seven; the NUL isn't counted.
  EXPECT_EQ(Count, 7u);
  // Builds the string up to the first NUL, so a terminator in the wrong place changes its length
  // and fails the comparison even if the count is right.
  EXPECT_EQ(std::u16string(Buffer.data()), u"\x1b[5;10H");
}

// A status without a name is printed as its low 32 bits in upper-case hex, without leading zeros.
// The group bits at the top are lost in that form: 0x2000000000000002 gives "Status Code(2)", and
// error 31 gives "Status Code(1F)".
struct StatusCase {
  const char* Name;
  // The top bits choose the group and the rest is the code within it, so the same low digits have
  // different names: 1 is EFI_LOAD_ERROR with bit 63 set, EFI_REQUEST_UNLOAD_IMAGE with bits 63
  // and 61, and EFI_DBE_EOF with bits 63 and 62.
  EFI_STATUS Status;
  const char* Expected;
};


class StatusConversionTest : public ImageTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusConversionTest, NamesTheStatus) {
  const StatusCase& Case = GetParam();
  // Left without a fill because this test reads just the first Count characters; writes behind the
  // text are checked by FormatStringTest.
  std::array<CHAR16, kBufferChars> Buffer;
  const UINTN Count = FormatStringN(Buffer.data(), kBufferChars, u"%r", Case.Status);
  // Narrow returns a std::string, so this compares the characters with Expected and not two
  // pointers.
  EXPECT_EQ(Narrow(Buffer.data(), Count), Case.Expected);
}

// The first and last name of every group, and the codes just outside each group.
INSTANTIATE_TEST_SUITE_P(
    Groups, StatusConversionTest,
    ::testing::Values(
        StatusCase{"Success", EFI_SUCCESS, "EFI_SUCCESS"},
        StatusCase{"FirstWarning", EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH"},
        StatusCase{"LastWarning", EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
        StatusCase{"WarningPastGroup", 5, "Status Code(5)"},
        StatusCase{"InterruptWarningPending", 0x2000000000000000ULL, "EFI_WARN_INTERRUPT_SOURCE_PENDING"},
        StatusCase{"InterruptWarningQuiesced", 0x2000000000000001ULL, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
        StatusCase{"InterruptWarningPastGroup", 0x2000000000000002ULL, "Status Code(2)"},
        StatusCase{"ErrorZeroHasNoName", EfiErrorCode(0), "Status Code(0)"},
        StatusCase{"FirstError", EfiErrorCode(1), "EFI_LOAD_ERROR"},
        StatusCase{"NotFound", EFI_NOT_FOUND, "EFI_NOT_FOUND"},
        StatusCase{"OutOfResources", EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
        StatusCase{"EndOfMedia", EfiErrorCode(28), "EFI_END_OF_MEDIA"},
        StatusCase{"Undefined29", EfiErrorCode(29), "EFI_UNDEFINED_29"},
        StatusCase{"LastError", EfiErrorCode(30), "EFI_UNDEFINED_30"},
        StatusCase{"ErrorPastGroup", EfiErrorCode(31), "Status Code(1F)"},
        StatusCase{"ErrorHundred", EfiErrorCode(100), "Status Code(64)"},
        StatusCase{"InterruptPending", 0xA000000000000000ULL, "EFI_INTERRUPT_PENDING"},
        StatusCase{"RequestUnloadImage", 0xA000000000000001ULL, "EFI_REQUEST_UNLOAD_IMAGE"},
        StatusCase{"NotAvailableYet", 0xA000000000000002ULL, "EFI_NOT_AVAILABLE_YET"},
        StatusCase{"InterruptErrorPastGroup", 0xA000000000000003ULL, "Status Code(3)"},
        StatusCase{"DatabaseZeroHasNoName", 0xC000000000000000ULL, "Status Code(0)"},
        StatusCase{"DatabaseEof", 0xC000000000000001ULL, "EFI_DBE_EOF"},
        StatusCase{"DatabaseBof", 0xC000000000000002ULL, "EFI_DBE_BOF"},
        StatusCase{"DatabasePastGroup", 0xC000000000000003ULL, "Status Code(3)"},
        StatusCase{"Bit62AloneHasNoName", 0x4000000000000001ULL, "Status Code(1)"},
        StatusCase{"AllHighBitsHaveNoName", 0xE000000000000001ULL, "Status Code(1)"},
        StatusCase{"CodeShowsLow32Bits", 0x0000000123456789ULL, "Status Code(23456789)"}), RowName());

}  // namespace
