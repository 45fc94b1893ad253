// How one UCS-2 character becomes the bytes a terminal of each type is sent.
#pragma once

#include "include/uefi/base.h"

inline constexpr UINTN MAX_BYTES_PER_CHAR = 3;

struct TRANSLATED_CHAR {
  UINT8 Bytes[MAX_BYTES_PER_CHAR];
  UINT8 Count;
  // The character went through the box-glyph table or needed a multi-byte UTF-8 form.
  BOOLEAN Translated;
  // The terminal cannot show the character; it was replaced by ".".
  BOOLEAN Unrecognised;
};

// The byte a PC-ANSI terminal gets for a character from 0x100 up; 0 when there is none.
UINT8 UnicodeToPcAnsi(CHAR16 Char);
// The UTF-8 form of one 16-bit value (surrogates are encoded one by one); returns
// the number of bytes written to Utf8, 1 to 3.
UINT8 UnicodeToUtf8(CHAR16 Char, UINT8 Utf8[MAX_BYTES_PER_CHAR]);
// The bytes a terminal of TerminalType is sent for Char (not NUL). Under plain text
// output every translated character becomes a single space.
TRANSLATED_CHAR TranslateChar(UINT32 TerminalType, UINT8 PlainTextOutput, CHAR16 Char);
// Every terminal type is sent an ASCII character as its own byte, plain text output
// or not, so output can take the byte without the translation.
inline BOOLEAN PassesUnchanged(CHAR16 Char) { return Char < 0x80; }
// Whether a terminal of TerminalType shows Char in one cell and moves one column
// right, as it does for printable ASCII. Not so for control characters, C1 codes, and
// characters a terminal may draw double-width or combine with the one before.
BOOLEAN StepsOneCell(UINT32 TerminalType, UINT8 PlainTextOutput, CHAR16 Char);
