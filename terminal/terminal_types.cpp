/*
 * Builds the vendor nodes at compile time and hands them out by index, after a range check.
 */
#include "terminal/terminal_types.h"

#include "include/uefi/terminal_guids.h"

namespace {

// The length is stored as two bytes, low byte first, so 20 becomes {20, 0}.
constexpr VENDOR_DEVICE_PATH TypeNode(const EFI_GUID& Guid) {
  return {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, Guid};
}

}  // namespace

constexpr VENDOR_DEVICE_PATH TerminalTypeNodes[TerminalTypeCount] = {
    TypeNode(EFI_VT_100_GUID),
    TypeNode(EFI_VT_100_PLUS_GUID),
    TypeNode(EFI_VT_UTF8_GUID),
    TypeNode(EFI_PC_ANSI_GUID),
};

const VENDOR_DEVICE_PATH* TerminalTypeNode(UINT32 TerminalType) {
  if (TerminalType >= TerminalTypeCount) return nullptr;
  return &TerminalTypeNodes[TerminalType];
}
