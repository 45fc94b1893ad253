// Language-tag comparison of the component-name protocols.
#include "core/language.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using row_names::PrintTo;

// One ordered pair of tags and the expected answer. The test does not swap the two, so the prefix
// and empty cases need a row for each order.
struct TagCase {
  const char* Name;
  const char* First;
  const char* Second;
  bool Equal;
};


class LanguageTagsEqualTest : public ImageTest, public ::testing::WithParamInterface<TagCase> {};

// The result is compared with TRUE itself, so another non-zero value for equal tags fails as well.
TEST_P(LanguageTagsEqualTest, ComparesIgnoringLetterCase) {
  const TagCase& Case = GetParam();
  EXPECT_EQ(LanguageTagsEqual(Case.First, Case.Second), Case.Equal ? TRUE : FALSE);
}

// In ASCII a letter's two cases differ only in bit 0x20, as in 'A' 0x41 and 'a' 0x61. The same bit
// separates '@' 0x40 from '`' 0x60 and '[' 0x5B from '{' 0x7B, so a comparison that drops the bit
// without checking for a letter fails those two rows. The prefix rows fail if the comparison stops
// at the end of the shorter tag.
INSTANTIATE_TEST_SUITE_P(
    Tags, LanguageTagsEqualTest,
    ::testing::Values(TagCase{.Name = "Identical", .First = "en-US", .Second = "en-US", .Equal = true},
                      TagCase{.Name = "LowerAgainstUpper", .First = "en-us", .Second = "EN-US", .Equal = true},
                      TagCase{.Name = "MixedCase", .First = "eN-uS", .Second = "En-Us", .Equal = true},
                      TagCase{.Name = "DigitsMatchThemselves", .First = "es-419", .Second = "ES-419", .Equal = true},
                      TagCase{.Name = "BothEmpty", .First = "", .Second = "", .Equal = true},
                      TagCase{.Name = "NonLettersMustBeIdentical", .First = "en-US", .Second = "en_US",
                              .Equal = false},
                      // Characters one case bit away from a letter are not letters.
                      TagCase{.Name = "AtSignIsNotGraveAccent", .First = "a@", .Second = "a`", .Equal = false},
                      TagCase{.Name = "BracketIsNotBrace", .First = "x[", .Second = "x{", .Equal = false},
                      TagCase{.Name = "DifferentLetters", .First = "fr-FR", .Second = "en-US", .Equal = false},
                      TagCase{.Name = "FirstIsPrefix", .First = "en", .Second = "en-US", .Equal = false},
                      TagCase{.Name = "SecondIsPrefix", .First = "en-US", .Second = "en", .Equal = false},
                      TagCase{.Name = "FirstEmpty", .First = "", .Second = "en", .Equal = false},
                      TagCase{.Name = "SecondEmpty", .First = "en", .Second = "", .Equal = false}), RowName());

}  // namespace
