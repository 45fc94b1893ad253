#include "terminal/output/char_translation.h"

#include "core/build_options.h"
#include "core/record_from.h"
#include "terminal/output/box_glyphs.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_types.h"

namespace {

constexpr CHAR16 FIRST_NON_ASCII = 0x80;
constexpr CHAR16 FIRST_NON_LATIN1 = 0x100;
constexpr CHAR16 FIRST_THREE_BYTE_UTF8 = 0x800;
constexpr UINT8 UNRECOGNISED_GLYPH = '.';
constexpr UINT8 PLAIN_TEXT_STAND_IN = ' ';

constexpr UINT8 UTF8_LEAD_TWO = 0xC0;
constexpr UINT8 UTF8_LEAD_THREE = 0xE0;
constexpr UINT8 UTF8_CONTINUATION = 0x80;
constexpr UINT8 UTF8_PAYLOAD_MASK = 0x3F;

constexpr UINT8 FIRST_PRINTABLE = 0x20;
constexpr UINT8 LAST_PRINTABLE = 0x7F;
// Bytes from 0xA0 up are printable on an 8-bit terminal; 0x80 to 0x9F are C1 codes.
constexpr UINT8 FIRST_PRINTABLE_HIGH_BYTE = 0xA0;
// Latin-1 and the Latin extensions (U+00A0 to U+02FF) are single-width and combine
// with nothing.
constexpr CHAR16 FIRST_SINGLE_WIDTH_LATIN = 0xA0;
constexpr CHAR16 LAST_SINGLE_WIDTH_LATIN = 0x2FF;

TRANSLATED_CHAR OneByte(UINT8 Byte, BOOLEAN Translated, BOOLEAN Unrecognised) {
  TRANSLATED_CHAR Result = {};
  Result.Bytes[0] = Byte;
  Result.Count = 1;
  Result.Translated = Translated;
  Result.Unrecognised = Unrecognised;
  return Result;
}

// A table glyph, or "." when the terminal has none for the character.
TRANSLATED_CHAR GlyphOrDot(UINT8 Glyph) {
  if (Glyph != 0) return OneByte(Glyph, TRUE, FALSE);
  return OneByte(UNRECOGNISED_GLYPH, TRUE, TRUE);
}

// The translators of the terminal types (TerminalTypeTable): the bytes a VT100 or
// VT100+ (ASCII and the stand-in glyphs), a VT-UTF8 (UTF-8) and a PC-ANSI terminal
// (Latin-1 and code-page 437 glyphs) is sent for Char.
TRANSLATED_CHAR TranslateVt100(CHAR16 Char) {
  if (Char < FIRST_NON_ASCII) return OneByte(static_cast<UINT8>(Char), FALSE, FALSE);
  const BOX_GLYPH* Glyph = LookupBoxGlyph(Char);
  return GlyphOrDot(Glyph != nullptr ? Glyph->Ascii : 0);
}

// Values 0x80 to 0xFF go out as their own byte here, whereas the VT100 rule turns them into a dot,
// because the glyph lookup finds nothing below 0x2100.
TRANSLATED_CHAR TranslatePcAnsi(CHAR16 Char) {
  if (Char < FIRST_NON_LATIN1) return OneByte(static_cast<UINT8>(Char), FALSE, FALSE);
  return GlyphOrDot(UnicodeToPcAnsi(Char));
}

TRANSLATED_CHAR TranslateVtUtf8(CHAR16 Char) {
  TRANSLATED_CHAR Result = {};
  Result.Count = UnicodeToUtf8(Char, Result.Bytes);
  Result.Translated = Char >= FIRST_NON_ASCII;
  return Result;
}

TRANSLATED_CHAR Translate(TERMINAL_TRANSLATOR Translator, CHAR16 Char) {
  switch (Translator) {
    case TranslatorVtUtf8:
      return TranslateVtUtf8(Char);
    case TranslatorPcAnsi:
      return TranslatePcAnsi(Char);
    default:
      return TranslateVt100(Char);
  }
}

}  // namespace

UINT8 UnicodeToPcAnsi(CHAR16 Char) {
  const BOX_GLYPH* Glyph = LookupBoxGlyph(Char);
  if (Glyph == nullptr) return 0;
  if (PcAnsiPrintableOnly == 0) return Glyph->PcAnsi;
  // With the printable-only option, 0x2500 has byte 0xC4, outside 0x20 to 0x7F, and becomes a
  // hyphen; 0x2190 has 0x3C and keeps it.
  if (Glyph->PcAnsi >= FIRST_PRINTABLE && Glyph->PcAnsi <= LAST_PRINTABLE) return Glyph->PcAnsi;
  return Glyph->Ascii;
}

UINT8 UnicodeToUtf8(CHAR16 Char, UINT8 Utf8[MAX_BYTES_PER_CHAR]) {
  if (Char < FIRST_NON_ASCII) {
    Utf8[0] = static_cast<UINT8>(Char);
    return 1;
  }
  if (Char < FIRST_THREE_BYTE_UTF8) {
    Utf8[0] = static_cast<UINT8>(UTF8_LEAD_TWO | (Char >> 6));
    Utf8[1] = static_cast<UINT8>(UTF8_CONTINUATION | (Char & UTF8_PAYLOAD_MASK));
    return 2;
  }
  // The top 4, middle 6 and low 6 bits each get a byte: 0x2500 gives 0xE2 0x94 0x80.
  Utf8[0] = static_cast<UINT8>(UTF8_LEAD_THREE | (Char >> 12));
  Utf8[1] = static_cast<UINT8>(UTF8_CONTINUATION | ((Char >> 6) & UTF8_PAYLOAD_MASK));
  Utf8[2] = static_cast<UINT8>(UTF8_CONTINUATION | (Char & UTF8_PAYLOAD_MASK));
  return 3;
}

TRANSLATED_CHAR TranslateChar(UINT32 TerminalType, UINT8 PlainTextOutput, CHAR16 Char) {
  TRANSLATED_CHAR Result = Translate(TerminalTypeOf(TerminalType)->Translate, Char);
  if (PlainTextOutput != 0 && Result.Translated) {
    return OneByte(PLAIN_TEXT_STAND_IN, TRUE, Result.Unrecognised);
  }
  return Result;
}

BOOLEAN StepsOneCell(UINT32 TerminalType, UINT8 PlainTextOutput, CHAR16 Char) {
  if (Char >= FIRST_PRINTABLE && Char < LAST_PRINTABLE) return TRUE;
  if (PlainTextOutput != 0) return TRUE;
  const TRANSLATED_CHAR Bytes = TranslateChar(TerminalType, 0, Char);
  if (Bytes.Count > 1) {
    return (Char >= FIRST_SINGLE_WIDTH_LATIN && Char <= LAST_SINGLE_WIDTH_LATIN) || LookupBoxGlyph(Char) != nullptr;
  }
  const UINT8 Byte = Bytes.Bytes[0];
  return (Byte >= FIRST_PRINTABLE && Byte < LAST_PRINTABLE) || Byte >= FIRST_PRINTABLE_HIGH_BYTE;
}

EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  // A character fails exactly when output would replace it with ".".
  const TERMINAL_DEVICE* Device = RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This);
  for (const CHAR16* Char = String; *Char != 0; Char++) {
    if (TranslateChar(Device->TerminalType, 0, *Char).Unrecognised) return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}
