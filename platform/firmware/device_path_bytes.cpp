#include "platform/firmware/device_path_bytes.h"

namespace host {

namespace {
constexpr size_t kMaxPathBytes = 0x10000;
}

size_t DevicePathInstanceBytes(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const auto* bytes = reinterpret_cast<const UINT8*>(path);
  size_t offset = 0;
  while (offset < kMaxPathBytes) {
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + offset);
    const UINT16 length = NodeLength(node);
    if (node->Type == END_DEVICE_PATH_TYPE || length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) break;
    offset += length;
  }
  return offset;
}

bool IsEndOfEntirePath(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

}  // namespace host
