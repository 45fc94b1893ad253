#include "terminal/output/unchanged_output.h"

#include "include/image_state.h"
#include "include/uefi/simple_text_in.h"
#include "terminal/output/char_translation.h"
#include "terminal/output/control_sequences.h"
#include "terminal/output/shadow_screen.h"

IMAGE_STATE SCREEN_AGREEMENT ScreenAgreement;

namespace {

constexpr CHAR16 FIRST_PRINTABLE = 0x20;
constexpr CHAR16 LAST_PRINTABLE = 0x7E;
constexpr UINT8 ATTRIBUTE_BYTE_MASK = 0xFF;

}  // namespace

VOID AgreeAfterClear(const TERMINAL_DEVICE* Device) {
  ScreenAgreement.Terminal = Device->PlainTextOutput != 0 ? nullptr : Device;
  ScreenAgreement.WrapPending = FALSE;
}

VOID AgreeOnCursor(const TERMINAL_DEVICE* Device) {
  if (ScreenAgreement.Terminal == Device) ScreenAgreement.WrapPending = FALSE;
}

VOID ShadowWrittenBy(const TERMINAL_DEVICE* Device) {
  if (ScreenAgreement.Terminal != Device) ScreenAgreement.Terminal = nullptr;
}

VOID Disagree() { ScreenAgreement.Terminal = nullptr; }

VOID FollowChar(const TERMINAL_DEVICE* Device, const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen,
                CHAR16 Char) {
  const BOOLEAN BottomRow = Mode->CursorRow == Screen.Rows - 1;
  if (Char == CHAR_CARRIAGE_RETURN || Char == CHAR_LINEFEED) {
    // After a pending wrap the terminal's CR stays on the row and its LF leaves the
    // column; a line feed on the bottom row scrolls.
    if (ScreenAgreement.WrapPending || (Char == CHAR_LINEFEED && BottomRow)) Disagree();
    return;
  }
  if (!StepsOneCell(Device->TerminalType, Device->PlainTextOutput, Char)) {
    Disagree();
    return;
  }
  ScreenAgreement.WrapPending = FALSE;
  if (Mode->CursorColumn != Screen.Columns - 1) return;
  // The last column: the shadow wraps now, the terminal with the next character;
  // on the bottom row the shadow scrolls.
  if (BottomRow) {
    Disagree();
  } else {
    ScreenAgreement.WrapPending = TRUE;
  }
}

VOID FollowRun(const TERMINAL_DEVICE* Device, const CHAR16* String, UINTN Run) {
  for (UINTN At = 0; At < Run; At++) {
    if (String[At] < FIRST_PRINTABLE) {
      Disagree();
      return;
    }
  }
  AgreeOnCursor(Device);
}

UINTN UnchangedRun(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen, const CHAR16* String,
                   UINTN Limit) {
  const INT32 Row = Mode->CursorRow;
  INT32 Column = Mode->CursorColumn;
  if (Column < 0) return 0;
  const UINT8 Attribute = static_cast<UINT8>(Mode->Attribute & ATTRIBUTE_BYTE_MASK);
  const CHAR16* Chars = ShadowRowChars(Row);
  const UINT8* Attributes = ShadowRowAttributes(Row);
  UINTN Same = 0;
  for (; Same < Limit && Column + 1 < Screen.Columns; Same++, Column++) {
    const CHAR16 Char = String[Same];
    if (Char < FIRST_PRINTABLE || Char > LAST_PRINTABLE) break;
    if (Chars[Column] != Char || Attributes[Column] != Attribute) break;
  }
  return Same;
}

UINTN CursorSequence(UINT8* Bytes, INT32 Row, INT32 Column) {
  // The terminal counts rows and columns from 1.
  const UINT32 Position[] = {static_cast<UINT32>(Row + 1), static_cast<UINT32>(Column + 1)};
  return static_cast<UINTN>(PutControlSequence(Bytes, CURSOR_POSITION, Position, 2) - Bytes);
}
