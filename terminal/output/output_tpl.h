// Holds the terminal's output state at TPL_NOTIFY for as long as it lives.
#pragma once

#include "core/globals.h"

class OUTPUT_TPL_GUARD {
 public:
  OUTPUT_TPL_GUARD() : OldTpl(gBS->RaiseTPL(TPL_NOTIFY)) {}
  ~OUTPUT_TPL_GUARD() { gBS->RestoreTPL(OldTpl); }
  OUTPUT_TPL_GUARD(const OUTPUT_TPL_GUARD&) = delete;
  OUTPUT_TPL_GUARD& operator=(const OUTPUT_TPL_GUARD&) = delete;

 private:
  EFI_TPL OldTpl;
};
