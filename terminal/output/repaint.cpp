#include "include/records/terminal_device.h"
#include "terminal/output/control_sequences.h"
#include "core/tpl_guard.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_table.h"

namespace {

// Draws one cell at its place in the attribute it was written with. The
// bottom-right cell is left out: a character there would make the terminal scroll.
VOID RepaintCell(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, SCREEN_GEOMETRY Screen, INT32 Column, INT32 Row) {
  SetCursorPosition(This, static_cast<UINTN>(Column), static_cast<UINTN>(Row));
  const UINT8 Attribute = ShadowAttributeAt(Row, Column);
  if (Attribute != NO_SHADOW_ATTRIBUTE) SetAttribute(This, Attribute);
  if (Row == Screen.Rows - 1 && Column == Screen.Columns - 1) return;
  // A cell holding 0 makes an empty text, which sends nothing.
  const CHAR16 Text[] = {ShadowCharAt(Row, Column), 0};
  TerminalWriteString(This, Text, FALSE);
}

VOID RepaintTerminal(TERMINAL_DEVICE* Device) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This = &Device->SimpleTextOutput;
  EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode = This->Mode;
  const INT32 SavedColumn = Mode->CursorColumn;
  const INT32 SavedRow = Mode->CursorRow;
  const INT32 SavedAttribute = Mode->Attribute;
  const SCREEN_GEOMETRY Screen = ModeGeometry(Mode);

  if (!SendLeftStateAsItWas(SendControlSequence(This, CLEAR_SCREEN_FORMAT, ESC))) {
    Mode->CursorColumn = 0;
    Mode->CursorRow = 0;
  }
  for (INT32 Row = 0; Row < Screen.Rows; Row++) {
    for (INT32 Column = 0; Column < Screen.Columns; Column++) RepaintCell(This, Screen, Column, Row);
  }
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
