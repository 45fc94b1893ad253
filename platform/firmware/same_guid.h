// GUIDs are compared byte for byte, as the firmware compares them.
#pragma once

#include <cstring>

#include "include/uefi/base.h"

namespace host {

inline bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace host
