// Creation and closing of a terminal's six input events.
#include "core/globals.h"
#include "terminal/input/text_input.h"

namespace {

// The notification function of an event, by number: the table names it so, and
// holds no pointer that the image would have to relocate.
enum INPUT_NOTIFY : UINT8 { NoNotify, NotifyWaitForKey, NotifyEscapePump, NotifyKeyNotifyTimer };

struct INPUT_EVENT {
  UINT32 Type;
  INPUT_NOTIFY Notify;
  // Where in the record the event is stored, and the record's cell whose address is
  // the notification context (the record itself at 0); kNoContext for none.
  UINT16 Field;
  UINT16 Context;
};

constexpr UINT32 kPeriodicTimer = EVT_TIMER | EVT_NOTIFY_SIGNAL;
constexpr UINT16 kNoContext = 0xFFFF;
constexpr UINT16 kTerminalContext = 0;

constexpr INPUT_EVENT InputEventTable[] = {
    {EVT_NOTIFY_WAIT, NotifyWaitForKey, offsetof(TERMINAL_DEVICE, SimpleInput.WaitForKey), kTerminalContext},
    {EVT_NOTIFY_WAIT, NotifyWaitForKey, offsetof(TERMINAL_DEVICE, SimpleInputEx.WaitForKeyEx), kTerminalContext},
    {EVT_NOTIFY_WAIT, NotifyWaitForKey, offsetof(TERMINAL_DEVICE, KeyPositionInput.WaitForKeyEx), kTerminalContext},
    {EVT_TIMER, NoNotify, offsetof(TERMINAL_DEVICE, EscapeTimer), kNoContext},
    {kPeriodicTimer, NotifyEscapePump, offsetof(TERMINAL_DEVICE, EscapePumpTimer),
     offsetof(TERMINAL_DEVICE, EscapePumpContext)},
    {kPeriodicTimer, NotifyKeyNotifyTimer, offsetof(TERMINAL_DEVICE, KeyNotifyTimer),
     offsetof(TERMINAL_DEVICE, KeyNotifyContext)},
};
constexpr UINTN kInputEventCount = sizeof(InputEventTable) / sizeof(InputEventTable[0]);

EFI_EVENT_NOTIFY NotifyFunction(INPUT_NOTIFY Notify) {
  if (Notify == NotifyWaitForKey) return WaitForKeyNotify;
  if (Notify == NotifyEscapePump) return EscapePumpNotify;
  if (Notify == NotifyKeyNotifyTimer) return KeyNotifyTimerNotify;
  return nullptr;
}

EFI_EVENT* EventField(TERMINAL_DEVICE* Terminal, const INPUT_EVENT& Spec) {
  return reinterpret_cast<EFI_EVENT*>(reinterpret_cast<UINT8*>(Terminal) + Spec.Field);
}

VOID* EventContext(TERMINAL_DEVICE* Terminal, const INPUT_EVENT& Spec) {
  if (Spec.Context == kNoContext) return nullptr;
  return reinterpret_cast<UINT8*>(Terminal) + Spec.Context;
}

VOID CloseFirst(TERMINAL_DEVICE* Terminal, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_EVENT* Event = EventField(Terminal, InputEventTable[Index]);
    gBS->CloseEvent(*Event);
    *Event = nullptr;
  }
}

}  // namespace

EFI_STATUS CreateTerminalInputEvents(TERMINAL_DEVICE* Terminal) {
  for (UINTN Index = 0; Index < kInputEventCount; Index++) {
    const INPUT_EVENT& Spec = InputEventTable[Index];
    const EFI_STATUS Status = gBS->CreateEvent(Spec.Type, TPL_NOTIFY, NotifyFunction(Spec.Notify),
                                               EventContext(Terminal, Spec), EventField(Terminal, Spec));
    if (EFI_ERROR(Status)) {
      CloseFirst(Terminal, Index);
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS CloseTerminalInputEvents(TERMINAL_DEVICE* Terminal) {
  for (const INPUT_EVENT& Spec : InputEventTable) {
    EFI_EVENT* Event = EventField(Terminal, Spec);
    const EFI_STATUS Status = gBS->CloseEvent(*Event);
    if (EFI_ERROR(Status)) return Status;
    *Event = nullptr;
  }
  return EFI_SUCCESS;
}
