// Matches escape sequences against the tables of the terminal's root and key set.
// No step is retried: the first applicable entry of each table wins, and once a
// branch has matched, the later entries of its table are not tried again.
#include "terminal/input/escape_decoder.h"

#include "core/globals.h"
#include "terminal/input/escape_match.h"
#include "terminal/input/receive_rings.h"

namespace {

constexpr CHAR16 kEsc = 0x1B;

VOID ArmEscapeTimer(TERMINAL_DEVICE* Terminal) {
  gBS->SetTimer(Terminal->EscapeTimer, TimerRelative, ESCAPE_TIMEOUT);
}
VOID CancelEscapeTimer(TERMINAL_DEVICE* Terminal) { gBS->SetTimer(Terminal->EscapeTimer, TimerCancel, 0); }

VOID EndSequence(TERMINAL_DEVICE* Terminal) {
  Terminal->EscapePendingCount = 0;
  Terminal->EscapeNode = nullptr;
}

VOID SetKey(EFI_INPUT_KEY* Key, UINT16 ScanCode, CHAR16 UnicodeChar) {
  Key->ScanCode = ScanCode;
  Key->UnicodeChar = UnicodeChar;
}

// The sequence is given up: its ESC becomes a key of its own, and the characters
// that followed it go back to the front of CharRing in arrival order.
EFI_STATUS AbandonSequence(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key) {
  for (UINTN Index = Terminal->EscapePendingCount; Index != 0; Index--) {
    PushBackChar(Terminal, Terminal->EscapePending[Index - 1]);
  }
  EndSequence(Terminal);
  SetKey(Key, SCAN_ESC, 0);
  return EFI_SUCCESS;
}

// A warm reset does not return. Should the firmware come back all the same, the
// sequence is dropped and no key is reported.
EFI_STATUS ResetMachine(TERMINAL_DEVICE* Terminal) {
  gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  CancelEscapeTimer(Terminal);
  EndSequence(Terminal);
  return EFI_NOT_READY;
}

EFI_STATUS ContinueSequence(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key) {
  // Characters that arrive after the time-out no longer join the sequence.
  if (gBS->CheckEvent(Terminal->EscapeTimer) == EFI_SUCCESS) return AbandonSequence(Terminal, Key);
  for (;;) {
    CHAR16 Char;
    if (!TakeChar(Terminal, &Char)) return EFI_NOT_READY;
    Terminal->EscapePending[Terminal->EscapePendingCount++] = Char;
    // The walk has no backtracking, so matching the new character from the table the
    // sequence has reached is matching the whole sequence from the root.
    const ESCAPE_ENTRY* Entry = MatchEscape(Terminal->EscapeNode, &Char, 1, Terminal->KeySet).Entry;
    if (Entry == nullptr) {
      CancelEscapeTimer(Terminal);
      return AbandonSequence(Terminal, Key);
    }
    const ESCAPE_ENTRY* Next = EscapeNextTable(Entry);
    if (Next != nullptr) {
      // The second runs from the last matched character.
      ArmEscapeTimer(Terminal);
      Terminal->EscapeNode = Next;
      continue;
    }
    if (Entry->ScanCode == SCAN_SYSTEM_RESET) return ResetMachine(Terminal);
    SetKey(Key, Entry->ScanCode, 0);
    EndSequence(Terminal);
    CancelEscapeTimer(Terminal);
    return EFI_SUCCESS;
  }
}

}  // namespace

EFI_STATUS ReadRawKey(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key) {
  FillCharRing(Terminal);
  if (Terminal->EscapeNode == nullptr) {
    CHAR16 Char;
    if (!TakeChar(Terminal, &Char)) return EFI_NOT_READY;
    if (Char != kEsc) {
      // A few characters stand for another key in some key sets (DEL for backspace).
      SetKey(Key, SCAN_NULL, PlainCharKey(Char, Terminal->KeySet));
      return EFI_SUCCESS;
    }
    Terminal->EscapeNode = Terminal->EscapeRoot;
    ArmEscapeTimer(Terminal);
  }
  return ContinueSequence(Terminal, Key);
}
