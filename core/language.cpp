// Case-insensitive comparison of language tags.
#include "core/language.h"

namespace {

// Folded values of non-letters. The two sides get different values, so a pair of
// non-letters that differ never compares equal after folding.
constexpr int kFirstNonLetter = 0x100;
constexpr int kSecondNonLetter = 0x101;

int FoldLetter(CHAR8 Char, int NonLetter) {
  if (Char >= 'A' && Char <= 'Z') {
    return Char;
  }
  if (Char >= 'a' && Char <= 'z') {
    return Char - 'a' + 'A';
  }
  return NonLetter;
}

}  // namespace

BOOLEAN LanguageTagsEqual(const CHAR8* First, const CHAR8* Second) {
  for (; *First != '\0'; ++First, ++Second) {
    if (*First != *Second && FoldLetter(*First, kFirstNonLetter) != FoldLetter(*Second, kSecondNonLetter)) {
      return FALSE;
    }
  }
  return *Second == '\0' ? TRUE : FALSE;
}
