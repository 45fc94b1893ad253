#include "core/globals.h"
#include "core/memory.h"
#include "include/records/record_from.h"
#include "include/records/terminal_device.h"
#include "terminal/output/char_translation.h"
#include "core/tpl_guard.h"
#include "terminal/output/serial_write.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"

namespace {

constexpr CHAR16 BACKSPACE = 0x08;
constexpr CHAR16 LINE_FEED = 0x0A;
constexpr CHAR16 CARRIAGE_RETURN = 0x0D;
constexpr CHAR16 DELETE = 0x7F;

constexpr UINT8 ATTRIBUTE_BYTE_MASK = 0xFF;

UINTN StringLength(const CHAR16* String) {
  UINTN Length = 0;
  while (String[Length] != 0) Length++;
  return Length;
}

// Writes Char into the shadow at the cursor cell. Backspace, line feed and carriage
// return only move the cursor; every other character, control characters included,
// takes the cell.
VOID RecordChar(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, CHAR16 Char) {
  if (Char == BACKSPACE || Char == LINE_FEED || Char == CARRIAGE_RETURN) return;
  const INT32 Row = Mode->CursorRow;
  const INT32 Column = Mode->CursorColumn;
  ShadowScreen.ShadowChar[Row][Column] = Char;
  ShadowScreen.ShadowAttribute[Row][Column] = static_cast<UINT8>(Mode->Attribute & ATTRIBUTE_BYTE_MASK);
  ShadowScreen.ShadowLineLength[Row] = Column + 1;
}

// Moves down one row; on the bottom row the shadow scrolls instead.
VOID NextRow(EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen) {
  if (Mode->CursorRow == Screen.Rows - 1) ScrollShadowScreen(Screen.Columns, Screen.Rows);
  Mode->CursorRow++;
}

// The cursor as the terminal moves it for Char.
VOID MoveCursor(EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen, CHAR16 Char) {
  switch (Char) {
    case BACKSPACE:
    case DELETE:
      Mode->CursorColumn--;
      break;
    case LINE_FEED:
      NextRow(Mode, Screen);
      break;
    case CARRIAGE_RETURN:
      ShadowScreen.ShadowLineLength[Mode->CursorRow] = Mode->CursorColumn;
      Mode->CursorColumn = 0;
      break;
    default:
      Mode->CursorColumn++;
      break;
  }

  // Left of the first column: the end of the row above. Past the last column: the
  // terminal wraps to the next row by itself, so nothing is sent for it.
  if (Mode->CursorColumn < 0) {
    Mode->CursorColumn = Screen.Columns - 1;
    Mode->CursorRow--;
  } else if (Mode->CursorColumn >= Screen.Columns) {
    Mode->CursorColumn = 0;
    ShadowScreen.ShadowLineLength[Mode->CursorRow] = Screen.Columns;
    NextRow(Mode, Screen);
  }

  if (Mode->CursorRow < 0) Mode->CursorRow = 0;
  if (Mode->CursorRow >= Screen.Rows) Mode->CursorRow = Screen.Rows - 1;
}

}  // namespace

EFI_STATUS TerminalWriteString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String,
                               BOOLEAN TrackScreen) {
  TERMINAL_DEVICE* Device = RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This);
  const UINTN Length = StringLength(String);
  if (Length == 0) return EFI_SUCCESS;

  UINT8* Buffer = static_cast<UINT8*>(AllocateBuffer(Length * MaxBytesPerChar(Device->TerminalType)));
  if (Buffer == nullptr) return EFI_OUT_OF_RESOURCES;

  TPL_GUARD Guard(TPL_NOTIFY);
  EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode = This->Mode;
  const SCREEN_GEOMETRY Screen = ModeGeometry(Mode);
  UINTN Produced = 0;
  BOOLEAN Unrecognised = FALSE;
  for (UINTN Index = 0; Index < Length; Index++) {
    const CHAR16 Char = String[Index];
    if (TrackScreen) RecordChar(Mode, Char);
    const TRANSLATED_CHAR Bytes = TranslateChar(Device->TerminalType, Device->PlainTextOutput, Char);
    CopyBytes(Buffer + Produced, Bytes.Bytes, Bytes.Count);
    Produced += Bytes.Count;
    if (Bytes.Unrecognised) Unrecognised = TRUE;
    if (TrackScreen) MoveCursor(Mode, Screen, Char);
  }

  const EFI_STATUS Sent = SerialWriteAll(Device->SerialIo, Buffer, Produced);
  gBS->FreePool(Buffer);
  if (EFI_ERROR(Sent)) return Sent;
  return Unrecognised ? EFI_WARN_UNKNOWN_GLYPH : EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return TerminalWriteString(This, String, TRUE);
}
