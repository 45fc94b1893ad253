// The ANSI control sequences the terminal is sent for clearing, cursor placement
// and colours.
#pragma once

#include "core/number_text.h"
#include "core/record_from.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"

inline constexpr CHAR16 ESC = 0x1B;

// The final characters of the sequences sent: ESC [ 2 J clears the screen, ESC [
// row ; column H places the cursor, ESC [ ... m sets the colours.
inline constexpr CHAR16 ERASE_IN_DISPLAY = u'J';
inline constexpr CHAR16 CURSOR_POSITION = u'H';
inline constexpr CHAR16 SELECT_GRAPHIC_RENDITION = u'm';
// The parameter of ERASE_IN_DISPLAY that erases the whole screen.
inline constexpr UINT32 ERASE_WHOLE_SCREEN = 2;

// A sequence the port did not take moves a member's state all the same, as text
// output does, so that the next text and a later repaint land in the cells the
// caller asked for; the member still reports the port's error.

// The status a member reports after two sends: the first error, if any.
inline EFI_STATUS FirstError(EFI_STATUS First, EFI_STATUS Then) { return EFI_ERROR(First) ? First : Then; }

// The most parameters a sequence of the terminal carries: ESC [ 1 ; 37 ; 40 m.
inline constexpr UINTN MOST_CONTROL_PARAMETERS = 3;

// Writes ESC [, the Count parameters in decimal with ";" between them, and Final at
// At, without a NUL; returns the end. CHAR is the text's character type.
template <typename CHAR>
CHAR* PutControlSequence(CHAR* At, CHAR16 Final, const UINT32* Parameters, UINTN Count) {
  *At++ = static_cast<CHAR>(ESC);
  *At++ = static_cast<CHAR>(u'[');
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Index != 0) *At++ = static_cast<CHAR>(u';');
    At = PutNumber(At, Parameters[Index], DECIMAL_BASE);
  }
  *At++ = static_cast<CHAR>(Final);
  return At;
}

// Sends ESC [, the Count parameters in decimal with ";" between them, and Final,
// untracked. A terminal with plain text output is sent no sequences; for it the send
// counts as done.
EFI_STATUS SendControlSequence(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16 Final, const UINT32* Parameters,
                               UINTN Count);

template <typename... PARAMETERS>
EFI_STATUS SendControlSequence(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16 Final, PARAMETERS... Parameters) {
  static_assert(sizeof...(PARAMETERS) <= MOST_CONTROL_PARAMETERS);
  const UINT32 List[] = {static_cast<UINT32>(Parameters)...};
  return SendControlSequence(This, Final, List, sizeof...(Parameters));
}
