// Raises the TPL for as long as the guard lives and restores the caller's level when
// it goes, on every return path.
#pragma once

#include "core/globals.h"

class TPL_GUARD {
 public:
  explicit TPL_GUARD(EFI_TPL Tpl) : OldTpl(gBS->RaiseTPL(Tpl)) {}
  ~TPL_GUARD() { gBS->RestoreTPL(OldTpl); }
  TPL_GUARD(const TPL_GUARD&) = delete;
  TPL_GUARD& operator=(const TPL_GUARD&) = delete;

 private:
  EFI_TPL OldTpl;
};
