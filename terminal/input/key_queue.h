// The terminal's key queue: completed KEY_POSITION_DATA records waiting to be read.
// It has 33 slots and holds at most 32 keys; a full queue drops its oldest key.
#pragma once

#include "terminal/terminal_device.h"

// Decodes at most one key and queues it with its shift, toggle and position data.
// EFI_SUCCESS when a key was queued; EFI_NOT_READY when none was complete, or when
// the key was Ctrl-R, which repaints every terminal instead of being queued.
EFI_STATUS PollKey(TERMINAL_DEVICE* Terminal);

// Appends a copy of Key (dropping the oldest key of a full queue), then runs the key
// notifications for it.
VOID EnqueueKey(TERMINAL_DEVICE* Terminal, const KEY_POSITION_DATA* Key);

// Takes the oldest key out; EFI_NOT_READY when the queue is empty.
EFI_STATUS DequeueKey(TERMINAL_DEVICE* Terminal, KEY_POSITION_DATA* Key);

BOOLEAN KeyQueueIsEmpty(const TERMINAL_DEVICE* Terminal);
// Clears every slot and both indices.
VOID EmptyKeyQueue(TERMINAL_DEVICE* Terminal);
