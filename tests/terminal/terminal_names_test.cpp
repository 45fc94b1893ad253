// The terminal driver's names for firmware user interfaces.
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_driver.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// One row per language tag: the string handed to GetDriverName and the status it must return. A
// null `language` reaches the driver as a null pointer.
struct LanguageCase {
  const char* name;
  const CHAR8* language;
  EFI_STATUS status;
};

// The whole tag has to match, ignoring case: "EN-us" is accepted, while the bare "en" and the
// underscore in "en_US" give EFI_UNSUPPORTED. A null tag is a bad argument instead, with its own
// status.
const LanguageCase kLanguageCases[] = {
    {"Supported", "en-US", EFI_SUCCESS},
    {"LowerCase", "en-us", EFI_SUCCESS},
    {"MixedCase", "EN-us", EFI_SUCCESS},
    {"LanguageOnly", "en", EFI_UNSUPPORTED},
    {"ThreeLetterCode", "eng", EFI_UNSUPPORTED},
    {"OtherSeparator", "en_US", EFI_UNSUPPORTED},
    {"Null", nullptr, EFI_INVALID_PARAMETER},
};

class DriverName : public ImageTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(DriverName, AnswersForTheSupportedTagInAnyCase) {
  const CHAR16* name = nullptr;
  EXPECT_EQ(TerminalNames()->GetDriverName(TerminalNames(), GetParam().language, &name),
            GetParam().status);
  // The name is compared only after a success; the ASSERT ends the test before a null pointer
  // could reach the std::u16string constructor.
  if (GetParam().status == EFI_SUCCESS) {
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"ORV Terminal Driver");
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, DriverName, testing::ValuesIn(kLanguageCases), RowName());

TEST_F(ImageTest, DriverNameNeedsSomewhereToPutIt) {
  EXPECT_EQ(TerminalNames()->GetDriverName(TerminalNames(), "en-US", nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ImageTest, TerminalsHaveNoControllerNames) {
  const CHAR16* name = nullptr;
  EXPECT_EQ(TerminalNames()->GetControllerName(TerminalNames(), platform().ImageHandle(),
                                                     platform().ImageHandle(), "en-US", &name),
            EFI_UNSUPPORTED);
  // All-null arguments still give EFI_UNSUPPORTED, not the EFI_INVALID_PARAMETER that
  // GetDriverName returns for a null tag.
  EXPECT_EQ(TerminalNames()->GetControllerName(TerminalNames(), nullptr, nullptr, nullptr, nullptr),
            EFI_UNSUPPORTED);
  // The refused call must leave the caller's pointer as it was.
  EXPECT_EQ(name, nullptr);
}

TEST_F(ImageTest, BindingIsVersion0x10) { EXPECT_EQ(gTerminalDriverBinding.Version, 0x10u); }

}  // namespace
