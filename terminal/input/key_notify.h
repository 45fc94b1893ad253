// Key notification: the registrations made through any terminal's extended or
// key-position input protocol, held in one list for the whole image, and the
// dispatch that calls every matching registration for each queued key, whichever
// terminal the key came from.
#pragma once

#include "include/uefi/simple_text_in_ex.h"
#include "terminal/terminal_device.h"

// One registration. The handle given to the registrant is a number of its own, not
// the entry's address: entries are freed when they are unregistered or dropped, and
// the pool hands a freed address to the next registration, so an address would let
// an old handle name a newer registration.
struct KEY_NOTIFY_ENTRY {
  KEY_NOTIFY_ENTRY* Next;  // null at the tail
  KEY_NOTIFY_ENTRY* Prev;  // null at the head
  EFI_KEY_DATA KeyData;    // the key data given at registration
  EFI_KEY_NOTIFY_FUNCTION NotifyFunction;
  EFI_HANDLE Handle;       // unique for the life of the image, never null
  UINT8 Called;            // 1 once called for the key being dispatched
};

struct KEY_NOTIFY_LIST {
  KEY_NOTIFY_ENTRY* Head;
  KEY_NOTIFY_ENTRY* Tail;
};

extern KEY_NOTIFY_LIST KeyNotifyList;

// Calls, once each and in registration order, every registration that matches Key.
// It runs inside a poll of the terminal, so the functions are called at TPL_NOTIFY.
VOID DispatchKeyNotifications(const EFI_KEY_DATA* Key);

// The bodies of RegisterKeyNotify and UnregisterKeyNotify for the terminal whose
// interface was called: a registration starts the terminal's 50 ms polling, so that
// keys typed while nobody reads still reach the notifications. The polling of every
// terminal stops once no registration is left.
EFI_STATUS RegisterKeyNotification(TERMINAL_DEVICE* Terminal, const EFI_KEY_DATA* KeyData,
                                   EFI_KEY_NOTIFY_FUNCTION NotifyFunction, EFI_HANDLE* NotifyHandle);
EFI_STATUS UnregisterKeyNotification(TERMINAL_DEVICE* Terminal, EFI_HANDLE NotificationHandle);

// Frees every registration and leaves the list empty; their handles are refused
// from then on. Every start of a terminal does this.
VOID DropAllKeyNotifications();

// Whether any registration is left for the terminals' key-notification polling to serve.
BOOLEAN AnyKeyNotification();
