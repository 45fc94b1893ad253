// Completing decoded keys and queueing them.
#include "terminal/input/key_queue.h"

#include "core/memory.h"
#include "terminal/input/escape_decoder.h"
#include "terminal/input/key_notify.h"
#include "terminal/input/key_tables.h"
#include "terminal/output/text_output.h"

namespace {

constexpr CHAR16 kCtrlR = 0x12;

// Both indices only ever come from here (or from emptying the queue), so they stay
// below the slot count and the step wraps with a compare instead of a division.
UINT8 NextSlot(UINTN Slot) { return Slot + 1 < TERMINAL_KEY_QUEUE_SIZE ? static_cast<UINT8>(Slot + 1) : 0; }

BOOLEAN KeyQueueIsFull(const TERMINAL_DEVICE* Terminal) {
  return NextSlot(Terminal->KeyQueueTail) == Terminal->KeyQueueHead;
}

// A control character becomes Ctrl plus its letter, where it has one; the key's
// position comes from its scan code or its character. No Shift is derived from a
// character ("A" carries none); the modifiers of a modified key come from its
// sequence.
const KEY_POSITION* CompleteKey(KEY_POSITION_DATA* Key) {
  if (Key->Key.ScanCode != SCAN_NULL) return ScanCodeKeyPosition(Key->Key.ScanCode);
  if (Key->Key.UnicodeChar <= LAST_CONTROL_KEY_CODE) {
    const CONTROL_KEY& Control = ControlKeyTable[Key->Key.UnicodeChar];
    Key->Key.UnicodeChar = Control.Char;
    if (Control.Ctrl) Key->KeyState.KeyShiftState |= EFI_LEFT_CONTROL_PRESSED;
  }
  return CharKeyPosition(Key->Key.UnicodeChar);
}

}  // namespace

EFI_STATUS PollKey(TERMINAL_DEVICE* Terminal) {
  // Zeroed whole, padding included: the padding is part of the record handed out.
  KEY_POSITION_DATA Key{};
  UINT32 Modifiers;
  const EFI_STATUS Status = ReadRawKey(Terminal, &Key.Key, &Modifiers);
  if (EFI_ERROR(Status)) return Status;
  if (Key.Key.UnicodeChar == kCtrlR) {
    RepaintAllTerminals();
    return EFI_NOT_READY;
  }
  Key.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | Modifiers;
  Key.KeyState.KeyToggleState = Terminal->ToggleState;
  const KEY_POSITION* Position = CompleteKey(&Key);
  if (Position != nullptr) {
    Key.EfiKey = Position->EfiKey;
    Key.EfiKeyValid = 1;
    Key.Ps2ScanCode = Position->Ps2ScanCode;
    Key.Ps2ScanCodeValid = 1;
  }
  EnqueueKey(Terminal, &Key);
  return EFI_SUCCESS;
}

VOID EnqueueKey(TERMINAL_DEVICE* Terminal, const KEY_POSITION_DATA* Key) {
  if (KeyQueueIsFull(Terminal)) Terminal->KeyQueueHead = NextSlot(Terminal->KeyQueueHead);
  const UINTN Slot = Terminal->KeyQueueTail;
  Terminal->KeyQueue[Slot] = *Key;
  Terminal->KeyQueueTail = NextSlot(Slot);
  const EFI_KEY_DATA Pressed = {Key->Key, Key->KeyState};
  DispatchKeyNotifications(&Pressed);
}

EFI_STATUS DequeueKey(TERMINAL_DEVICE* Terminal, KEY_POSITION_DATA* Key) {
  if (KeyQueueIsEmpty(Terminal)) return EFI_NOT_READY;
  const UINTN Slot = Terminal->KeyQueueHead;
  *Key = Terminal->KeyQueue[Slot];
  Terminal->KeyQueueHead = NextSlot(Slot);
  return EFI_SUCCESS;
}

BOOLEAN KeyQueueIsEmpty(const TERMINAL_DEVICE* Terminal) {
  return Terminal->KeyQueueHead == Terminal->KeyQueueTail;
}

VOID EmptyKeyQueue(TERMINAL_DEVICE* Terminal) {
  FillBytes(Terminal->KeyQueue, 0, TERMINAL_KEY_QUEUE_BLOCK_SIZE);
}
