#include "terminal/output/shadow_screen.h"

#include "core/memory.h"
#include "include/image_state.h"

IMAGE_STATE SHADOW_SCREEN ShadowScreen;

namespace {

constexpr CHAR16 BLANK = u' ';
// Four blanks at once.
constexpr UINT64 BLANK_UNIT = 0x0020002000200020ULL;
constexpr INT32 CELLS_PER_UNIT = sizeof(UINT64) / sizeof(CHAR16);
typedef UINT64 __attribute__((__may_alias__, __aligned__(1))) BLANK_STORE;

// Four units a step: a scroll blanks a whole row of 80 or 100 cells.
constexpr INT32 CELLS_PER_BLOCK = 4 * CELLS_PER_UNIT;

VOID FillBlanks(CHAR16* Cells, INT32 From, INT32 To) {
  CHAR16* Cell = Cells + From;
  CHAR16* const End = Cells + To;
  for (; End - Cell >= CELLS_PER_BLOCK; Cell += CELLS_PER_BLOCK) {
    BLANK_STORE* Units = reinterpret_cast<BLANK_STORE*>(Cell);
    Units[0] = BLANK_UNIT;
    Units[1] = BLANK_UNIT;
    Units[2] = BLANK_UNIT;
    Units[3] = BLANK_UNIT;
  }
  for (; End - Cell >= CELLS_PER_UNIT; Cell += CELLS_PER_UNIT) *reinterpret_cast<BLANK_STORE*>(Cell) = BLANK_UNIT;
  for (; Cell < End; Cell++) *Cell = BLANK;
}

INT32 CellCount(INT32 LineLength) { return LineLength > 0 ? LineLength : 0; }

VOID PlaceRow(INT32 Row, INT32 Stored) { ShadowScreen.RowSwap[Row] = static_cast<UINT8>(Row ^ Stored); }

// Blanks the characters of a stored row from its line length up to Columns, but
// for those already known to be blanks.
VOID BlankPastLine(INT32 Stored, INT32 Columns) {
  if (ShadowScreen.BlankTo[Stored] >= Columns) return;
  const INT32 Length = CellCount(ShadowScreen.ShadowLineLength[Stored]);
  const INT32 Known = ShadowScreen.BlankTo[Stored];
  FillBlanks(ShadowScreen.ShadowChar[Stored], Known > Length ? Known : Length, Columns);
  ShadowScreen.BlankTo[Stored] = static_cast<UINT8>(Columns);
}

}  // namespace

VOID ScrollShadowScreen(INT32 Columns, INT32 Rows) {
  const INT32 Bottom = Rows - 1;
  const INT32 Leaving = ShadowStoredRow(0);
  const INT32 MovedUp = ShadowStoredRow(Bottom);
  for (INT32 Row = 0; Row < Bottom; Row++) {
    const INT32 Stored = ShadowStoredRow(Row + 1);
    PlaceRow(Row, Stored);
    BlankPastLine(Stored, Columns);
  }
  // The row scrolled off the top comes back as the bottom one.
  PlaceRow(Bottom, Leaving);
  CopyBytes(ShadowScreen.ShadowAttribute[Leaving], ShadowScreen.ShadowAttribute[MovedUp], SHADOW_COLUMNS);
  CopyBytes(&ShadowScreen.ShadowChar[Leaving][Columns], &ShadowScreen.ShadowChar[MovedUp][Columns],
            static_cast<UINTN>(SHADOW_COLUMNS - Columns) * sizeof(CHAR16));
  FillBlanks(ShadowScreen.ShadowChar[Leaving], 0, Columns);
  ShadowScreen.ShadowLineLength[Leaving] = ShadowScreen.ShadowLineLength[MovedUp];
  ShadowScreen.BlankTo[Leaving] = static_cast<UINT8>(Columns);
}

VOID ClearShadowScreen(INT32 Columns, INT32 Rows) {
  for (INT32 Row = 0; Row < Rows; Row++) {
    // No cell carries an attribute or a character.
    FillBytes(ShadowRowAttributes(Row), NO_SHADOW_ATTRIBUTE, static_cast<UINTN>(Columns));
    FillBytes(ShadowRowChars(Row), 0, static_cast<UINTN>(Columns) * sizeof(CHAR16));
    ShadowScreen.BlankTo[ShadowStoredRow(Row)] = 0;
  }
}
