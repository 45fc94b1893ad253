#include "tests/fuzz/harness/fuzz_paths.h"

#include <cstring>

#include "include/uefi/device_path.h"
#include "include/uefi/terminal_guids.h"

namespace fuzz {

namespace {

constexpr size_t kMaxBody = 40;

struct NodeKind {
  uint8_t type;
  uint8_t sub_type;
  uint8_t body;  // bytes after the header
};
constexpr NodeKind kRealNodes[] = {
    {ACPI_DEVICE_PATH, ACPI_DP, 8},                // PciRoot or a Super I/O device: HID, UID
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, 2},          // Pci(device, function)
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, 15},      // UART: reserved, baud, data, parity, stop
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 20},    // flow control: GUID, map
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 16},    // terminal type: GUID
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 17},      // a debug agent's port: GUID, number
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 0},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 0},
    {0xFF, 0xFF, 0},                                // an end node by sub-type only
    {0, 0, 4},                                      // malformed: type 0
};

// GUIDs a vendor node of a serial path carries.
const EFI_GUID* const kGuids[] = {&gEfiUartFlowControlDevicePathGuid, &EFI_PC_ANSI_GUID, &EFI_VT_100_GUID,
                                  &EFI_VT_100_PLUS_GUID, &EFI_VT_UTF8_GUID};

// Field values a walk compares against.
constexpr uint32_t kHids[] = {EISA_PNP_ID(0x0501), EISA_PNP_ID(0x0A03), EISA_PNP_ID(0x0A08), 0};

constexpr uint8_t kCutFlag = 0x80;
constexpr uint8_t kAnyTypeEndFlag = 0x40;
constexpr uint8_t kAnyTypeEnd = 0xFF;

bool IsMalformed(const std::vector<uint8_t>& path, size_t at) {
  return path[at] == 0 || (path[at + 2] | path[at + 3] << 8) < END_DEVICE_PATH_LENGTH;
}

void PutLength(std::vector<uint8_t>& path, size_t at, uint16_t length) {
  path[at + 2] = static_cast<uint8_t>(length);
  path[at + 3] = static_cast<uint8_t>(length >> 8);
}

void FillRealBody(FuzzInput& in, const NodeKind& kind, uint8_t* body) {
  if (kind.type == ACPI_DEVICE_PATH) {
    const uint32_t hid = in.Bool() ? in.Pick(kHids) : in.U32();
    const uint32_t uid = in.Bool() ? in.U8() % 5 : in.U32();
    std::memcpy(body, &hid, 4);
    std::memcpy(body + 4, &uid, 4);
  } else if (kind.body == 20 || kind.body == 16) {
    std::memcpy(body, in.Pick(kGuids), sizeof(EFI_GUID));
    if (kind.body == 20) {
      const uint32_t map = in.U8() % 4;
      std::memcpy(body + 16, &map, 4);
    }
  } else {
    for (size_t i = 0; i < kind.body; ++i) body[i] = in.U8();
  }
}

}  // namespace

bool AppendPickedNode(FuzzInput& in, std::vector<uint8_t>& path) {
  const size_t at = path.size();
  const uint8_t how = in.U8();
  if (how < 0xC0) {
    const NodeKind& kind = kRealNodes[how % std::size(kRealNodes)];
    path.resize(at + 4 + kind.body);
    path[at] = kind.type;
    path[at + 1] = kind.sub_type;
    PutLength(path, at, static_cast<uint16_t>(4 + kind.body));
    FillRealBody(in, kind, path.data() + at + 4);
    // Now and then the length is below the header's own 4 bytes: malformed.
    if ((how & 0x30) == 0x30) PutLength(path, at, static_cast<uint16_t>(in.U8() % END_DEVICE_PATH_LENGTH));
    return IsMalformed(path, at);
  }
  // Any node: type, sub-type and a body of any length.
  const uint8_t type = in.U8();
  const uint8_t sub_type = in.U8();
  const size_t body = in.U8() % (kMaxBody + 1);
  path.resize(at + 4 + body);
  path[at] = type;
  path[at + 1] = sub_type;
  PutLength(path, at, static_cast<uint16_t>(4 + body));
  for (size_t i = 0; i < body; ++i) path[at + 4 + i] = in.U8();
  return IsMalformed(path, at);
}

std::vector<uint8_t> PickDevicePath(FuzzInput& in, size_t max_nodes) {
  std::vector<uint8_t> path;
  const uint8_t shape = in.U8();
  const size_t nodes = shape % (max_nodes + 1);
  const bool cut_at_malformed = (shape & kCutFlag) != 0;
  for (size_t i = 0; i < nodes && !in.Done(); ++i) {
    const size_t at = path.size();
    if (AppendPickedNode(in, path) && cut_at_malformed) {
      // Nothing after a malformed node need be there: the path ends with its header.
      path.resize(at + sizeof(EFI_DEVICE_PATH_PROTOCOL));
      return path;
    }
  }
  // The end node: type 0x7F, or 0xFF, which ends a path by its sub-type alone.
  const uint8_t end_type = (shape & kAnyTypeEndFlag) != 0 ? kAnyTypeEnd : END_DEVICE_PATH_TYPE;
  path.insert(path.end(), {end_type, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0});
  return path;
}

}  // namespace fuzz
