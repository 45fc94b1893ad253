/*
 * Walks a device path node by node by each node's length field and adds up the bytes before the
 * node that stops it. The result leaves out that last node.
 */
#include "platform/firmware/device_path_bytes.h"

namespace host {

namespace {

constexpr UINT8 kEndTypeAlias = 0xFF;
constexpr UINT8 kMalformedType = 0x00;
constexpr size_t kHeaderBytes = sizeof(EFI_DEVICE_PATH_PROTOCOL);

bool HasEndType(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE || node->Type == kEndTypeAlias;
}

}  // namespace

size_t DevicePathInstanceBytes(const EFI_DEVICE_PATH_PROTOCOL* path, size_t available) {
  const auto* bytes = reinterpret_cast<const UINT8*>(path);
  size_t offset = 0;
  // offset stays at or below available, so the subtraction cannot wrap and a full header is
  // readable.
  while (available - offset >= kHeaderBytes) {
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + offset);
    const UINT16 length = NodeLength(node);
    if (HasEndType(node) || node->Type == kMalformedType || length < kHeaderBytes) break;
    // A node that claims more than remains is not counted.
    if (length > available - offset) break;
    offset += length;
  }
  return offset;
}

bool IsEndOfEntirePath(const EFI_DEVICE_PATH_PROTOCOL* node, size_t available) {
  return available >= kHeaderBytes && HasEndType(node) && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

}  // namespace host
