// The repaint draws the screen the shadow holds as the far end would see it had
// every cell been placed, coloured and drawn one by one, with far fewer bytes: the
// cursor is placed once per row and again only after cells never written or a
// character the terminal does not simply step over, attributes go out where that
// order sends them, characters go out in runs, and blank cells that would look as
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

namespace {

constexpr INT32 CURSOR_UNKNOWN = -1;
constexpr CHAR16 BLANK = u' ';

struct REPAINT {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This;
  const TERMINAL_DEVICE* Device;
  SCREEN_GEOMETRY Screen;
  // The attribute the cell-by-cell order has in force at the cell being looked at:
  // that of the last cell with a recorded attribute.
  UINTN Flow;
  // Whether an attribute has gone out since the clear. Until then the far end draws
  // in the colours the clear went out in, whatever they are, and a blank looks as
  // the clear left it. After, its colours are those sent; the clear's need not have
  // been the ones Mode names (a terminal attached since, one that never sent the
  // colours another terminal's text in the shared shadow has, colours a caller wrote
  // as text, a sequence the port did not take), so no blank is known to look cleared.
  BOOLEAN AttributeSent;
  // Where the far end's cursor is, as far as is known.
  INT32 CursorRow;
  INT32 CursorColumn;
  // Characters waiting to go out in one string.
  CHAR16 Run[SHADOW_COLUMNS + 1];
  UINTN RunLength;
};

// Whether a cell at the end of a row has to be drawn: it holds a character, and not
// a blank that would look as the clear left it, one the far end still draws in the
// colours of the clear (AttributeSent, as it would stand at the cell).
BOOLEAN MustDraw(const REPAINT* Paint, CHAR16 Char, BOOLEAN AttributeSent) {
  if (Char == 0) return FALSE;
  return Char != BLANK || Paint->Device->PlainTextOutput != 0 || AttributeSent;
}

// Whether the cell-by-cell order sends an attribute at a cell: one is recorded there
// and it is not the one in force.
BOOLEAN Changes(UINTN Flow, UINT8 Recorded) {
  return Recorded != NO_SHADOW_ATTRIBUTE && static_cast<UINT32>(Recorded) != static_cast<UINT32>(Flow);
}

VOID FlushRun(REPAINT* Paint) {
  if (Paint->RunLength == 0) return;
  Paint->Run[Paint->RunLength] = 0;
  TerminalWriteString(Paint->This, Paint->Run, FALSE);
  Paint->RunLength = 0;
}

// Takes the attribute the cell-by-cell order would send at a cell recorded in
// Recorded, and sends it as that order would, so that the far end's colours follow
// the same sequences (a terminal's colours can depend on all of them, not only on
// the last one).
VOID FollowAttribute(REPAINT* Paint, UINT8 Recorded) {
  if (!Changes(Paint->Flow, Recorded)) return;
  FlushRun(Paint);
  SetAttribute(Paint->This, Recorded);
  Paint->Flow = Recorded;
  Paint->AttributeSent = TRUE;
}

// Draws one cell: the cursor placed if it is not there, the character added to the
// run.
VOID DrawCell(REPAINT* Paint, INT32 Row, INT32 Column, CHAR16 Char) {
  if (Paint->CursorRow != Row || Paint->CursorColumn != Column) {
    FlushRun(Paint);
    SetCursorPosition(Paint->This, static_cast<UINTN>(Column), static_cast<UINTN>(Row));
    Paint->CursorRow = Row;
    Paint->CursorColumn = Column;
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
  BOOLEAN AttributeSent = Paint->AttributeSent;
  INT32 End = 0;
  for (INT32 Column = 0; Column < Width; Column++) {
    const UINT8 Recorded = ShadowAttributeAt(Row, Column);
    if (Changes(Flow, Recorded)) {
      Flow = Recorded;
      AttributeSent = TRUE;
    }
    if (MustDraw(Paint, ShadowCharAt(Row, Column), AttributeSent)) End = Column + 1;
  }

  // Cells never written are left as the clear left them; the cursor then moves on
  // past them. The cells left at the end of the row still send their attributes.
  for (INT32 Column = 0; Column < Paint->Screen.Columns; Column++) {
    FollowAttribute(Paint, ShadowAttributeAt(Row, Column));
    const CHAR16 Char = ShadowCharAt(Row, Column);
    if (Column < End && Char != 0) DrawCell(Paint, Row, Column, Char);
  }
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
  Paint.Flow = static_cast<UINTN>(SavedAttribute);
  Paint.AttributeSent = FALSE;
  // Clearing leaves the far end's cursor where it was.
  Paint.CursorRow = CURSOR_UNKNOWN;
  Paint.CursorColumn = CURSOR_UNKNOWN;
  Paint.RunLength = 0;

  SendControlSequence(This, ERASE_IN_DISPLAY, ERASE_WHOLE_SCREEN);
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
