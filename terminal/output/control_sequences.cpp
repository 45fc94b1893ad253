#include "terminal/output/control_sequences.h"

#include "core/number_text.h"

namespace {

// ESC [, each parameter with the ";" or final character after it, and the NUL.
constexpr UINTN CONTROL_SEQUENCE_CHARS = 2 + MOST_CONTROL_PARAMETERS * (MOST_NUMBER_DIGITS + 1) + 1;

}  // namespace

EFI_STATUS SendControlSequence(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16 Final, const UINT32* Parameters,
                               UINTN Count) {
  if (RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This)->PlainTextOutput != 0) return EFI_SUCCESS;
  CHAR16 Sequence[CONTROL_SEQUENCE_CHARS];
  CHAR16* At = Sequence;
  *At++ = ESC;
  *At++ = u'[';
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Index != 0) *At++ = u';';
    At = PutNumber(At, Parameters[Index], DECIMAL_BASE);
  }
  *At++ = Final;
  *At = 0;
  return TerminalWriteString(This, Sequence, FALSE);
}
