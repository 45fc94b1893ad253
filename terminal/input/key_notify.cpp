// The registrations of key notification and their dispatch.
#include "terminal/input/key_notify.h"

#include "core/memory.h"
#include "include/image_state.h"
#include "terminal/input/input_polling.h"
#include "terminal/terminal_table.h"

IMAGE_STATE KEY_NOTIFY_LIST KeyNotifyList = {nullptr, nullptr};
// The number of the last registration handed out; handles are these numbers.
IMAGE_STATE UINTN KeyNotifyHandleCount = 0;

namespace {

// A registration that names a key of one of these groups matches a key pressed
// with either key of the group (left or right Shift, Ctrl, Alt, logo), or with the
// Menu or SysReq key.
constexpr UINT32 ShiftGroupTable[] = {
    EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_SHIFT_PRESSED,
    EFI_RIGHT_CONTROL_PRESSED | EFI_LEFT_CONTROL_PRESSED,
    EFI_RIGHT_ALT_PRESSED | EFI_LEFT_ALT_PRESSED,
    EFI_RIGHT_LOGO_PRESSED | EFI_LEFT_LOGO_PRESSED,
    EFI_MENU_KEY_PRESSED,
    EFI_SYS_REQ_PRESSED,
};

BOOLEAN ShiftStateMatches(UINT32 Registered, UINT32 Pressed) {
  if ((Registered & EFI_SHIFT_STATE_VALID) == 0) return TRUE;
  for (const UINT32 Group : ShiftGroupTable) {
    if ((Registered & Group) != 0 && (Pressed & Group) == 0) return FALSE;
  }
  return TRUE;
}

BOOLEAN ToggleStateMatches(EFI_KEY_TOGGLE_STATE Registered, EFI_KEY_TOGGLE_STATE Pressed) {
  return (Registered & EFI_TOGGLE_STATE_VALID) == 0 || Registered == Pressed;
}

// A registered scan code of 0 stands for any scan code; the character must be equal.
BOOLEAN KeyMatches(const EFI_KEY_DATA* Registered, const EFI_KEY_DATA* Key) {
  return (Registered->Key.ScanCode == SCAN_NULL || Registered->Key.ScanCode == Key->Key.ScanCode) &&
         Registered->Key.UnicodeChar == Key->Key.UnicodeChar &&
         ShiftStateMatches(Registered->KeyState.KeyShiftState, Key->KeyState.KeyShiftState) &&
         ToggleStateMatches(Registered->KeyState.KeyToggleState, Key->KeyState.KeyToggleState);
}

KEY_NOTIFY_ENTRY* FindEntry(EFI_HANDLE Handle) {
  for (KEY_NOTIFY_ENTRY* Entry = KeyNotifyList.Head; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->Handle == Handle) return Entry;
  }
  return nullptr;
}

EFI_HANDLE NextHandle() {
  KeyNotifyHandleCount++;
  return reinterpret_cast<EFI_HANDLE>(KeyNotifyHandleCount);
}

// Stops the key-notification polling of every terminal in TerminalTable. A terminal
// outside the table stops its own at its next tick.
VOID StopKeyNotifyPolling(TERMINAL_DEVICE* Caller) {
  gBS->SetTimer(Caller->KeyNotifyTimer, TimerCancel, 0);
  for (UINTN Slot = 0; Slot < TERMINAL_TABLE_ENTRIES; Slot++) {
    const TERMINAL_DEVICE* Terminal = TerminalTable[Slot];
    if (Terminal != nullptr && Terminal != Caller) gBS->SetTimer(Terminal->KeyNotifyTimer, TimerCancel, 0);
  }
}

VOID AppendEntry(KEY_NOTIFY_ENTRY* Entry) {
  Entry->Next = nullptr;
  Entry->Prev = KeyNotifyList.Tail;
  if (KeyNotifyList.Tail != nullptr) {
    KeyNotifyList.Tail->Next = Entry;
  } else {
    KeyNotifyList.Head = Entry;
  }
  KeyNotifyList.Tail = Entry;
}

VOID UnlinkEntry(KEY_NOTIFY_ENTRY* Entry) {
  if (Entry->Prev != nullptr) {
    Entry->Prev->Next = Entry->Next;
  } else {
    KeyNotifyList.Head = Entry->Next;
  }
  if (Entry->Next != nullptr) {
    Entry->Next->Prev = Entry->Prev;
  } else {
    KeyNotifyList.Tail = Entry->Prev;
  }
}

