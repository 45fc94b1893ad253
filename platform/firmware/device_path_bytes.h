// Host-side reading of device paths handed to the handle-database services. A path
// the platform reads may come from anywhere, so every walk is bounded and a malformed
// node (shorter than its header) ends it.
#pragma once

#include <cstddef>

#include "include/uefi/device_path.h"

namespace host {

// Bytes of the path's nodes before its first end node (of either kind).
size_t DevicePathInstanceBytes(const EFI_DEVICE_PATH_PROTOCOL* path);
bool IsEndOfEntirePath(const EFI_DEVICE_PATH_PROTOCOL* node);

}  // namespace host
