// Creation and closing of a terminal's six input events.
#include "core/globals.h"
#include "terminal/input/text_input.h"

namespace {

// One row describes one event. The accessors take the terminal as an argument because the rows are
// constants shared by every terminal, so creation, rollback and closing can all walk the same
// table.
struct INPUT_EVENT {
  UINT32 Type;
  EFI_EVENT_NOTIFY NotifyFunction;
  // Where the event is stored, and the notification context it gets.
  EFI_EVENT* (*Field)(TERMINAL_DEVICE* Terminal);
  VOID* (*Context)(TERMINAL_DEVICE* Terminal);
};

// Creating such an event does not start its timer; a later SetTimer does, as
// RegisterKeyNotification does for KeyNotifyTimer.
constexpr UINT32 kPeriodicTimer = EVT_TIMER | EVT_NOTIFY_SIGNAL;

VOID* NoContext(TERMINAL_DEVICE*) { return nullptr; }
VOID* TerminalContext(TERMINAL_DEVICE* Terminal) { return Terminal; }

// EscapeTimer has no notification because ContinueSequence polls it with CheckEvent, which rejects
// EVT_NOTIFY_SIGNAL events. The last two rows pass addresses inside the terminal, so it must stay
// in place while those events exist.
constexpr INPUT_EVENT InputEventTable[] = {
    {EVT_NOTIFY_WAIT, WaitForKeyNotify, [](TERMINAL_DEVICE* T) { return &T->SimpleInput.WaitForKey; },
     TerminalContext},
    {EVT_NOTIFY_WAIT, WaitForKeyNotify, [](TERMINAL_DEVICE* T) { return &T->SimpleInputEx.WaitForKeyEx; },
     TerminalContext},
    {EVT_NOTIFY_WAIT, WaitForKeyNotify, [](TERMINAL_DEVICE* T) { return &T->KeyPositionInput.WaitForKeyEx; },
     TerminalContext},
    {EVT_TIMER, nullptr, [](TERMINAL_DEVICE* T) { return &T->EscapeTimer; }, NoContext},
    {kPeriodicTimer, EscapePumpNotify, [](TERMINAL_DEVICE* T) { return &T->EscapePumpTimer; },
     [](TERMINAL_DEVICE* T) -> VOID* { return &T->EscapePumpContext; }},
    {kPeriodicTimer, KeyNotifyTimerNotify, [](TERMINAL_DEVICE* T) { return &T->KeyNotifyTimer; },
     [](TERMINAL_DEVICE* T) -> VOID* { return &T->KeyNotifyContext; }},
};
constexpr UINTN kInputEventCount = sizeof(InputEventTable) / sizeof(InputEventTable[0]);

// Count is the number of rows already created: if row 3 fails, rows 0 to 2 are closed and row 3 is
// left alone.
VOID CloseFirst(TERMINAL_DEVICE* Terminal, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_EVENT* Event = InputEventTable[Index].Field(Terminal);
    gBS->CloseEvent(*Event);
    *Event = nullptr;
  }
}

}  // namespace

EFI_STATUS CreateTerminalInputEvents(TERMINAL_DEVICE* Terminal) {
  for (UINTN Index = 0; Index < kInputEventCount; Index++) {
    const INPUT_EVENT& Spec = InputEventTable[Index];
    const EFI_STATUS Status = gBS->CreateEvent(Spec.Type, TPL_NOTIFY, Spec.NotifyFunction,
                                               Spec.Context(Terminal), Spec.Field(Terminal));
    if (EFI_ERROR(Status)) {
      CloseFirst(Terminal, Index);
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// Stops at the first failure: earlier rows are then closed and null, while the failing row and
// those after it keep their handles.
EFI_STATUS CloseTerminalInputEvents(TERMINAL_DEVICE* Terminal) {
  for (const INPUT_EVENT& Spec : InputEventTable) {
    EFI_EVENT* Event = Spec.Field(Terminal);
    const EFI_STATUS Status = gBS->CloseEvent(*Event);
    if (EFI_ERROR(Status)) return Status;
    *Event = nullptr;
  }
  return EFI_SUCCESS;
}
