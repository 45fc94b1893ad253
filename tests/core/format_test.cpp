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

constexpr CHAR16 kSentinel = 0xA5A5;
constexpr size_t kBufferChars = 128;
constexpr UINT64 kMinusOne = ~UINT64{0};

// Readable text for failure messages: printable ASCII as is, the rest as \xNN.
std::string Narrow(const CHAR16* Text, size_t Length) {
  std::string Result;
  for (size_t Index = 0; Index < Length; ++Index) {
    const CHAR16 Char = Text[Index];
    if (Char >= 0x20 && Char < 0x7F) {
      Result += static_cast<char>(Char);
    } else {
      char Escape[16];
      snprintf(Escape, sizeof Escape, "\\x%x", static_cast<unsigned>(Char));
      Result += Escape;
    }
  }
  return Result;
}

UINT64 Slot(const void* Pointer) { return reinterpret_cast<uintptr_t>(Pointer); }

constexpr EFI_GUID kFlowControlGuid = {0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
constexpr EFI_GUID kSmallGuid = {0x1, 0x2, 0x3, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7}};

struct FormatCase {
  const char* Name;
  const CHAR16* Format;
  std::vector<UINT64> Arguments;  // one 64-bit slot each, at most six
  UINTN Size;                     // 0: no limit
  std::string Expected;           // as Narrow() shows it
};


class FormatStringTest : public ImageTest, public ::testing::WithParamInterface<FormatCase> {};

// Every row runs through FormatStringN. The count decides how much text is compared,
// so a wrong count fails the row; a NUL must follow the text, and nothing behind
// the NUL may be touched.
TEST_P(FormatStringTest, WritesExpectedText) {
  const FormatCase& Case = GetParam();
  std::array<UINT64, 6> Slots{};
  std::copy(Case.Arguments.begin(), Case.Arguments.end(), Slots.begin());
  // A limited buffer is exactly Size characters long, so that the sanitizer build
  // reports any access beyond it.
  std::vector<CHAR16> Buffer(Case.Size != 0 ? Case.Size : kBufferChars, kSentinel);

  const UINTN Count = FormatStringN(Buffer.data(), Case.Size, Case.Format, Slots[0], Slots[1], Slots[2], Slots[3],
                                    Slots[4], Slots[5]);

  ASSERT_LT(Count, Buffer.size());
  EXPECT_EQ(Narrow(Buffer.data(), Count), Case.Expected);
  EXPECT_EQ(Buffer[Count], u'\0');
  for (size_t Index = Count + 1; Index < Buffer.size(); ++Index) {
    ASSERT_EQ(Buffer[Index], kSentinel) << "stray write at " << Index;
  }
}

const CHAR16 kWideText[] = u"abcdef";
const CHAR8 kNarrowText[] = "xyz\xE9";

