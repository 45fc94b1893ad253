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

VOID FillBlanks(CHAR16* Cells, INT32 From, INT32 To) {
  INT32 Column = From;
  for (; Column + CELLS_PER_UNIT <= To; Column += CELLS_PER_UNIT) {
    *reinterpret_cast<BLANK_STORE*>(Cells + Column) = BLANK_UNIT;
  }
  for (; Column < To; Column++) Cells[Column] = BLANK;
}

INT32 CellCount(INT32 LineLength) { return LineLength > 0 ? LineLength : 0; }

// Copies the cells [From, To) of row Source over those of row Target: characters,
// attributes, or both.
VOID CopyChars(INT32 Target, INT32 Source, INT32 From, INT32 To) {
  if (To <= From) return;
  CopyBytes(&ShadowScreen.ShadowChar[Target][From], &ShadowScreen.ShadowChar[Source][From],
            static_cast<UINTN>(To - From) * sizeof(CHAR16));
}
VOID CopyAttributes(INT32 Target, INT32 Source, INT32 From, INT32 To) {
  if (To <= From) return;
  CopyBytes(&ShadowScreen.ShadowAttribute[Target][From], &ShadowScreen.ShadowAttribute[Source][From],
            static_cast<UINTN>(To - From));
}

INT32 Larger(INT32 A, INT32 B) { return A > B ? A : B; }

}  // namespace

VOID ScrollShadowScreen(INT32 Columns, INT32 Rows) {
  for (INT32 Row = 0; Row + 1 < Rows; Row++) {
    // A line left longer than Columns by the 100-column mode moves up whole.
    const INT32 Length = ShadowScreen.ShadowLineLength[Row + 1];
    CopyAttributes(Row, Row + 1, 0, Length);
    CopyChars(Row, Row + 1, 0, Length);
    FillBlanks(ShadowScreen.ShadowChar[Row], CellCount(Length), Columns);
    ShadowScreen.ShadowLineLength[Row] = Length;
  }
  FillBlanks(ShadowScreen.ShadowChar[Rows - 1], 0, Columns);
}

// Two scrolls in one pass. Each scroll copies a row's first cells (its line length)
// from the row below and blanks the characters after them, leaving attributes past
// the copied cells as they were; so after two, a cell takes its attribute from two
// rows below when that row's line covers it, else from the row below when that
// line covers it, else keeps its own, and its character likewise, blanked up to
// Columns. Rows are read before the pass reaches them.
VOID ScrollShadowScreenTwice(INT32 Columns, INT32 Rows) {
  for (INT32 Row = 0; Row + 2 < Rows; Row++) {
    const INT32 Near = CellCount(ShadowScreen.ShadowLineLength[Row + 1]);
    const INT32 Far = CellCount(ShadowScreen.ShadowLineLength[Row + 2]);
    CopyAttributes(Row, Row + 1, Far, Near);
    CopyAttributes(Row, Row + 2, 0, Far);
    CopyChars(Row, Row + 1, Larger(Far, Columns), Near);
    CopyChars(Row, Row + 2, 0, Far);
    FillBlanks(ShadowScreen.ShadowChar[Row], Far, Columns);
    ShadowScreen.ShadowLineLength[Row] = ShadowScreen.ShadowLineLength[Row + 2];
  }
  // The row above the bottom one takes the bottom row's line, whose characters the
  // first scroll has already blanked up to Columns.
  const INT32 Bottom = Rows - 1;
  const INT32 Length = CellCount(ShadowScreen.ShadowLineLength[Bottom]);
  CopyAttributes(Bottom - 1, Bottom, 0, Length);
  CopyChars(Bottom - 1, Bottom, Columns, Length);
  FillBlanks(ShadowScreen.ShadowChar[Bottom - 1], 0, Columns);
  ShadowScreen.ShadowLineLength[Bottom - 1] = ShadowScreen.ShadowLineLength[Bottom];
  FillBlanks(ShadowScreen.ShadowChar[Bottom], 0, Columns);
}

VOID ForgetShadowAttributes(INT32 Columns, INT32 Rows) {
  for (INT32 Row = 0; Row < Rows; Row++) {
    FillBytes(ShadowScreen.ShadowAttribute[Row], NO_SHADOW_ATTRIBUTE, static_cast<UINTN>(Columns));
  }
}

VOID ClearShadowScreen(INT32 Columns, INT32 Rows) {
  ForgetShadowAttributes(Columns, Rows);
  for (INT32 Row = 0; Row < Rows; Row++) {
    FillBytes(ShadowScreen.ShadowChar[Row], 0, static_cast<UINTN>(Columns) * sizeof(CHAR16));
  }
}
