// Matches escape sequences against the tables of the terminal's root and key set.
// No step is retried: the first applicable entry of each table wins, and once a
// branch has matched, the later entries of its table are not tried again. With
// KEY_SET_TODAYS_TERMINALS in the mask, a sequence that leaves the tables is read
// on as a control sequence (modified_keys.h) before it is given up.
#include "terminal/input/escape_decoder.h"

#include "core/globals.h"
#include "terminal/input/escape_match.h"
#include "terminal/input/modified_keys.h"
#include "terminal/input/receive_rings.h"

namespace {

constexpr CHAR16 kEsc = 0x1B;

// EscapeNode while a control sequence waits for its final byte: a table without
// entries, so that every character leaves it.
constexpr ESCAPE_ENTRY kControlSequenceNode[] = {{0, 0, 0, 0}};

// What a step of a sequence came to.
enum SEQUENCE_STEP : UINT8 {
  SequenceWaits,    // no further character yet
  SequenceKey,      // *Key holds the key
  SequenceDropped,  // a control sequence that stands for no key, dropped whole
};

VOID ArmEscapeTimer(TERMINAL_DEVICE* Terminal) {
  gBS->SetTimer(Terminal->EscapeTimer, TimerRelative, ESCAPE_TIMEOUT);
}
VOID CancelEscapeTimer(TERMINAL_DEVICE* Terminal) { gBS->SetTimer(Terminal->EscapeTimer, TimerCancel, 0); }

VOID EndSequence(TERMINAL_DEVICE* Terminal) {
  Terminal->EscapePendingCount = 0;
  Terminal->EscapeNode = nullptr;
}

SEQUENCE_STEP SetKey(EFI_INPUT_KEY* Key, UINT16 ScanCode, CHAR16 UnicodeChar) {
  Key->ScanCode = ScanCode;
  Key->UnicodeChar = UnicodeChar;
  return SequenceKey;
}

// The sequence is given up: its ESC becomes a key of its own, and the characters
// that followed it go back to the front of CharRing in arrival order.
SEQUENCE_STEP AbandonSequence(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key) {
  for (UINTN Index = Terminal->EscapePendingCount; Index != 0; Index--) {
    PushBackChar(Terminal, Terminal->EscapePending[Index - 1]);
  }
  EndSequence(Terminal);
  return SetKey(Key, SCAN_ESC, 0);
}

SEQUENCE_STEP DropSequence(TERMINAL_DEVICE* Terminal) {
  CancelEscapeTimer(Terminal);
  EndSequence(Terminal);
  return SequenceDropped;
}

// A warm reset does not return. Should the firmware come back all the same, the
// sequence is dropped and no key is reported.
SEQUENCE_STEP ResetMachine(TERMINAL_DEVICE* Terminal) {
  gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  return DropSequence(Terminal);
}

// A character that no table entry takes: the sequence may go on as a control
// sequence, end as a modified key or be dropped whole; otherwise it is given up.
// Returns SequenceWaits when the sequence goes on.
SEQUENCE_STEP LeaveTables(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key, UINT32* ShiftState) {
  const CONTROL_SEQUENCE Sequence = MatchControlSequence(Terminal->EscapeRoot, Terminal->EscapePending,
                                                         Terminal->EscapePendingCount, Terminal->KeySet);
  switch (Sequence.Outcome) {
    case ControlSequenceOpen:
      ArmEscapeTimer(Terminal);
      Terminal->EscapeNode = kControlSequenceNode;
      return SequenceWaits;
    case ControlSequenceKey:
      CancelEscapeTimer(Terminal);
      EndSequence(Terminal);
      *ShiftState = Sequence.ShiftState;
      return SetKey(Key, Sequence.ScanCode, Sequence.UnicodeChar);
    case ControlSequenceDropped:
      return DropSequence(Terminal);
    case ControlSequenceNone:
      break;
  }
  CancelEscapeTimer(Terminal);
  return AbandonSequence(Terminal, Key);
}

// A control sequence longer than EscapePending holds stands for no key: its further
// bytes are dropped as they come, and so is the whole once its final byte is in. A
// character that cannot belong to it gives the sequence up, with what was kept.
BOOLEAN OverlongSequenceStep(TERMINAL_DEVICE* Terminal, CHAR16 Char, EFI_INPUT_KEY* Key, SEQUENCE_STEP* Step) {
  if (IsControlSequenceMiddle(Char)) return FALSE;
  if (IsControlSequenceFinal(Char)) {
    *Step = DropSequence(Terminal);
    return TRUE;
  }
  PushBackChar(Terminal, Char);
  CancelEscapeTimer(Terminal);
  *Step = AbandonSequence(Terminal, Key);
  return TRUE;
}

SEQUENCE_STEP ContinueSequence(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key, UINT32* ShiftState) {
  // Characters that arrive after the time-out no longer join the sequence.
  if (gBS->CheckEvent(Terminal->EscapeTimer) == EFI_SUCCESS) return AbandonSequence(Terminal, Key);
  for (;;) {
    CHAR16 Char;
    if (!TakeChar(Terminal, &Char)) return SequenceWaits;
    if (Terminal->EscapePendingCount == TERMINAL_ESCAPE_PENDING_SIZE) {
      SEQUENCE_STEP Step;
      if (OverlongSequenceStep(Terminal, Char, Key, &Step)) return Step;
      ArmEscapeTimer(Terminal);
      continue;
    }
    Terminal->EscapePending[Terminal->EscapePendingCount++] = Char;
    // The walk has no backtracking, so matching the new character from the table the
    // sequence has reached is matching the whole sequence from the root.
    const ESCAPE_ENTRY* Entry = MatchEscape(Terminal->EscapeNode, &Char, 1, Terminal->KeySet).Entry;
    if (Entry == nullptr) {
      const SEQUENCE_STEP Step = LeaveTables(Terminal, Key, ShiftState);
      if (Step != SequenceWaits) return Step;
      continue;
    }
    const ESCAPE_ENTRY* Next = EscapeNextTable(Entry);
    if (Next != nullptr) {
      // The second runs from the last matched character.
      ArmEscapeTimer(Terminal);
      Terminal->EscapeNode = Next;
      continue;
    }
    if (Entry->ScanCode == SCAN_SYSTEM_RESET) return ResetMachine(Terminal);
    EndSequence(Terminal);
    CancelEscapeTimer(Terminal);
    return SetKey(Key, Entry->ScanCode, 0);
  }
}

}  // namespace

EFI_STATUS ReadRawKey(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key, UINT32* ShiftState) {
  FillCharRing(Terminal);
  *ShiftState = 0;
  // A dropped control sequence gives no key; the characters after it may.
  for (;;) {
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
    const SEQUENCE_STEP Step = ContinueSequence(Terminal, Key, ShiftState);
    if (Step == SequenceWaits) return EFI_NOT_READY;
    if (Step == SequenceKey) return EFI_SUCCESS;
  }
}