INSTANTIATE_TEST_SUITE_P(
    Conversions, FormatStringTest,
    ::testing::Values(
        FormatCase{"CursorPosition", u"%c[%d;%dH", {0x1B, 5, 10}, 0, "\\x1b[5;10H"},
        FormatCase{"ThreeAttributes", u"%c[%d;%d;%dm", {0x1B, 0, 37, 40}, 0, "\\x1b[0;37;40m"},
        FormatCase{"PciPortName", u"COM (Pci Dev%X, Func%X)", {0x1F, 7}, 0, "COM (Pci Dev1F, Func7)"},
        FormatCase{"PciMultiPortName", u"COM (Pci Dev%X, Func%X, Port%X)", {0x1C, 3, 1}, 0,
                   "COM (Pci Dev1C, Func3, Port1)"},
        FormatCase{"Character", u"<%c>", {u'A'}, 0, "<A>"},
        FormatCase{"CharacterTakesLow16Bits", u"%c", {0x10042}, 0, "B"},
        FormatCase{"WideString", u"[%s]", {Slot(kWideText)}, 0, "[abcdef]"},
        FormatCase{"NarrowStringWidensBytesUnsigned", u"%S", {Slot(kNarrowText)}, 0, "xyz\\xe9"},
        FormatCase{"NarrowStringA", u"%a!", {Slot("ok")}, 0, "ok!"},
        FormatCase{"Zero", u"%d %x", {0, 0}, 0, "0 0"},
        FormatCase{"Decimal", u"%d", {123456}, 0, "123456"},
        FormatCase{"DecimalI", u"%i", {7}, 0, "7"},
        FormatCase{"NegativeDecimal", u"%d", {static_cast<UINT64>(-42)}, 0, "-42"},
        FormatCase{"DecimalTakesLow32Bits", u"%d", {0x1FFFFFFFFULL}, 0, "-1"},
        FormatCase{"LongDecimal", u"%ld", {0x123456789ULL}, 0, "4886718345"},
        FormatCase{"LongDecimalMinimum", u"%ld", {0x8000000000000000ULL}, 0, "-9223372036854775808"},
        FormatCase{"Hex", u"%x", {0xABCDEF}, 0, "abcdef"},
        FormatCase{"HexTakesLow32Bits", u"%x", {0x123456789ULL}, 0, "23456789"},
        FormatCase{"LongHex", u"%lx", {0x123456789ULL}, 0, "123456789"},
        FormatCase{"UpperHexMinusOne", u"%X", {kMinusOne}, 0, "FFFFFFFF"},
        FormatCase{"LowerHexMinusOne", u"%x", {kMinusOne}, 0, "ffffffff"},
        FormatCase{"LongUpperHexMinusOne", u"%lX", {kMinusOne}, 0, "FFFFFFFFFFFFFFFF"},
        FormatCase{"ZeroPaddedHex", u"%08x", {0xABC}, 0, "00000abc"},
        FormatCase{"SpacePaddedDecimal", u"%5d", {42}, 0, "   42"},
        FormatCase{"SpacePaddedNegative", u"%5d", {static_cast<UINT64>(-42)}, 0, "  -42"},
        FormatCase{"ZeroPaddedNegativeKeepsSignInFront", u"%05d", {static_cast<UINT64>(-42)}, 0, "-0042"},
        FormatCase{"TextLongerThanWidthIsNotCut", u"%2d", {12345}, 0, "12345"},
        FormatCase{"StarWidth", u"%*d", {4, 7}, 0, "   7"},
        FormatCase{"StarWidthWithZeroFlag", u"%0*x", {4, 0xA}, 0, "000a"},
        FormatCase{"StarWidthTakesLow32Bits", u"%*d", {0x100000003ULL, 7}, 0, "  7"},
        FormatCase{"StarWidthConsumedByCharacter", u"%*c%d", {9, u'x', 5}, 0, "x5"},
        FormatCase{"WidthIgnoredByString", u"%8s|", {Slot(u"ab")}, 0, "ab|"},
        FormatCase{"DoubledPercent", u"100%%", {}, 0, "100%"},
        FormatCase{"UnknownConversionIsCopied", u"%u%d", {5}, 0, "u5"},
        FormatCase{"UnknownConversionDropsFlagAndWidth", u"%08u", {}, 0, "u"},
        FormatCase{"LoneTrailingPercent", u"ab%", {}, 0, "ab"},
        FormatCase{"TrailingPercentWithWidth", u"ab%05", {}, 0, "ab"},
        FormatCase{"MinusFlagIsUnknown", u"%-5d%d", {3}, 0, "-5d3"},
        FormatCase{"PlusFlagIsUnknown", u"%+d", {3}, 0, "+d"},
        FormatCase{"SpaceFlagIsUnknown", u"% d", {3}, 0, " d"},
        FormatCase{"HashFlagIsUnknown", u"%#x", {3}, 0, "#x"},
        FormatCase{"Guid", u"%g", {Slot(&kFlowControlGuid)}, 0, "37499a9d-542f-4c89-a026-35da142094e4"},
        FormatCase{"UpperGuid", u"%G", {Slot(&kFlowControlGuid)}, 0, "37499A9D-542F-4C89-A026-35DA142094E4"},
        FormatCase{"GuidFieldsAreZeroPadded", u"%g", {Slot(&kSmallGuid)}, 0, "00000001-0002-0003-0001-020304050607"},
        FormatCase{"TextContinuesAfterGuid", u"{%g} %d", {Slot(&kSmallGuid), 9}, 0,
                   "{00000001-0002-0003-0001-020304050607} 9"},
        FormatCase{"TextContinuesAfterStatus", u"[%r] %d", {EFI_NOT_FOUND, 9}, 0, "[EFI_NOT_FOUND] 9"}), RowName());

