// The one shadow of the screen that every terminal of the image writes into, so
// that a repaint can draw the whole screen again. It is sized for the widest mode;
// its rows keep a 100-cell stride whatever the current mode.
//
// The rows are a ring: a scroll changes which stored row each screen row is and
// blanks one, instead of copying every row up. Everything outside this header and
// its source names rows as the screen does.
#pragma once

#include "include/uefi/base.h"

inline constexpr INT32 SHADOW_ROWS = 31;
inline constexpr INT32 SHADOW_COLUMNS = 100;

// Attribute of a cell that holds no recorded attribute.
inline constexpr UINT8 NO_SHADOW_ATTRIBUTE = 0xFF;

struct SHADOW_SCREEN {
  // Rows as stored; RowSwap says which of them each screen row is.
  // 0 marks a cell in which nothing was written since the last clear.
  CHAR16 ShadowChar[SHADOW_ROWS][SHADOW_COLUMNS];
  // Low byte of the attribute in force when the cell was written.
  UINT8 ShadowAttribute[SHADOW_ROWS][SHADOW_COLUMNS];
  // How many cells from the left of each stored row hold text.
  INT32 ShadowLineLength[SHADOW_ROWS];
  // Screen row r is stored row r ^ RowSwap[r]: all zero at load, every row in
  // its own place.
  UINT8 RowSwap[SHADOW_ROWS];
  // Per stored row: its characters from the line length up to this column are
  // known to be blanks, so a scroll need not blank them again.
  UINT8 BlankTo[SHADOW_ROWS];
};

// Changed only here and through the functions below; the writer and the repaint
// reach it through them.
extern SHADOW_SCREEN ShadowScreen;

// The stored row that screen row Row is.
inline INT32 ShadowStoredRow(INT32 Row) { return Row ^ ShadowScreen.RowSwap[Row]; }

// The cells of a screen row, for writing a run of them.
inline CHAR16* ShadowRowChars(INT32 Row) { return ShadowScreen.ShadowChar[ShadowStoredRow(Row)]; }
inline UINT8* ShadowRowAttributes(INT32 Row) { return ShadowScreen.ShadowAttribute[ShadowStoredRow(Row)]; }

// The character, the recorded attribute and the line length of a screen row.
inline CHAR16 ShadowCharAt(INT32 Row, INT32 Column) { return ShadowRowChars(Row)[Column]; }
inline UINT8 ShadowAttributeAt(INT32 Row, INT32 Column) { return ShadowRowAttributes(Row)[Column]; }
inline INT32 ShadowLineLengthAt(INT32 Row) { return ShadowScreen.ShadowLineLength[ShadowStoredRow(Row)]; }

// One screen row's stored place, looked up once for writing a run of cells into it
// (a byte written to a cell might otherwise be taken to change RowSwap, and the
// place looked up again).
struct SHADOW_ROW {
  CHAR16* Chars;
  UINT8* Attributes;
  INT32 Stored;
};
inline SHADOW_ROW ShadowRow(INT32 Row) {
  const INT32 Stored = ShadowStoredRow(Row);
  return {ShadowScreen.ShadowChar[Stored], ShadowScreen.ShadowAttribute[Stored], Stored};
}
// Sets how many cells from the left of Row hold text. A shorter line may leave text
// past its new end, which is then no longer known to be blanks.
inline VOID SetShadowRowLength(SHADOW_ROW Row, INT32 Length) {
  if (Length < ShadowScreen.ShadowLineLength[Row.Stored]) ShadowScreen.BlankTo[Row.Stored] = 0;
  ShadowScreen.ShadowLineLength[Row.Stored] = Length;
}
inline VOID SetShadowLineLength(INT32 Row, INT32 Length) { SetShadowRowLength(ShadowRow(Row), Length); }

// Writes a cell as the writer does: the row's text then ends with it. Inline, as the
// writer calls it for each character no run takes.
inline VOID PutShadowCell(INT32 Row, INT32 Column, CHAR16 Char, UINT8 Attribute) {
  const SHADOW_ROW Place = ShadowRow(Row);
  Place.Chars[Column] = Char;
  Place.Attributes[Column] = Attribute;
  SetShadowRowLength(Place, Column + 1);
}

// Moves the first Rows rows of the shadow up by one, each row whole with its
// characters past its line length blanked up to Columns. The bottom row becomes
// blank up to Columns and keeps the attributes, the line length and the characters
// past Columns of the row that moved up from it.
VOID ScrollShadowScreen(INT32 Columns, INT32 Rows);
// Empties the first Columns cells of the first Rows rows, attributes included; line
// lengths stay.
VOID ClearShadowScreen(INT32 Columns, INT32 Rows);
