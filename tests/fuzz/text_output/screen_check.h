// What the far end of a terminal's line shows, rendered by libvterm from the bytes
// it received, checked cell by cell against the shared shadow screen and the
// terminal's Mode: the characters, the colours of the text (on the terminal types
// that are sent colours), and the cursor.
//
// The comparison holds only where the shadow says exactly what a terminal shows:
// printable ASCII (and, on VT-UTF8, single-width Latin characters) and empty cells.
// The control characters a terminal acts on without drawing are expected blank;
// those that move it to another line or switch its character set make the check
// step aside for that screen, as do other characters, whose look depends on the
// terminal's fonts. The colour expected of a cell is the attribute it was written
// in, through the documented map of UEFI colours to ANSI ones; cells in the
// attribute the terminal started with are not compared, since nothing has told the
// far end that colour.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/output/shadow_screen.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_types.h"
#include "platform/rendered_screen.h"

namespace screen_check {

// ANSI colour numbers of the UEFI colours black, blue, green, cyan, red, magenta,
// brown and light gray.
inline constexpr int kAnsiOfUefi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr uint8_t kNoAttribute = 0xFF;

enum class CellKind { Drawn, Blank, Unknowable };

inline CellKind KindOf(char16_t c, uint32_t terminal_type, bool bottom_row) {
  if (c == 0 || c == u' ') return c == 0 ? CellKind::Blank : CellKind::Drawn;
  if (c > 0x20 && c < 0x7F) return CellKind::Drawn;
  if (terminal_type == TerminalTypeVtUtf8 && c >= 0xA0 && c <= 0x2FF && c != 0xAD) return CellKind::Drawn;
  if (c >= 0x80) return CellKind::Unknowable;
  // C0 controls and DEL: a terminal draws nothing for them.
  switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:  // a line feed on the bottom row scrolls the screen
      return bottom_row ? CellKind::Unknowable : CellKind::Blank;
    case 0x0E:
    case 0x0F:  // shift out and in: another character set
      return CellKind::Unknowable;
    default:
      return CellKind::Blank;
  }
}

// Whether every cell of the screen's area is one the check can speak for.
inline bool Checkable(int columns, int rows, uint32_t terminal_type) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (KindOf(ShadowCharAt(row, column), terminal_type, row == rows - 1) == CellKind::Unknowable) return false;
    }
  }
  return true;
}

[[noreturn]] inline void Differs(const char* what, const host::RenderedScreen& far_end, int row, int column,
                                 const std::string& detail) {
  std::fprintf(stderr, "%s: row %d column %d: %s\n  far end's row: \"%s\"\n", what, row, column, detail.c_str(),
               far_end.RowText(row).c_str());
  std::abort();
}

// The far end shows the shadow: every cell's character, the colours of drawn cells
// (attribute_at gives the attribute a cell is shown in; initial_attribute is the one
// nothing was sent for), with the bottom-right cell left out when skip_last_cell is
// set, and the cursor where Mode has it.
template <class AttributeAt>
void Compare(const char* what, const host::RenderedScreen& far_end, const TERMINAL_DEVICE& terminal,
             AttributeAt attribute_at, int initial_attribute, bool skip_last_cell) {
  const int rows = far_end.Rows(), columns = far_end.Columns();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const char16_t c = ShadowCharAt(row, column);
      const int attribute = attribute_at(row, column);
      if (skip_last_cell && row == rows - 1 && column == columns - 1) continue;
      const host::RenderedCell cell = far_end.Cell(row, column);
      const bool shown_blank = cell.text.empty() || cell.text == U" ";
      if (KindOf(c, terminal.TerminalType, row == rows - 1) == CellKind::Blank || c == u' ') {
        if (!shown_blank) Differs(what, far_end, row, column, "blank in the shadow, drawn at the far end: " + Describe(cell));
        continue;
      }
      if (cell.text != std::u32string(1, static_cast<char32_t>(c))) {
        char shadow[32];
        std::snprintf(shadow, sizeof shadow, "U+%04X in the shadow", static_cast<unsigned>(c));
        Differs(what, far_end, row, column, std::string(shadow) + ", " + Describe(cell) + " at the far end");
      }
      if (terminal.TerminalType == TerminalTypeVt100 || attribute == kNoAttribute ||
          (attribute & 0xFF) == (initial_attribute & 0xFF)) {
        continue;
      }
      const int foreground = kAnsiOfUefi[attribute & 7];
      const int background = kAnsiOfUefi[(attribute >> 4) & 7];
      const bool bright = (attribute & 8) != 0;
      if (cell.foreground != foreground || cell.background != background || cell.bold != bright) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "attribute %#x: fg %d bg %d%s; far end ", attribute, foreground,
                      background, bright ? " bold" : "");
        Differs(what, far_end, row, column, expected + Describe(cell));
      }
    }
  }
  const EFI_SIMPLE_TEXT_OUTPUT_MODE& mode = *terminal.SimpleTextOutput.Mode;
  if (far_end.CursorRow() != mode.CursorRow || far_end.CursorColumn() != mode.CursorColumn) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "the cursor is at row %d column %d, Mode says row %d column %d",
                  far_end.CursorRow(), far_end.CursorColumn(), mode.CursorRow, mode.CursorColumn);
    Differs(what, far_end, far_end.CursorRow(), far_end.CursorColumn(), detail);
  }
}

}  // namespace screen_check
