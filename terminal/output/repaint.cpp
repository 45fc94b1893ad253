// The repaint draws the screen the shadow holds as the far end would see it had
// every cell been placed, coloured and drawn one by one, with far fewer bytes: the
// cursor is placed once per row and again only after cells never written or a
// character the terminal does not simply step over, an attribute goes out only
// where it changes, characters go out in runs, and blank cells that would look as
// the clear left them are not drawn at the end of a row.
#include "core/record_from.h"
#include "core/tpl_guard.h"
#include "terminal/output/char_translation.h"
#include "terminal/output/control_sequences.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_table.h"
#include "terminal/terminal_types.h"

namespace {

constexpr INT32 CURSOR_UNKNOWN = -1;
constexpr UINTN BACKGROUND_BITS = 0x70;
constexpr CHAR16 BLANK = u' ';

struct REPAINT {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This;
  const TERMINAL_DEVICE* Device;
  SCREEN_GEOMETRY Screen;
  // The attribute in force when the screen was cleared: blanks left in it look as
  // the clear left them.
  UINTN ClearAttribute;
  // The attribute the cell-by-cell order has in force at the cell being looked at:
  // that of the last cell with a recorded attribute.
  UINTN Flow;
  // Where the far end's cursor is, as far as is known.
  INT32 CursorRow;
  INT32 CursorColumn;
  // Characters waiting to go out in one string.
  CHAR16 Run[SHADOW_COLUMNS + 1];
  UINTN RunLength;
};

// Whether a cell at the end of a row has to be drawn: it holds a character, and not
// a blank that would look as the clear left it. A VT100 is sent no colours, so every
// blank looks cleared on it; other terminals clear in the background in force at
// the clear.
BOOLEAN MustDraw(const REPAINT* Paint, CHAR16 Char, UINTN Attribute) {
  if (Char == 0) return FALSE;
  if (Char != BLANK || Paint->Device->PlainTextOutput != 0) return TRUE;
  if (!TerminalTypeOf(Paint->Device->TerminalType)->SendsColours) return FALSE;
  return ((Attribute ^ Paint->ClearAttribute) & BACKGROUND_BITS) != 0;
}

UINTN Advance(UINTN Flow, UINT8 Recorded) { return Recorded != NO_SHADOW_ATTRIBUTE ? Recorded : Flow; }

VOID FlushRun(REPAINT* Paint) {
  if (Paint->RunLength == 0) return;
  Paint->Run[Paint->RunLength] = 0;
  TerminalWriteString(Paint->This, Paint->Run, FALSE);
  Paint->RunLength = 0;
}

// Draws one cell in Attribute: the cursor placed if it is not there, the attribute
// sent if it is not in force, the character added to the run.
VOID DrawCell(REPAINT* Paint, INT32 Row, INT32 Column, CHAR16 Char, UINTN Attribute) {
  if (Paint->CursorRow != Row || Paint->CursorColumn != Column) {
    FlushRun(Paint);
    SetCursorPosition(Paint->This, static_cast<UINTN>(Column), static_cast<UINTN>(Row));
    Paint->CursorRow = Row;
    Paint->CursorColumn = Column;
  }
  if (static_cast<UINT32>(Attribute) != static_cast<UINT32>(Paint->This->Mode->Attribute)) {
    FlushRun(Paint);
    SetAttribute(Paint->This, Attribute);
  }
  Paint->Run[Paint->RunLength++] = Char;
  // Anything else is drawn alone and followed by a cursor sequence.
  if (StepsOneCell(Paint->Device->TerminalType, Paint->Device->PlainTextOutput, Char)) {
    Paint->CursorColumn++;
  } else {
    FlushRun(Paint);
    Paint->CursorColumn = CURSOR_UNKNOWN;
  }
}

VOID PaintRow(REPAINT* Paint, INT32 Row) {
  // The bottom-right cell is never drawn: a character there would make the terminal
  // scroll.
  const INT32 Width = Row == Paint->Screen.Rows - 1 ? Paint->Screen.Columns - 1 : Paint->Screen.Columns;
  UINTN Flow = Paint->Flow;
  INT32 End = 0;
  for (INT32 Column = 0; Column < Width; Column++) {
    Flow = Advance(Flow, ShadowAttributeAt(Row, Column));
    if (MustDraw(Paint, ShadowCharAt(Row, Column), Flow)) End = Column + 1;
  }

  // Cells never written are left as the clear left them; the cursor then moves on
  // past them.
  for (INT32 Column = 0; Column < End; Column++) {
    const CHAR16 Char = ShadowCharAt(Row, Column);
    Paint->Flow = Advance(Paint->Flow, ShadowAttributeAt(Row, Column));
    if (Char != 0) DrawCell(Paint, Row, Column, Char, Paint->Flow);
  }
  // The cells left at the end of the row still set the attribute in force after
  // them, as the cell-by-cell order would.
  Paint->Flow = Flow;
  FlushRun(Paint);
}

VOID RepaintTerminal(TERMINAL_DEVICE* Device) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This = &Device->SimpleTextOutput;
  EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode = This->Mode;
  const INT32 SavedColumn = Mode->CursorColumn;
  const INT32 SavedRow = Mode->CursorRow;
  const INT32 SavedAttribute = Mode->Attribute;

  REPAINT Paint;
  Paint.This = This;
  Paint.Device = Device;
  Paint.Screen = ModeGeometry(Mode);
  Paint.ClearAttribute = static_cast<UINTN>(SavedAttribute);
  Paint.Flow = static_cast<UINTN>(SavedAttribute);
  // Clearing leaves the far end's cursor where it was.
  Paint.CursorRow = CURSOR_UNKNOWN;
  Paint.CursorColumn = CURSOR_UNKNOWN;
  Paint.RunLength = 0;

  SendControlSequence(This, CLEAR_SCREEN_FORMAT, ESC);
  Mode->CursorColumn = 0;
  Mode->CursorRow = 0;
  for (INT32 Row = 0; Row < Paint.Screen.Rows; Row++) PaintRow(&Paint, Row);
  // The text that firmware writes next keeps the colours it chose before the repaint.
  SetAttribute(This, static_cast<UINTN>(SavedAttribute));
  SetCursorPosition(This, static_cast<UINTN>(SavedColumn), static_cast<UINTN>(SavedRow));
}

}  // namespace

VOID RepaintAllTerminals() {
  TPL_GUARD Guard(TPL_NOTIFY);
  for (UINTN Slot = 0; Slot < TERMINAL_TABLE_ENTRIES; Slot++) {
    if (TerminalTable[Slot] != nullptr) RepaintTerminal(TerminalTable[Slot]);
  }
}
