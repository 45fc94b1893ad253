// How the input paths of a terminal poll. Readers run at their caller's level, the
// wait-event and timer notifications at TPL_NOTIFY; each path holds TPL_NOTIFY
// while it touches the rings, the escape state, the key queue or the notification
// list, so that a notification cannot cut into a read of the same terminal.
#pragma once

#include "core/globals.h"

// Period of the escape pump and of the key-notification polling: 50 ms in 100 ns units.
inline constexpr UINT64 INPUT_POLL_PERIOD = 500000;

class INPUT_TPL_GUARD {
 public:
  INPUT_TPL_GUARD() : OldTpl(gBS->RaiseTPL(TPL_NOTIFY)) {}
  ~INPUT_TPL_GUARD() { gBS->RestoreTPL(OldTpl); }
  INPUT_TPL_GUARD(const INPUT_TPL_GUARD&) = delete;
  INPUT_TPL_GUARD& operator=(const INPUT_TPL_GUARD&) = delete;

 private:
  EFI_TPL OldTpl;
};