INSTANTIATE_TEST_SUITE_P(
    SizeLimit, FormatStringTest,
    ::testing::Values(
        FormatCase{"OrdinaryTextCut", u"abcdef", {}, 4, "abc"},
        FormatCase{"ExactFit", u"abc", {}, 4, "abc"},
        FormatCase{"SizeOneWritesOnlyNul", u"abcdef", {}, 1, ""},
        FormatCase{"SizeOneWithConversion", u"%d", {5}, 1, ""},
        FormatCase{"CutInsideString", u"%s", {Slot(kWideText)}, 4, "abc"},
        FormatCase{"CutInsideNarrowString", u">%S", {Slot(kNarrowText)}, 3, ">x"},
        FormatCase{"CutInsideNumber", u"%d", {12345}, 3, "12"},
        FormatCase{"CutInsidePadding", u"%8x", {1}, 4, "   "},
        FormatCase{"CutInsideZeroPaddedNegative", u"%08d", {static_cast<UINT64>(-5)}, 4, "-00"},
        FormatCase{"SaturatedWidthIsCut", u"%4294967297d", {7}, 4, "   "},
        FormatCase{"CutInsideGuid", u"%g tail", {Slot(&kFlowControlGuid)}, 10, "37499a9d-"},
        FormatCase{"CutInsideUpperGuid", u"%G", {Slot(&kFlowControlGuid)}, 12, "37499A9D-54"},
        FormatCase{"CutInsideStatusName", u"%r", {EFI_NOT_FOUND}, 6, "EFI_N"},
        FormatCase{"CutInsideStatusCode", u"%r", {EfiErrorCode(100)}, 14, "Status Code(6"},
        FormatCase{"CutBeforeStatus", u"ab%r", {EFI_NOT_FOUND}, 3, "ab"}), RowName());

class FormatStringNullTest : public ImageTest {};

TEST_F(FormatStringNullTest, NullBufferOrFormatReportsAllBitsSet) {
  CHAR16 Buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  EXPECT_EQ(FormatStringN(nullptr, 4, u"abc"), ~UINTN{0});
  EXPECT_EQ(FormatStringN(Buffer, 4, nullptr), ~UINTN{0});
  EXPECT_EQ(FormatString(nullptr, u"abc"), ~UINTN{0});
  EXPECT_EQ(Buffer[0], kSentinel);
}

class FormatStringUnlimitedTest : public ImageTest {};

TEST_F(FormatStringUnlimitedTest, FormatStringHasNoLimit) {
  std::array<CHAR16, kBufferChars> Buffer;
  Buffer.fill(kSentinel);
  const UINTN Count = FormatString(Buffer.data(), u"%c[%d;%dH", 0x1B, 5, 10);
  EXPECT_EQ(Count, 7u);
  EXPECT_EQ(std::u16string(Buffer.data()), u"\x1b[5;10H");
}

struct StatusCase {
  const char* Name;
  EFI_STATUS Status;
  const char* Expected;
};


class StatusConversionTest : public ImageTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusConversionTest, NamesTheStatus) {
  const StatusCase& Case = GetParam();
  std::array<CHAR16, kBufferChars> Buffer;
  const UINTN Count = FormatStringN(Buffer.data(), kBufferChars, u"%r", Case.Status);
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
