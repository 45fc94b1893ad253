#include "terminal/output/box_glyphs.h"

namespace {

constexpr UINT16 BLOCK_MASK = 0xFF00;
constexpr UINT16 BOX_DRAWING_BLOCK = 0x2500;
constexpr UINT16 ARROWS_BLOCK = 0x2100;

// ASCII stand-ins: the corners become a box drawn with slashes.
constexpr UINT8 HYPHEN = '-';
constexpr UINT8 BAR = '|';
constexpr UINT8 SLASH = '/';
constexpr UINT8 BACKSLASH = '\\';
constexpr UINT8 PLUS = '+';

}  // namespace

constexpr BOX_GLYPH BoxGlyphTable[BOX_GLYPH_COUNT] = {
    {0x2500, 0xC4, HYPHEN},     // light horizontal
    {0x2502, 0xB3, BAR},        // light vertical
    {0x250C, 0xDA, SLASH},      // light down and right
    {0x2510, 0xBF, BACKSLASH},  // light down and left
    {0x2514, 0xC0, BACKSLASH},  // light up and right
    {0x2518, 0xD9, SLASH},      // light up and left
    {0x251C, 0xC3, BAR},        // light vertical and right
    {0x2524, 0xB4, BAR},        // light vertical and left
    {0x252C, 0xC2, PLUS},       // light down and horizontal
    {0x2534, 0xC1, PLUS},       // light up and horizontal
    {0x253C, 0xC5, PLUS},       // light vertical and horizontal
    {0x2550, 0xCD, HYPHEN},     // double horizontal
    {0x2551, 0xBA, BAR},        // double vertical
    {0x2552, 0xD5, SLASH},      // down single and right double
    {0x2553, 0xD6, SLASH},      // down double and right single
    {0x2554, 0xC9, SLASH},      // double down and right
    {0x2555, 0xB8, BACKSLASH},  // down single and left double
    {0x2556, 0xB7, BACKSLASH},  // down double and left single
    {0x2557, 0xBB, BACKSLASH},  // double down and left
    {0x2558, 0xD4, BACKSLASH},  // up single and right double
    {0x2559, 0xD3, BACKSLASH},  // up double and right single
    {0x255A, 0xC8, BACKSLASH},  // double up and right
    {0x255B, 0xBE, SLASH},      // up single and left double
    {0x255C, 0xBD, SLASH},      // up double and left single
    {0x255D, 0xBC, SLASH},      // double up and left
    {0x255E, 0xC6, BAR},        // vertical single and right double
    {0x255F, 0xC7, BAR},        // vertical double and right single
    {0x2560, 0xCC, BAR},        // double vertical and right
    {0x2561, 0xB5, BAR},        // vertical single and left double
    {0x2562, 0xB6, BAR},        // vertical double and left single
    {0x2563, 0xB9, BAR},        // double vertical and left
    {0x2564, 0xD1, PLUS},       // down single and horizontal double
    {0x2565, 0xD2, PLUS},       // down double and horizontal single
    {0x2566, 0xCB, PLUS},       // double down and horizontal
    {0x2567, 0xCF, PLUS},       // up single and horizontal double
    {0x2568, 0xD0, PLUS},       // up double and horizontal single
    {0x2569, 0xCA, PLUS},       // double up and horizontal
    {0x256A, 0xD8, PLUS},       // vertical single and horizontal double
    {0x256B, 0xD7, PLUS},       // vertical double and horizontal single
    {0x256C, 0xCE, PLUS},       // double vertical and horizontal
    {0x2588, 0xDB, '*'},        // full block
    {0x2591, 0xB0, PLUS},       // light shade
    {0x25B2, 0x1E, '^'},        // black up-pointing triangle
    {0x25BA, 0x10, '>'},        // black right-pointing pointer
    {0x25BC, 0x1F, 'v'},        // black down-pointing triangle
    {0x25C4, 0x11, '<'},        // black left-pointing pointer
    {0x2191, 0x18, '^'},        // upwards arrow
    {0x2193, 0x19, 'v'},        // downwards arrow
    {0x2190, 0x3C, '<'},        // leftwards arrow
    {0x2192, 0x3E, '>'},        // rightwards arrow
};

const BOX_GLYPH* LookupBoxGlyph(CHAR16 Char) {
  const UINT16 Block = Char & BLOCK_MASK;
  if (Block != BOX_DRAWING_BLOCK && Block != ARROWS_BLOCK) return nullptr;
  for (const BOX_GLYPH& Glyph : BoxGlyphTable) {
    if (Glyph.Unicode == Char) return &Glyph;
  }
  return nullptr;
}
