// Device-path walks used by the driver bindings: size, copy, append, last node
// and parent. Every path returned is new boot-services pool memory owned by the
// caller (released with gBS->FreePool), except LastDevicePathNode's result, which
// points into the caller's path.
#pragma once

#include "include/uefi/device_path.h"

// Bytes up to and including the end node; 0 for null. A malformed node (type 0,
// or a length too short for its own header) ends the walk, and the size is that
// of the nodes before it, with no end node counted.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

// A copy of the path, or null for a null path or when the pool is exhausted. A
// malformed path is copied up to its malformed node and given an end node there.
EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

// The nodes of DevicePath, a copy of Node and an end node. A null Node gives a copy
// of DevicePath, and both null give an end-only path.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                               const EFI_DEVICE_PATH_PROTOCOL* Node);

// The last node before the first end node of any sub-type (so an end-of-instance
// node stops it too) or before a malformed node; null for a null path or one that
// begins with its end or a malformed node.
EFI_DEVICE_PATH_PROTOCOL* LastDevicePathNode(EFI_DEVICE_PATH_PROTOCOL* DevicePath);
const EFI_DEVICE_PATH_PROTOCOL* LastDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

// All nodes but the last, then an end node; null when the path has fewer than two
// nodes or the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL* ParentDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
