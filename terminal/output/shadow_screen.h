// The one shadow of the screen that every terminal of the image writes into, so
// that a repaint can draw the whole screen again. It is sized for the widest mode;
// its rows keep a 100-cell stride whatever the current mode.
#pragma once

#include "include/uefi/base.h"

inline constexpr INT32 SHADOW_ROWS = 31;
inline constexpr INT32 SHADOW_COLUMNS = 100;

// Attribute of a cell that holds no recorded attribute.
inline constexpr UINT8 NO_SHADOW_ATTRIBUTE = 0xFF;

struct SHADOW_SCREEN {
  // 0 marks a cell in which nothing was written since the last clear.
  CHAR16 ShadowChar[SHADOW_ROWS][SHADOW_COLUMNS];
  // Low byte of the attribute in force when the cell was written.
  UINT8 ShadowAttribute[SHADOW_ROWS][SHADOW_COLUMNS];
  // How many cells from the left of each row hold text.
  INT32 ShadowLineLength[SHADOW_ROWS];
};

// Changed only here and through the functions below; the writer and the repaint
// reach it through them.
extern SHADOW_SCREEN ShadowScreen;

// The character and the recorded attribute of a cell.
inline CHAR16 ShadowCharAt(INT32 Row, INT32 Column) { return ShadowScreen.ShadowChar[Row][Column]; }
inline UINT8 ShadowAttributeAt(INT32 Row, INT32 Column) { return ShadowScreen.ShadowAttribute[Row][Column]; }

// Writes Char and Attribute into a cell; the row's line length stays. Inline, as the
// writer calls it once a character.
inline VOID SetShadowCell(INT32 Row, INT32 Column, CHAR16 Char, UINT8 Attribute) {
  ShadowScreen.ShadowChar[Row][Column] = Char;
  ShadowScreen.ShadowAttribute[Row][Column] = Attribute;
}

// Sets how many cells from the left of Row hold text.
inline VOID SetShadowLineLength(INT32 Row, INT32 Length) { ShadowScreen.ShadowLineLength[Row] = Length; }

// Writes a cell as the writer does: the row's text then ends with it.
inline VOID PutShadowCell(INT32 Row, INT32 Column, CHAR16 Char, UINT8 Attribute) {
  SetShadowCell(Row, Column, Char, Attribute);
  SetShadowLineLength(Row, Column + 1);
}

// Moves the first Rows rows of the shadow up by one; the bottom row becomes blank.
VOID ScrollShadowScreen(INT32 Columns, INT32 Rows);
// The same as two ScrollShadowScreen calls, in one pass over the rows.
VOID ScrollShadowScreenTwice(INT32 Columns, INT32 Rows);
// Marks the first Columns cells of the first Rows rows as carrying no attribute.
VOID ForgetShadowAttributes(INT32 Columns, INT32 Rows);
// Empties the first Columns cells of the first Rows rows; line lengths stay.
VOID ClearShadowScreen(INT32 Columns, INT32 Rows);
