// The six events of a terminal: the wait events of its three input protocols, the
// escape-sequence timer, the escape pump and the key-notification poll.
#pragma once

#include "uefi/base.h"

struct TERMINAL_DEVICE;

// Creates the six events, none armed. When one cannot be created, those made
// before it are closed again and the error returned.
EFI_STATUS CreateTerminalEvents(TERMINAL_DEVICE* Terminal);

// Closes the six events in the order they were created and clears their fields;
// the first failing close ends it with that error.
EFI_STATUS CloseTerminalEvents(TERMINAL_DEVICE* Terminal);
