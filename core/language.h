// Comparison of the language tags that component-name callers pass ("en-US").
#pragma once

#include "include/uefi/base.h"

// True when the two NUL-terminated tags are equal ignoring the case of ASCII
// letters; any other character must match exactly.
BOOLEAN LanguageTagsEqual(const CHAR8* First, const CHAR8* Second);
