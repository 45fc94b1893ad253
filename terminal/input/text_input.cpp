// The members of the three text-input interfaces and the notifications that poll
// the terminal. There is no interrupt: keys are decoded only when a reader, a
// waiter or one of the two 50 ms timers polls, and each poll decodes one key.
#include "terminal/input/text_input.h"

#include "core/memory.h"
#include "terminal/input/input_polling.h"
#include "terminal/input/key_notify.h"
#include "terminal/input/key_queue.h"

namespace {

// SetState takes a valid toggle state with none of these bits: EFI_KEY_STATE_EXPOSED
// and the bits that have no meaning.
constexpr EFI_KEY_TOGGLE_STATE kRefusedToggleBits = 0x78;

TERMINAL_DEVICE* FromSimpleInput(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This) {
  return RecordFrom<&TERMINAL_DEVICE::SimpleInput>(This);
}

VOID ArmEscapePump(TERMINAL_DEVICE* Terminal) {
  if (Terminal->EscapeNode == nullptr) return;
  Terminal->EscapePumpContext = Terminal;
  gBS->SetTimer(Terminal->EscapePumpTimer, TimerPeriodic, INPUT_POLL_PERIOD);
}

VOID CancelEscapePump(TERMINAL_DEVICE* Terminal) { gBS->SetTimer(Terminal->EscapePumpTimer, TimerCancel, 0); }

// Polls only when the queue is empty, so keys already queued are handed out first.
VOID PollWhenEmpty(TERMINAL_DEVICE* Terminal) {
  if (!KeyQueueIsEmpty(Terminal)) return;
  PollKey(Terminal);
  ArmEscapePump(Terminal);
}

// Hands out the first Size bytes of the oldest key: 4 for an EFI_INPUT_KEY, 12 for
// an EFI_KEY_DATA, 20 for the whole KEY_POSITION_DATA.
EFI_STATUS ReadKeyCommon(TERMINAL_DEVICE* Terminal, VOID* Out, UINTN Size) {
  KEY_POSITION_DATA Key;
  {
    TPL_GUARD Guard(TPL_NOTIFY);
    PollWhenEmpty(Terminal);
    if (EFI_ERROR(DequeueKey(Terminal, &Key))) return EFI_NOT_READY;
  }
  if (Size == sizeof(EFI_INPUT_KEY)) {
    // The plain reader's record has no padding: an assignment hands out all of it.
    *static_cast<EFI_INPUT_KEY*>(Out) = Key.Key;
  } else {
    CopyBytes(Out, &Key, Size);
  }
  return EFI_SUCCESS;
}

// Both resets empty the key queue: a reset that reports success has dropped what
// was typed before it. The extended form has nothing more to verify on a serial
// terminal. Rings, a pending sequence and the toggle state stay.
EFI_STATUS ResetInput(TERMINAL_DEVICE* Terminal) {
  TPL_GUARD Guard(TPL_NOTIFY);
  EmptyKeyQueue(Terminal);
  return EFI_SUCCESS;
}

EFI_STATUS SetToggleState(TERMINAL_DEVICE* Terminal, const EFI_KEY_TOGGLE_STATE* KeyToggleState) {
  if (KeyToggleState == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_KEY_TOGGLE_STATE State = *KeyToggleState;
  if ((State & EFI_TOGGLE_STATE_VALID) == 0 || (State & kRefusedToggleBits) != 0) return EFI_UNSUPPORTED;
  Terminal->ToggleState = State;
  return EFI_SUCCESS;
}

TERMINAL_DEVICE* ContextTerminal(VOID* Context) {
  return Context != nullptr ? *static_cast<TERMINAL_DEVICE**>(Context) : nullptr;
}

// The members of the extended input interface and of the key-position interface,
// which have one shape: each acts on the terminal that embeds This at Interface,
// and the reader hands out keys of type KEY.
template <auto Interface, typename KEY>
struct EX_INPUT_MEMBERS {
  using PROTOCOL = FieldOf<Interface>;

  static EFI_STATUS EFIAPI Reset(PROTOCOL* This, [[maybe_unused]] BOOLEAN ExtendedVerification) {
    return ResetInput(RecordFrom<Interface>(This));
  }

  static EFI_STATUS EFIAPI ReadKeyStrokeEx(PROTOCOL* This, KEY* KeyData) {
    if (KeyData == nullptr) return EFI_INVALID_PARAMETER;
    return ReadKeyCommon(RecordFrom<Interface>(This), KeyData, sizeof(KEY));
  }

  static EFI_STATUS EFIAPI SetState(PROTOCOL* This, EFI_KEY_TOGGLE_STATE* KeyToggleState) {
    return SetToggleState(RecordFrom<Interface>(This), KeyToggleState);
  }

  static EFI_STATUS EFIAPI RegisterKeyNotify(PROTOCOL* This, EFI_KEY_DATA* KeyData,
                                             EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                             EFI_HANDLE* NotifyHandle) {
    return RegisterKeyNotification(RecordFrom<Interface>(This), KeyData, KeyNotificationFunction, NotifyHandle);
  }

  static EFI_STATUS EFIAPI UnregisterKeyNotify(PROTOCOL* This, EFI_HANDLE NotificationHandle) {
    return UnregisterKeyNotification(RecordFrom<Interface>(This), NotificationHandle);
  }

  // Puts the five members into Protocol; its wait event is left as it is.
  static VOID Fill(PROTOCOL* Protocol) {
    Protocol->Reset = Reset;
    Protocol->ReadKeyStrokeEx = ReadKeyStrokeEx;
    Protocol->SetState = SetState;
    Protocol->RegisterKeyNotify = RegisterKeyNotify;
    Protocol->UnregisterKeyNotify = UnregisterKeyNotify;
  }
};

}  // namespace

EFI_STATUS EFIAPI TerminalInputReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                     [[maybe_unused]] BOOLEAN ExtendedVerification) {
  return ResetInput(FromSimpleInput(This));
}

