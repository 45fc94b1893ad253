// The escape-sequence decoder: turns the characters of CharRing into keys, one key
// per call. A character other than ESC is a key by itself; ESC starts a sequence
// that is matched against the escape tables and gives a key with a scan code, or
// SCAN_ESC followed by its characters again when it matches nothing or stops
// arriving for one second.
#pragma once

#include "terminal/terminal_device.h"

// Time a sequence may wait for its next character: one second in 100 ns units.
inline constexpr UINT64 ESCAPE_TIMEOUT = 10000000;

// EFI_SUCCESS with one key in *Key, or EFI_NOT_READY when no key is complete yet
// (nothing received, or a sequence is pending). Receives what the port holds first.
// *ShiftState gets the EFI_LEFT_*_PRESSED bits of the modifiers a modified key was
// sent with (KEY_SET_TODAYS_TERMINALS only), 0 for every other key.
EFI_STATUS ReadRawKey(TERMINAL_DEVICE* Terminal, EFI_INPUT_KEY* Key, UINT32* ShiftState);
