// UCS-2 text formatter: walks the format, copies ordinary characters and expands
// each conversion straight into the caller's buffer, never past its size.
#include "core/format.h"

#include "core/status_names.h"

namespace {

constexpr UINTN kAllBitsSet = ~UINTN{0};

// Room for the 20 digits of the largest 64-bit value, a sign and a NUL.
constexpr UINTN kNumberRoom = 22;
// Widths given as digits saturate at the largest signed 32-bit value.
constexpr UINT32 kMaxWidth = 0x7FFFFFFF;
constexpr UINTN kDecimal = 10;
constexpr UINTN kHexadecimal = 16;
constexpr CHAR8 kDigits[] = "0123456789abcdef";

constexpr CHAR16 kGuidFormat[] = u"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
constexpr CHAR16 kStatusNameFormat[] = u"%S";
constexpr CHAR16 kStatusCodeFormat[] = u"%S(%X)";
constexpr CHAR8 kStatusCodeText[] = "Status Code";

// The caller's buffer and how far it has been filled.
struct TEXT_SINK {
  CHAR16* Buffer;
  UINTN Size;  // characters including the NUL; 0 for no limit
  UINTN Count;
};

// The argument list, wrapped so helpers can take their arguments from it in turn.
struct ARGUMENTS {
  va_list List;
};

// What was read between "%" and the conversion character.
struct CONVERSION {
  CHAR16 Pad;
  UINT32 Width;
  bool Is64;
};

// Only one place left: it is kept for the NUL.
bool IsFull(const TEXT_SINK& Sink) { return Sink.Size != 0 && Sink.Count >= Sink.Size - 1; }

bool Put(TEXT_SINK& Sink, CHAR16 Char) {
  if (IsFull(Sink)) {
    return false;
  }
  Sink.Buffer[Sink.Count++] = Char;
  return true;
}

void PutRepeated(TEXT_SINK& Sink, CHAR16 Char, UINTN Count) {
  for (UINTN Index = 0; Index < Count && Put(Sink, Char); ++Index) {
  }
}

// The size a nested text may use from the current position, NUL included.
UINTN RemainingSize(const TEXT_SINK& Sink) { return Sink.Size == 0 ? 0 : Sink.Size - Sink.Count; }

UINT64 NextSlot(ARGUMENTS& Arguments) { return va_arg(Arguments.List, UINT64); }

const VOID* NextPointer(ARGUMENTS& Arguments) { return va_arg(Arguments.List, const VOID*); }

CHAR16 ToUpper(CHAR16 Char) { return (Char >= u'a' && Char <= u'z') ? static_cast<CHAR16>(Char - u'a' + u'A') : Char; }

// Reads a run of decimal digits; End receives the first character that is not one.
UINT32 ParseDecimal(const CHAR16* Text, const CHAR16** End) {
  UINT32 Value = 0;
  for (; *Text >= u'0' && *Text <= u'9'; ++Text) {
    const UINT32 Digit = static_cast<UINT32>(*Text - u'0');
    Value = (Value > (kMaxWidth - Digit) / kDecimal) ? kMaxWidth : Value * kDecimal + Digit;
  }
  *End = Text;
  return Value;
}

// Writes the digits of Value least significant first, then "-" for a negative
// decimal value, then a NUL; returns the number of characters before the NUL.
// Hexadecimal takes the value as unsigned: all 64 bits with Is64, else the low 32.
UINTN ValueToText(INT64 Value, CHAR8* Scratch, UINTN Base, bool Is64) {
  const bool Negative = Base == kDecimal && Value < 0;
  UINT64 Magnitude = static_cast<UINT64>(Value);
  if (Negative) {
    Magnitude = 0 - Magnitude;
  } else if (!Is64) {
    Magnitude = static_cast<UINT32>(Magnitude);
  }
  UINTN Length = 0;
  do {
    Scratch[Length++] = kDigits[Magnitude % Base];
    Magnitude /= Base;
  } while (Magnitude != 0);
  if (Negative) {
    Scratch[Length++] = '-';
  }
  Scratch[Length] = '\0';
  return Length;
}

// A number conversion. Pad characters go in front of the text, except that zeros
// go behind a minus sign so the result still reads as the number ("-0042").
void WriteNumber(TEXT_SINK& Sink, const CONVERSION& Conversion, UINT64 Slot, UINTN Base, bool Upper) {
  const INT64 Value =
      Conversion.Is64 ? static_cast<INT64>(Slot) : static_cast<INT64>(static_cast<INT32>(static_cast<UINT32>(Slot)));
  CHAR8 Digits[kNumberRoom];
  CHAR16 Text[kNumberRoom];
  const UINTN Length = ValueToText(Value, Digits, Base, Conversion.Is64);
  for (UINTN Index = 0; Index < Length; ++Index) {
    const CHAR16 Char = static_cast<UINT8>(Digits[Length - 1 - Index]);
    Text[Index] = Upper ? ToUpper(Char) : Char;
  }
  Text[Length] = u'\0';

  UINTN Start = 0;
  if (Conversion.Pad == u'0' && Text[0] == u'-') {
    Put(Sink, u'-');
    Start = 1;
  }
  if (Conversion.Width > Length) {
    PutRepeated(Sink, Conversion.Pad, Conversion.Width - Length);
  }
  for (UINTN Index = Start; Index < Length && Put(Sink, Text[Index]); ++Index) {
  }
}

void WriteString(TEXT_SINK& Sink, const CHAR16* Text) {
  for (; *Text != u'\0' && Put(Sink, *Text); ++Text) {
  }
}

void WriteNarrowString(TEXT_SINK& Sink, const CHAR8* Text) {
  for (; *Text != '\0' && Put(Sink, static_cast<UINT8>(*Text)); ++Text) {
  }
}

// The GUID is formatted into the rest of the caller's buffer, then folded to upper
// case for %G.
void WriteGuid(TEXT_SINK& Sink, const EFI_GUID* Guid, bool Upper) {
  CHAR16* Start = Sink.Buffer + Sink.Count;
  const UINTN Written = FormatStringN(
      Start, RemainingSize(Sink), kGuidFormat, UINT64{Guid->Data1}, UINT64{Guid->Data2}, UINT64{Guid->Data3},
      UINT64{Guid->Data4[0]}, UINT64{Guid->Data4[1]}, UINT64{Guid->Data4[2]}, UINT64{Guid->Data4[3]},
      UINT64{Guid->Data4[4]}, UINT64{Guid->Data4[5]}, UINT64{Guid->Data4[6]}, UINT64{Guid->Data4[7]});
  if (Upper) {
    for (UINTN Index = 0; Index < Written; ++Index) {
      Start[Index] = ToUpper(Start[Index]);
    }
  }
  Sink.Count += Written;
}

// The status code's name, or "Status Code(<low 32 bits in hexadecimal>)".
void WriteStatus(TEXT_SINK& Sink, EFI_STATUS Status) {
  CHAR16* Start = Sink.Buffer + Sink.Count;
  const CHAR8* Name = StatusName(Status);
  Sink.Count += (Name != nullptr) ? FormatStringN(Start, RemainingSize(Sink), kStatusNameFormat, Name)
                                  : FormatStringN(Start, RemainingSize(Sink), kStatusCodeFormat, kStatusCodeText,
                                                  UINT64{Status});
}

// Reads the optional "0" flag, width and "l" that follow a "%"; Cursor is left on
// the conversion character.
CONVERSION ReadConversion(const CHAR16*& Cursor, ARGUMENTS& Arguments) {
  CONVERSION Conversion = {u' ', 0, false};
  if (*Cursor == u'0') {
    Conversion.Pad = u'0';
    ++Cursor;
  }
  if (*Cursor == u'*') {
    Conversion.Width = static_cast<UINT32>(NextSlot(Arguments));
    ++Cursor;
  } else {
    Conversion.Width = ParseDecimal(Cursor, &Cursor);
  }
  if (*Cursor == u'l') {
    Conversion.Is64 = true;
    ++Cursor;
  }
  return Conversion;
}

// Expands one conversion; false when Char is not a conversion character, in which
// case no argument has been taken.
bool WriteConversion(TEXT_SINK& Sink, CHAR16 Char, const CONVERSION& Conversion, ARGUMENTS& Arguments) {
  switch (Char) {
    case u'c':
      Put(Sink, static_cast<CHAR16>(NextSlot(Arguments)));
      return true;
    case u's':
      WriteString(Sink, static_cast<const CHAR16*>(NextPointer(Arguments)));
      return true;
    case u'S':
    case u'a':
      WriteNarrowString(Sink, static_cast<const CHAR8*>(NextPointer(Arguments)));
      return true;
    case u'd':
    case u'i':
      WriteNumber(Sink, Conversion, NextSlot(Arguments), kDecimal, false);
      return true;
    case u'x':
      WriteNumber(Sink, Conversion, NextSlot(Arguments), kHexadecimal, false);
      return true;
    case u'X':
      WriteNumber(Sink, Conversion, NextSlot(Arguments), kHexadecimal, true);
      return true;
    case u'g':
      WriteGuid(Sink, static_cast<const EFI_GUID*>(NextPointer(Arguments)), false);
      return true;
    case u'G':
      WriteGuid(Sink, static_cast<const EFI_GUID*>(NextPointer(Arguments)), true);
      return true;
    case u'r':
      WriteStatus(Sink, NextSlot(Arguments));
      return true;
    default:
      return false;
  }
}

}  // namespace

