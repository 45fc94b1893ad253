// The text modes a terminal offers and the screen size of each.
#pragma once

#include "include/uefi/simple_text_out.h"

// Mode 0 is 80 x 25 and always offered; mode 2 is the 100 x 31 wide mode.
inline constexpr UINTN WIDE_MODE = 2;
// MaxMode of a terminal whose port has the wide mode enabled; otherwise 1.
inline constexpr INT32 MAX_MODE_WITH_WIDE = 3;
inline constexpr INT32 MAX_MODE_STANDARD = 1;

struct SCREEN_GEOMETRY {
  INT32 Columns;
  INT32 Rows;
};

// The screen of the mode a terminal is in: 100 x 31 in the wide mode, else 80 x 25.
SCREEN_GEOMETRY ModeGeometry(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode);
