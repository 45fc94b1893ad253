#include "terminal/output/text_modes.h"

#include "core/record_from.h"
#include "core/tpl_guard.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"

namespace {

constexpr SCREEN_GEOMETRY STANDARD_GEOMETRY = {80, 25};
constexpr SCREEN_GEOMETRY WIDE_GEOMETRY = {100, 31};
// The shadow accessors check no bounds, so a mode larger than the arrays would index past them.
static_assert(WIDE_GEOMETRY.Columns == SHADOW_COLUMNS && WIDE_GEOMETRY.Rows == SHADOW_ROWS);

// Mode 1 is never offered, not even when MaxMode counts it.
constexpr UINTN UNOFFERED_MODE = 1;

BOOLEAN ModeOffered(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, UINTN ModeNumber) {
  // With MaxMode 3 this passes 0 and 2; with MaxMode 1, only 0.
  return ModeNumber < static_cast<UINT32>(Mode->MaxMode) && ModeNumber != UNOFFERED_MODE;
}

}  // namespace

SCREEN_GEOMETRY ModeGeometry(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode) {
  return static_cast<UINTN>(Mode->Mode) == WIDE_MODE ? WIDE_GEOMETRY : STANDARD_GEOMETRY;
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                            UINTN* Rows) {
  if (!ModeOffered(This->Mode, ModeNumber)) return EFI_UNSUPPORTED;
  const SCREEN_GEOMETRY Geometry = ModeNumber == WIDE_MODE ? WIDE_GEOMETRY : STANDARD_GEOMETRY;
  *Columns = static_cast<UINTN>(Geometry.Columns);
  *Rows = static_cast<UINTN>(Geometry.Rows);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  if (!ModeOffered(This->Mode, ModeNumber)) return EFI_UNSUPPORTED;
  TPL_GUARD Guard(TPL_NOTIFY);
  This->Mode->Mode = static_cast<INT32>(ModeNumber);
  // The clear empties the shadow in the new mode's geometry.
  return ClearScreen(This);
}
