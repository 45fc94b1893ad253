// Host-side reading of device paths handed to the handle-database services. A path
// the platform reads may come from anywhere, so every walk is bounded: by the pool
// block that holds the path when there is one, and a malformed node ends it. The end
// and malformed nodes are those the image's own walks know: type 0x7F or 0xFF ends a
// path, a node of type 0 or shorter than its header is malformed.
#pragma once

#include <cstddef>

#include "include/uefi/device_path.h"

namespace host {

// The most bytes a walk reads from a path that lies outside pool memory.
inline constexpr size_t kMaxPathBytes = 0x10000;

// Bytes of the path's nodes before its first end node (of either end type and any
// sub-type) or malformed node, reading no more than `available` bytes.
size_t DevicePathInstanceBytes(const EFI_DEVICE_PATH_PROTOCOL* path, size_t available = kMaxPathBytes);
// An end-of-entire-path node (type 0x7F or 0xFF, sub-type 0xFF) within `available` bytes.
bool IsEndOfEntirePath(const EFI_DEVICE_PATH_PROTOCOL* node, size_t available = kMaxPathBytes);

}  // namespace host
