// Language-tag comparison of the component-name protocols.
#include "core/language.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using row_names::PrintTo;

struct TagCase {
  const char* Name;
  const char* First;
  const char* Second;
  bool Equal;
};


class LanguageTagsEqualTest : public ImageTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(LanguageTagsEqualTest, ComparesIgnoringLetterCase) {
  const TagCase& Case = GetParam();
  EXPECT_EQ(LanguageTagsEqual(Case.First, Case.Second), Case.Equal ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, LanguageTagsEqualTest,
    ::testing::Values(TagCase{"Identical", "en-US", "en-US", true},
                      TagCase{"LowerAgainstUpper", "en-us", "EN-US", true},
                      TagCase{"MixedCase", "eN-uS", "En-Us", true},
                      TagCase{"DigitsMatchThemselves", "es-419", "ES-419", true},
                      TagCase{"BothEmpty", "", "", true},
                      TagCase{"NonLettersMustBeIdentical", "en-US", "en_US", false},
                      // Characters one case bit away from a letter are not letters.
                      TagCase{"AtSignIsNotGraveAccent", "a@", "a`", false},
                      TagCase{"BracketIsNotBrace", "x[", "x{", false},
                      TagCase{"DifferentLetters", "fr-FR", "en-US", false},
                      TagCase{"FirstIsPrefix", "en", "en-US", false},
                      TagCase{"SecondIsPrefix", "en-US", "en", false},
                      TagCase{"FirstEmpty", "", "en", false},
                      TagCase{"SecondEmpty", "en", "", false}), RowName());

}  // namespace