UINTN FormatStringV(CHAR16* Buffer, UINTN Size, const CHAR16* Format, va_list Arguments) {
  if (Buffer == nullptr || Format == nullptr) {
    return kAllBitsSet;
  }
  TEXT_SINK Sink = {Buffer, Size, 0};
  ARGUMENTS Remaining;
  va_copy(Remaining.List, Arguments);

  const CHAR16* Cursor = Format;
  while (*Cursor != u'\0' && !IsFull(Sink)) {
    if (*Cursor != u'%') {
      Put(Sink, *Cursor++);
      continue;
    }
    ++Cursor;
    if (*Cursor == u'%') {
      Put(Sink, *Cursor++);
      continue;
    }
    const CONVERSION Conversion = ReadConversion(Cursor, Remaining);
    if (*Cursor == u'\0') {
      break;
    }
    if (!WriteConversion(Sink, *Cursor, Conversion, Remaining)) {
      Put(Sink, *Cursor);
    }
    ++Cursor;
  }

  va_end(Remaining.List);
  Buffer[Sink.Count] = u'\0';
  return Sink.Count;
}

UINTN FormatStringN(CHAR16* Buffer, UINTN Size, const CHAR16* Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  const UINTN Count = FormatStringV(Buffer, Size, Format, Arguments);
  va_end(Arguments);
  return Count;
}

UINTN FormatString(CHAR16* Buffer, const CHAR16* Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  const UINTN Count = FormatStringV(Buffer, 0, Format, Arguments);
  va_end(Arguments);
  return Count;
}
