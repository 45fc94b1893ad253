// The repaint draws the screen the shadow holds as the far end would see it had
// every cell been placed, coloured and drawn one by one, with far fewer bytes: the
// cursor is placed once per row and again only after a stretch that is not drawn,
// an attribute goes out only where it changes, characters go out in runs, and blank
// cells that would look as the clear left them are not drawn at the end of a row.
#include "include/records/record_from.h"
#include "include/records/terminal_device.h"
#include "terminal/output/box_glyphs.h"
#include "terminal/output/char_translation.h"
#include "terminal/output/control_sequences.h"
#include "core/tpl_guard.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_table.h"
#include "terminal/terminal_types.h"

namespace {

constexpr INT32 CURSOR_UNKNOWN = -1;
// A blank stretch this long or longer is jumped with a cursor sequence, which takes
// six to eight bytes, rather than drawn.
constexpr INT32 JUMP_AT_LEAST = 8;
constexpr UINTN BACKGROUND_BITS = 0x70;
constexpr CHAR16 BLANK = u' ';
// Characters every terminal shows in one cell and steps over.
constexpr CHAR16 FIRST_PRINTABLE = 0x20;
constexpr CHAR16 LAST_PRINTABLE = 0x7E;
constexpr UINT8 FIRST_PRINTABLE_HIGH_BYTE = 0xA0;
// Latin-1 and the Latin extensions (U+00A0 to U+02FF) are single-width and combine
// with nothing.
constexpr CHAR16 FIRST_WIDE_LATIN = 0xA0;
constexpr CHAR16 LAST_WIDE_LATIN = 0x2FF;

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

// Whether the far end shows Char in one cell and moves one column right, so that
// the next character may follow without a cursor sequence. Control characters, C1
// codes, and characters a terminal may draw double-width or combine with the one
// before are each drawn alone and followed by one.
BOOLEAN StepsOneCell(const REPAINT* Paint, CHAR16 Char) {
  if (Char >= FIRST_PRINTABLE && Char <= LAST_PRINTABLE) return TRUE;
  if (Paint->Device->PlainTextOutput != 0) return TRUE;
  const TRANSLATED_CHAR Bytes = TranslateChar(Paint->Device->TerminalType, 0, Char);
  if (Bytes.Count > 1) {
    return (Char >= FIRST_WIDE_LATIN && Char <= LAST_WIDE_LATIN) || LookupBoxGlyph(Char) != nullptr;
  }
  const UINT8 Byte = Bytes.Bytes[0];
  return (Byte >= FIRST_PRINTABLE && Byte <= LAST_PRINTABLE) || Byte >= FIRST_PRINTABLE_HIGH_BYTE;
}

// Whether a cell has to be drawn: it holds a character, and not a blank that would
// look as the clear left it. A VT100 is sent no colours, so every blank looks
// cleared on it; other terminals clear in the background in force at the clear.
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
  if (StepsOneCell(Paint, Char)) {
    Paint->CursorColumn++;
  } else {
    FlushRun(Paint);
    Paint->CursorColumn = CURSOR_UNKNOWN;
  }
}

// Draws the blank stretch [From, To) of Row, when it is short and the cursor stands
// at its start, so that no cursor sequence is needed after it. Flow is the
// attribute in force before From.
VOID DrawShortStretch(REPAINT* Paint, INT32 Row, INT32 From, INT32 To, UINTN Flow) {
  if (To - From >= JUMP_AT_LEAST || Paint->CursorRow != Row || Paint->CursorColumn != From) return;
  for (INT32 Column = From; Column < To; Column++) {
    if (ShadowCharAt(Row, Column) == 0) return;
  }
  for (INT32 Column = From; Column < To; Column++) {
    Flow = Advance(Flow, ShadowAttributeAt(Row, Column));
    DrawCell(Paint, Row, Column, ShadowCharAt(Row, Column), Flow);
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

  INT32 StretchFrom = 0;
  UINTN StretchFlow = Paint->Flow;
  for (INT32 Column = 0; Column < End; Column++) {
    const CHAR16 Char = ShadowCharAt(Row, Column);
    Paint->Flow = Advance(Paint->Flow, ShadowAttributeAt(Row, Column));
    if (!MustDraw(Paint, Char, Paint->Flow)) continue;
    if (StretchFrom < Column) DrawShortStretch(Paint, Row, StretchFrom, Column, StretchFlow);
    DrawCell(Paint, Row, Column, Char, Paint->Flow);
    StretchFrom = Column + 1;
    StretchFlow = Paint->Flow;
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
