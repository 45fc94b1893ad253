// The ANSI control sequences the terminal is sent for clearing, cursor placement
// and colours.
#pragma once

#include "core/format.h"
#include "core/record_from.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"

inline constexpr CHAR16 ESC = 0x1B;

// Room for the longest sequence, ESC [ 1 ; 37 ; 40 m, and its NUL, with a margin.
inline constexpr UINTN CONTROL_SEQUENCE_CHARS = 16;

inline constexpr CHAR16 CLEAR_SCREEN_FORMAT[] = u"%c[2J";
inline constexpr CHAR16 CURSOR_POSITION_FORMAT[] = u"%c[%d;%dH";
inline constexpr CHAR16 SGR_ONE_FORMAT[] = u"%c[%dm";
inline constexpr CHAR16 SGR_COLOURS_FORMAT[] = u"%c[%d;%d;%dm";

// A sequence the port did not take moves a member's state all the same, as text
// output does, so that the next text and a later repaint land in the cells the
// caller asked for; the member still reports the port's error.

// The status a member reports after two sends: the first error, if any.
inline EFI_STATUS FirstError(EFI_STATUS First, EFI_STATUS Then) { return EFI_ERROR(First) ? First : Then; }

// Formats one sequence and sends it untracked. A terminal with plain text output is
// sent no sequences; for it the send counts as done.
template <typename... ARGUMENTS>
EFI_STATUS SendControlSequence(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* Format,
                               ARGUMENTS... Arguments) {
  if (RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This)->PlainTextOutput != 0) return EFI_SUCCESS;
  CHAR16 Sequence[CONTROL_SEQUENCE_CHARS];
  // The formatter reads every argument from a 64-bit slot.
  FormatString(Sequence, Format, static_cast<UINT64>(Arguments)...);
  return TerminalWriteString(This, Sequence, FALSE);
}
