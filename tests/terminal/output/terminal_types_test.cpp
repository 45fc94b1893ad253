// The constant device-path nodes that name the four terminal types on a terminal's
// child handle.
#include <gtest/gtest.h>

#include <cstring>

#include "terminal/terminal_types.h"
#include "tests/fixture/image_fixture.h"
#include "include/uefi/terminal_guids.h"

namespace {

// Checks the lookup from a terminal type number to its vendor device-path node: types below
// TerminalTypeCount get their entry in TerminalTypeTable, and larger numbers get null.
class TerminalTypeNodesTest : public ImageTest {};

TEST_F(TerminalTypeNodesTest, EachTypeHasItsTwentyByteVendorNode) {
  // Indexed by type number, so the order must match the types.
  const EFI_GUID* guids[] = {&EFI_VT_100_GUID, &EFI_VT_100_PLUS_GUID, &EFI_VT_UTF8_GUID, &EFI_PC_ANSI_GUID};
  // The last two bytes are the node's length, low byte first: 0x0014 is 20.
  const uint8_t header[] = {0x03, 0x0A, 0x14, 0x00};
  for (UINT32 type = 0; type < TerminalTypeCount; type++) {
    const VENDOR_DEVICE_PATH* node = TerminalTypeNode(type);
    // ASSERT, because the node is read next.
    ASSERT_EQ(node, &TerminalTypeTable[type].Node) << "type " << type;
    const auto* bytes = reinterpret_cast<const uint8_t*>(node);
    EXPECT_EQ(std::memcmp(bytes, header, sizeof(header)), 0) << "type " << type;
    EXPECT_EQ(std::memcmp(bytes + sizeof(header), guids[type], sizeof(EFI_GUID)), 0) << "type " << type;
  }
  static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);
}

TEST_F(TerminalTypeNodesTest, NoNodeNamesATypeAbovePcAnsi) {
  EXPECT_EQ(TerminalTypeNode(TerminalTypeCount), nullptr);
  EXPECT_EQ(TerminalTypeNode(0xFFFFFFFF), nullptr);
}

}  // namespace
