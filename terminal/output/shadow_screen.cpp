#include "terminal/output/shadow_screen.h"

#include "core/memory.h"
#include "include/image_state.h"

IMAGE_STATE SHADOW_SCREEN ShadowScreen;

namespace {

constexpr CHAR16 BLANK = u' ';

VOID FillBlanks(CHAR16* Cells, INT32 From, INT32 To) {
  for (INT32 Column = From; Column < To; Column++) Cells[Column] = BLANK;
}

}  // namespace

VOID ScrollShadowScreen(INT32 Columns, INT32 Rows) {
  for (INT32 Row = 0; Row + 1 < Rows; Row++) {
    // A line left longer than Columns by the 100-column mode moves up whole.
    const INT32 Length = ShadowScreen.ShadowLineLength[Row + 1];
    if (Length > 0) {
      CopyBytes(ShadowScreen.ShadowAttribute[Row], ShadowScreen.ShadowAttribute[Row + 1],
                static_cast<UINTN>(Length));
      CopyBytes(ShadowScreen.ShadowChar[Row], ShadowScreen.ShadowChar[Row + 1],
                static_cast<UINTN>(Length) * sizeof(CHAR16));
    }
    FillBlanks(ShadowScreen.ShadowChar[Row], Length > 0 ? Length : 0, Columns);
    ShadowScreen.ShadowLineLength[Row] = Length;
  }
  FillBlanks(ShadowScreen.ShadowChar[Rows - 1], 0, Columns);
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
