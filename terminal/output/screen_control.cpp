#include "terminal/output/control_sequences.h"
#include "core/tpl_guard.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"
#include "terminal/output/unchanged_output.h"

namespace {

// The attribute a terminal starts with: white on black.
constexpr UINTN RESET_ATTRIBUTE = 0x0F;

}  // namespace

EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  TPL_GUARD Guard(TPL_NOTIFY);
  const EFI_STATUS Status = SendControlSequence(This, ERASE_IN_DISPLAY, ERASE_WHOLE_SCREEN);
  const SCREEN_GEOMETRY Screen = ModeGeometry(This->Mode);
  ClearShadowScreen(Screen.Columns, Screen.Rows);
  // The attribute stays in force; only the cursor goes home.
  const EFI_STATUS Home = SetCursorPosition(This, 0, 0);
  if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
    if (!EFI_ERROR(Status) && !EFI_ERROR(Home)) AgreeAfterClear(RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This));
  }
  return Status;
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  const SCREEN_GEOMETRY Screen = ModeGeometry(This->Mode);
  if (Column >= static_cast<UINTN>(Screen.Columns) || Row >= static_cast<UINTN>(Screen.Rows)) {
    return EFI_UNSUPPORTED;
  }
  TPL_GUARD Guard(TPL_NOTIFY);
  // The terminal counts rows and columns from 1.
  const EFI_STATUS Status = SendControlSequence(This, CURSOR_POSITION, Row + 1, Column + 1);
  if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
    if (EFI_ERROR(Status)) {
      Disagree();
    } else {
      AgreeOnCursor(RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This));
    }
  }
  This->Mode->CursorColumn = static_cast<INT32>(Column);
  This->Mode->CursorRow = static_cast<INT32>(Row);
  return Status;
}

EFI_STATUS EFIAPI EnableCursor([[maybe_unused]] EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  // The remote terminal's cursor cannot be hidden.
  return Visible ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, [[maybe_unused]] BOOLEAN ExtendedVerification) {
  TPL_GUARD Guard(TPL_NOTIFY);
  const EFI_STATUS Status = ClearScreen(This);
  return FirstError(Status, SetAttribute(This, RESET_ATTRIBUTE));
}