EFI_STATUS EFIAPI TerminalReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  if (Key == nullptr) return EFI_INVALID_PARAMETER;
  return ReadKeyCommon(FromSimpleInput(This), Key, sizeof(EFI_INPUT_KEY));
}

VOID SetTerminalInputMembers(TERMINAL_DEVICE* Terminal) {
  Terminal->SimpleInput.Reset = TerminalInputReset;
  Terminal->SimpleInput.ReadKeyStroke = TerminalReadKeyStroke;

  EX_INPUT_MEMBERS<&TERMINAL_DEVICE::SimpleInputEx, EFI_KEY_DATA>::Fill(&Terminal->SimpleInputEx);
  EX_INPUT_MEMBERS<&TERMINAL_DEVICE::KeyPositionInput, KEY_POSITION_DATA>::Fill(&Terminal->KeyPositionInput);
}

VOID EFIAPI WaitForKeyNotify(EFI_EVENT Event, VOID* Context) {
  TERMINAL_DEVICE* Terminal = static_cast<TERMINAL_DEVICE*>(Context);
  if (Terminal == nullptr) return;
  TPL_GUARD Guard(TPL_NOTIFY);
  PollWhenEmpty(Terminal);
  if (!KeyQueueIsEmpty(Terminal)) gBS->SignalEvent(Event);
}

// A pending sequence ends with a queued key, timed out or complete; the pump stops
// then, and also when no sequence is pending any more.
VOID EFIAPI EscapePumpNotify([[maybe_unused]] EFI_EVENT Event, VOID* Context) {
  TERMINAL_DEVICE* Terminal = ContextTerminal(Context);
  if (Terminal == nullptr) return;
  TPL_GUARD Guard(TPL_NOTIFY);
  if (Terminal->EscapeNode == nullptr) {
    CancelEscapePump(Terminal);
    return;
  }
  if (PollKey(Terminal) == EFI_SUCCESS || Terminal->EscapeNode == nullptr) CancelEscapePump(Terminal);
}

// With no registration left the polling has nothing to serve and stops itself; this
// is how a terminal outside TerminalTable, or one whose registrations a start
// dropped, stops.
VOID EFIAPI KeyNotifyTimerNotify(EFI_EVENT Event, VOID* Context) {
  TERMINAL_DEVICE* Terminal = ContextTerminal(Context);
  if (Terminal == nullptr) return;
  TPL_GUARD Guard(TPL_NOTIFY);
  if (!AnyKeyNotification()) {
    gBS->SetTimer(Event, TimerCancel, 0);
    return;
  }
  PollKey(Terminal);
  ArmEscapePump(Terminal);
}
