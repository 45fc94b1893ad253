// The terminal's three text-input interfaces: EFI_SIMPLE_TEXT_INPUT_PROTOCOL,
// EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL and KEY_POSITION_INPUT_PROTOCOL, all reading the
// one key queue of their terminal, each handing out as much of the queued record as
// its key type holds. Also what the terminal's binding needs to set them up: the
// notification functions of the six input events, the escape roots and the
// program-wide list of key notifications.
#pragma once

#include "terminal/input/escape_tables.h"
#include "terminal/input/key_notify.h"
#include "terminal/terminal_device.h"

// EFI_SIMPLE_TEXT_INPUT_PROTOCOL
EFI_STATUS EFIAPI TerminalInputReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
EFI_STATUS EFIAPI TerminalReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);

// Puts the members above, and those of the extended and key-position interfaces
// (the same five members on each, the latter reading whole KEY_POSITION_DATA
// records), into the terminal's three input interfaces. The wait events are left
// as they are.
VOID SetTerminalInputMembers(TERMINAL_DEVICE* Terminal);

// Notification of the three WaitForKey events (context: the terminal): polls when
// the queue is empty and signals the event once a key can be read.
VOID EFIAPI WaitForKeyNotify(EFI_EVENT Event, VOID* Context);
// Notification of EscapePumpTimer (context: the address of EscapePumpContext): keeps
// decoding every 50 ms while an escape sequence is pending, so that a lone ESC
// reaches the queue once its second is over.
VOID EFIAPI EscapePumpNotify(EFI_EVENT Event, VOID* Context);
// Notification of KeyNotifyTimer (context: the address of KeyNotifyContext): polls
// the terminal every 50 ms while key notifications are registered through it.
VOID EFIAPI KeyNotifyTimerNotify(EFI_EVENT Event, VOID* Context);

// The six input events of a terminal, all at TPL_NOTIFY, in this order: the three
// WaitForKey events, EscapeTimer, EscapePumpTimer and KeyNotifyTimer. No timer is
// armed. When a creation fails, the events already created are closed again and
// its status is returned.
EFI_STATUS CreateTerminalInputEvents(TERMINAL_DEVICE* Terminal);
// Closes the six events in the order of creation and clears their fields; stops at
// the first close that fails and returns its status.
EFI_STATUS CloseTerminalInputEvents(TERMINAL_DEVICE* Terminal);
