// Code page 437, the character set of a PC-ANSI terminal: what a terminal set to
// that code page shows for each byte above 0x7F (accented letters, box lines,
// blocks, Greek letters and signs), so that a UTF-8 terminal can show the same.
#pragma once

#include <cstdint>
#include <string>

namespace console {

// The UTF-8 form of the character a code page 437 terminal shows for a byte of
// 0x80 or above; bytes below 0x80 stand for themselves.
std::string Cp437ToUtf8(uint8_t byte);

}  // namespace console
