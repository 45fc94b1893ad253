// UTF-8 from the command line or a terminal to the UCS-2 that UEFI text takes, and
// back for what the front page shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
size_t Utf8SequenceLength(unsigned char lead);
inline bool Utf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Characters beyond the Basic Multilingual Plane, and broken sequences, become U+FFFD.
std::u16string Utf8ToUcs2(std::string_view text);
std::string Ucs2ToUtf8(std::u16string_view text);

}  // namespace console
