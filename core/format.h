// UCS-2 text formatter. The image's own texts (the terminal's control sequences and
// the serial ports' names) are put together from their parts with the few lines of
// core/number_text.h instead: nothing in the image calls the formatter, so the
// linker leaves it out of the PE image.
//
// Conversions: %c %s %S %a %d %i %x %X %g %G %r, with an optional "0" pad flag, a
// width ("*" or decimal digits) and "l" for 64-bit numbers. Every argument takes one
// 64-bit slot of the argument list; 32-bit and 16-bit conversions read its low part.
// Size counts characters including the terminating NUL; a size of 0 means the
// caller guarantees room for the whole text. The result is the number of characters
// written, NUL not counted, or the UINTN maximum when Buffer or Format is null.
#pragma once

#include <stdarg.h>

#include "include/uefi/base.h"

UINTN FormatStringV(CHAR16* Buffer, UINTN Size, const CHAR16* Format, va_list Arguments);
UINTN FormatStringN(CHAR16* Buffer, UINTN Size, const CHAR16* Format, ...);
UINTN FormatString(CHAR16* Buffer, const CHAR16* Format, ...);