// The function gets the key data of its registration, as a copy: it may unregister
// itself, which frees the entry, and must not be able to rewrite its registration.
VOID CallEntry(KEY_NOTIFY_ENTRY* Entry) {
  EFI_KEY_DATA Registered = Entry->KeyData;
  Entry->NotifyFunction(&Registered);
}

}  // namespace

// A function may unregister entries, its own included. After each call the walk
// goes on behind the entry when it is still listed and starts again at the head
// when it is not; the Called marks keep every entry to one call per key.
VOID DispatchKeyNotifications(const EFI_KEY_DATA* Key) {
  KEY_NOTIFY_ENTRY* Entry = KeyNotifyList.Head;
  // The usual case, no registration at all, leaves before the walk is set up.
  if (Entry == nullptr) return;
  BOOLEAN AnyCalled = FALSE;
  while (Entry != nullptr) {
    if (Entry->Called != 0 || !KeyMatches(&Entry->KeyData, Key)) {
      Entry = Entry->Next;
      continue;
    }
    Entry->Called = 1;
    AnyCalled = TRUE;
    // Looked for again by its handle: the function may have freed the entry and a
    // new registration may have been given its address.
    const EFI_HANDLE Handle = Entry->Handle;
    CallEntry(Entry);
    Entry = FindEntry(Handle) != nullptr ? Entry->Next : KeyNotifyList.Head;
  }
  if (!AnyCalled) return;
  for (Entry = KeyNotifyList.Head; Entry != nullptr; Entry = Entry->Next) Entry->Called = 0;
}

EFI_STATUS RegisterKeyNotification(TERMINAL_DEVICE* Terminal, const EFI_KEY_DATA* KeyData,
                                   EFI_KEY_NOTIFY_FUNCTION NotifyFunction, EFI_HANDLE* NotifyHandle) {
  if (KeyData == nullptr || NotifyFunction == nullptr || NotifyHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID* Buffer = nullptr;
  const EFI_STATUS Status = gBS->AllocatePool(EfiRuntimeServicesData, sizeof(KEY_NOTIFY_ENTRY), &Buffer);
  if (EFI_ERROR(Status)) return Status;
  KEY_NOTIFY_ENTRY* Entry = static_cast<KEY_NOTIFY_ENTRY*>(Buffer);
  CopyBytes(&Entry->KeyData, KeyData, sizeof(EFI_KEY_DATA));
  Entry->NotifyFunction = NotifyFunction;
  Entry->Called = 0;
  {
    TPL_GUARD Guard(TPL_NOTIFY);
    Entry->Handle = NextHandle();
    AppendEntry(Entry);
  }
  *NotifyHandle = Entry->Handle;
  Terminal->KeyNotifyContext = Terminal;
  gBS->SetTimer(Terminal->KeyNotifyTimer, TimerPeriodic, INPUT_POLL_PERIOD);
  return EFI_SUCCESS;
}

EFI_STATUS UnregisterKeyNotification(TERMINAL_DEVICE* Terminal, EFI_HANDLE NotificationHandle) {
  if (NotificationHandle == nullptr) return EFI_INVALID_PARAMETER;
  KEY_NOTIFY_ENTRY* Entry;
  {
    TPL_GUARD Guard(TPL_NOTIFY);
    Entry = FindEntry(NotificationHandle);
    if (Entry == nullptr) return EFI_INVALID_PARAMETER;
    UnlinkEntry(Entry);
  }
  gBS->FreePool(Entry);
  // A terminal's polling serves every registration that is left, whichever terminal
  // it was made through; it stops, on every terminal, with the last one.
  if (!AnyKeyNotification()) StopKeyNotifyPolling(Terminal);
  return EFI_SUCCESS;
}

BOOLEAN AnyKeyNotification() { return KeyNotifyList.Head != nullptr; }

VOID DropAllKeyNotifications() {
  TPL_GUARD Guard(TPL_NOTIFY);
  KEY_NOTIFY_ENTRY* Entry = KeyNotifyList.Head;
  KeyNotifyList.Head = nullptr;
  KeyNotifyList.Tail = nullptr;
  while (Entry != nullptr) {
    KEY_NOTIFY_ENTRY* Next = Entry->Next;
    gBS->FreePool(Entry);
    Entry = Next;
  }
}
