// The box-drawing, block and arrow characters that firmware menus draw with, and
// the single byte each terminal kind without Unicode shows for them.
#pragma once

#include "include/uefi/base.h"

struct BOX_GLYPH {
  UINT16 Unicode;  // the character firmware writes
  UINT8 PcAnsi;    // code-page-437 style byte for PC-ANSI terminals
  UINT8 Ascii;     // 7-bit stand-by glyph for VT100 and VT100+ terminals
};

inline constexpr UINTN BOX_GLYPH_COUNT = 50;

extern const BOX_GLYPH BoxGlyphTable[BOX_GLYPH_COUNT];

// The table entry for Char, or null. Only characters of the box-drawing block
// (high byte 0x25) and the arrows block (high byte 0x21) are searched.
const BOX_GLYPH* LookupBoxGlyph(CHAR16 Char);
