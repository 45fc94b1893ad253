// Skipping text that the terminal already shows (build-time option
// SKIP_UNCHANGED_OUTPUT): while the shadow is known to hold what one terminal's screen
// shows, a run of characters the shadow already holds at the cursor, in the same
// attribute, is replaced by one cursor sequence. docs/screen.md lists where the shadow
// and a terminal part ways; each of those ends the agreement until the terminal
// clears its screen again. With the option off none of this is compiled in.
#pragma once

#include "core/build_options.h"
#include "terminal/output/text_modes.h"
#include "terminal/terminal_device.h"

// Room for the longest cursor sequence, ESC [ 31 ; 100 H (nine bytes), and one byte
// more; an unchanged run is skipped only when it is longer than this.
inline constexpr UINTN CURSOR_SEQUENCE_BYTES = 10;

struct SCREEN_AGREEMENT {
  // The terminal whose screen the shadow shows, or none.
  const TERMINAL_DEVICE* Terminal;
  // A character went into a row's last column: the terminal holds a pending wrap
  // where the shadow's cursor has already moved to the next row.
  BOOLEAN WrapPending;
};

extern SCREEN_AGREEMENT ScreenAgreement;

inline BOOLEAN ScreenAgrees(const TERMINAL_DEVICE* Device) {
  return SKIP_UNCHANGED_OUTPUT != 0 && ScreenAgreement.Terminal == Device;
}

// The terminal has cleared its screen and the shadow, and its cursor is home.
VOID AgreeAfterClear(const TERMINAL_DEVICE* Device);
// The terminal's cursor was placed where the shadow's is.
VOID AgreeOnCursor(const TERMINAL_DEVICE* Device);
// Text of Device goes into the shadow: any other terminal's agreement ends.
VOID ShadowWrittenBy(const TERMINAL_DEVICE* Device);
// The agreement ends (a port that did not take the bytes, say).
VOID Disagree();
// Char, not taken by a run, is about to be written at the cursor of Mode: ends the
// agreement where the terminal would move otherwise than the shadow.
VOID FollowChar(const TERMINAL_DEVICE* Device, const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen,
                CHAR16 Char);

// Run characters of String, none in a row's last column, were written at the cursor
// of Device: a control character among them ends the agreement, else any pending
// wrap is done.
VOID FollowRun(const TERMINAL_DEVICE* Device, const CHAR16* String, UINTN Run);
// How many of the printable ASCII characters at String, at most Limit, the shadow
// already holds from the cursor on in the current attribute, short of the row's last
// column.
UINTN UnchangedRun(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen, const CHAR16* String,
                   UINTN Limit);
// Writes the cursor sequence for Row and Column (from 0) to Bytes; returns its length.
UINTN CursorSequence(UINT8* Bytes, INT32 Row, INT32 Column);
