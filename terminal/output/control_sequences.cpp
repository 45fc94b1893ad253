#include "terminal/output/control_sequences.h"

namespace {

// ESC [, each parameter with the ";" or final character after it, and the NUL.
constexpr UINTN CONTROL_SEQUENCE_CHARS = 2 + MOST_CONTROL_PARAMETERS * (MOST_NUMBER_DIGITS + 1) + 1;

}  // namespace

EFI_STATUS SendControlSequence(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16 Final, const UINT32* Parameters,
                               UINTN Count) {
  if (RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This)->PlainTextOutput != 0) return EFI_SUCCESS;
  CHAR16 Sequence[CONTROL_SEQUENCE_CHARS];
  *PutControlSequence(Sequence, Final, Parameters, Count) = 0;
  return TerminalWriteString(This, Sequence, FALSE);
}
