// Device-path walks. Nodes are byte-packed and may lie at any address, so every
// node length is read as two bytes. Every walk stops at the same malformed node: one
// of type 0, or one whose length is shorter than its own 4-byte header (such a
// length would land inside the node or never advance). Nothing at or behind a
// malformed node is read: a path cut off there may end with it.
#include "core/device_path_util.h"

#include "core/memory.h"

namespace {

constexpr UINT8 kEndTypeAlias = 0xFF;
constexpr UINT8 kMalformedType = 0x00;
constexpr UINTN kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

constexpr EFI_DEVICE_PATH_PROTOCOL kEndNode = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH & 0xFF, END_DEVICE_PATH_LENGTH >> 8}};

bool HasEndType(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == END_DEVICE_PATH_TYPE || Node->Type == kEndTypeAlias;
}

// The end of the whole path; an end-of-instance node is not.
bool IsEndOfPath(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return HasEndType(Node) && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

bool HasSteppableLength(const EFI_DEVICE_PATH_PROTOCOL* Node) { return NodeLength(Node) >= kNodeHeaderSize; }

bool IsMalformed(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == kMalformedType || !HasSteppableLength(Node);
}

const EFI_DEVICE_PATH_PROTOCOL* NextNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(Node) + NodeLength(Node));
}

// How much of a path the size walk covers: the bytes of the nodes before its end
// node, and whether the end node was reached (rather than a malformed node).
struct PATH_EXTENT {
  UINTN NodeBytes;
  bool Terminated;
};

PATH_EXTENT MeasurePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  PATH_EXTENT Extent = {0, false};
  for (const EFI_DEVICE_PATH_PROTOCOL* Node = DevicePath;; Node = NextNode(Node)) {
    if (IsEndOfPath(Node)) {
      Extent.Terminated = true;
      return Extent;
    }
    if (IsMalformed(Node)) {
      return Extent;
    }
    Extent.NodeBytes += NodeLength(Node);
  }
}

UINT8* Bytes(EFI_DEVICE_PATH_PROTOCOL* Node) { return reinterpret_cast<UINT8*>(Node); }

// A new path of Prefix bytes from Path (may be null when Prefix is 0), then
// NodeBytes bytes from Node, then an end node.
EFI_DEVICE_PATH_PROTOCOL* BuildPath(const EFI_DEVICE_PATH_PROTOCOL* Path, UINTN Prefix,
                                    const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN NodeBytes) {
  auto* Result = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(AllocateBuffer(Prefix + NodeBytes + kNodeHeaderSize));
  if (Result == nullptr) {
    return nullptr;
  }
  if (Prefix != 0) {
    CopyBytes(Result, Path, Prefix);
  }
  if (NodeBytes != 0) {
    CopyBytes(Bytes(Result) + Prefix, Node, NodeBytes);
  }
  CopyBytes(Bytes(Result) + Prefix + NodeBytes, &kEndNode, kNodeHeaderSize);
  return Result;
}

}  // namespace

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (DevicePath == nullptr) {
    return 0;
  }
  const PATH_EXTENT Extent = MeasurePath(DevicePath);
  return Extent.NodeBytes + (Extent.Terminated ? kNodeHeaderSize : 0);
}

// A well-formed path is copied byte for byte, end node included. A copy of a
// malformed path stops at the malformed node and gets an end node of its own, so
// that whoever walks the copy stays inside it.
EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (DevicePath == nullptr) {
    return nullptr;
  }
  const PATH_EXTENT Extent = MeasurePath(DevicePath);
  if (!Extent.Terminated) {
    return BuildPath(DevicePath, Extent.NodeBytes, nullptr, 0);
  }
  const UINTN Size = Extent.NodeBytes + kNodeHeaderSize;
  auto* Copy = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(AllocateBuffer(Size));
  if (Copy != nullptr) {
    CopyBytes(Copy, DevicePath, Size);
  }
  return Copy;
}

// The prefix is the nodes in front of the path's end node, or in front of its
// malformed node. A Node too short for its own header contributes nothing.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                               const EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (Node == nullptr) {
    return DuplicateDevicePath(DevicePath != nullptr ? DevicePath : &kEndNode);
  }
  const UINTN Prefix = DevicePath != nullptr ? MeasurePath(DevicePath).NodeBytes : 0;
  const UINTN NodeBytes = HasSteppableLength(Node) ? NodeLength(Node) : 0;
  return BuildPath(DevicePath, Prefix, Node, NodeBytes);
}

const EFI_DEVICE_PATH_PROTOCOL* LastDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (DevicePath == nullptr) {
    return nullptr;
  }
  const EFI_DEVICE_PATH_PROTOCOL* Last = nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL* Node = DevicePath; !HasEndType(Node) && !IsMalformed(Node);
       Node = NextNode(Node)) {
    Last = Node;
  }
  return Last;
}

EFI_DEVICE_PATH_PROTOCOL* LastDevicePathNode(EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return const_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      LastDevicePathNode(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(DevicePath)));
}

EFI_DEVICE_PATH_PROTOCOL* ParentDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  const EFI_DEVICE_PATH_PROTOCOL* Last = LastDevicePathNode(DevicePath);
  if (Last == nullptr || Last == DevicePath) {
    return nullptr;
  }
  const UINTN Offset =
      static_cast<UINTN>(reinterpret_cast<const UINT8*>(Last) - reinterpret_cast<const UINT8*>(DevicePath));
  return BuildPath(DevicePath, Offset, nullptr, 0);
}
