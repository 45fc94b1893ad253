// GUIDs are compared byte for byte, as the firmware compares them: as two 64-bit
// words, so that the comparison is two loads instead of a memcmp call (which the
// fuzzing builds intercept and record on every protocol lookup).
#pragma once

#include <cstdint>
#include <cstring>

#include "include/uefi/base.h"

namespace host {

inline bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  static_assert(sizeof(EFI_GUID) == 2 * sizeof(uint64_t));
  uint64_t wa[2];
  uint64_t wb[2];
  std::memcpy(wa, &a, sizeof wa);
  std::memcpy(wb, &b, sizeof wb);
  return wa[0] == wb[0] && wa[1] == wb[1];
}

}  // namespace host
