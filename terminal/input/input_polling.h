// How the input paths of a terminal poll. Readers run at their caller's level, the
// wait-event and timer notifications at TPL_NOTIFY; each path holds TPL_NOTIFY
// while it touches the rings, the escape state, the key queue or the notification
// list, so that a notification cannot cut into a read of the same terminal.
#pragma once

#include "core/tpl_guard.h"

// Period of the escape pump and of the key-notification polling: 50 ms in 100 ns units.
inline constexpr UINT64 INPUT_POLL_PERIOD = 500000;
