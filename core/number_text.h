// Numbers written out as text, for the few texts the image puts together itself:
// the parameters of the terminal's control sequences and the names of serial ports.
#pragma once

#include "include/uefi/base.h"

inline constexpr UINT32 DECIMAL_BASE = 10;
inline constexpr UINT32 HEXADECIMAL_BASE = 16;
// Digits of the longest 32-bit number, in decimal.
inline constexpr UINTN MOST_NUMBER_DIGITS = 10;

// Writes Value in Base (10, or 16 with upper-case digits) at At, without leading
// zeros, and returns the end of the digits. CHAR is the text's character type.
template <typename CHAR>
CHAR* PutNumber(CHAR* At, UINT32 Value, UINT32 Base) {
  CHAR Digits[MOST_NUMBER_DIGITS];
  UINTN Count = 0;
  do {
    const UINT32 Digit = Value % Base;
    Digits[Count++] = static_cast<CHAR>(Digit < DECIMAL_BASE ? '0' + Digit : 'A' + (Digit - DECIMAL_BASE));
    Value /= Base;
  } while (Value != 0);
  while (Count != 0) *At++ = Digits[--Count];
  return At;
}
