// UTF-8 from the command line or a terminal to the UCS-2 that UEFI text takes, and
// back for what the front page shows.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Characters beyond the Basic Multilingual Plane, and broken sequences, become U+FFFD.
std::u16string Utf8ToUcs2(std::string_view text);
std::string Ucs2ToUtf8(std::u16string_view text);

}  // namespace console
