// Port slots of the serial port inventory across the boots of one machine.
#include <gtest/gtest.h>

#include <vector>

#include "core/inventory.h"
#include "platform/firmware/platform.h"
#include "tests/fixture/image_fixture.h"
#include "tests/core/inventory_names.h"

namespace {

using inventory_vars::Bytes;
using inventory_vars::kDebuggerVar;
using inventory_vars::kEnabledVar;
using inventory_vars::kLocationVar;
using Vec = std::vector<uint8_t>;

// One machine: each boot keeps the non-volatile variables of the boot before.
class Inventory : public ImageTest {
 protected:
  // The ASSERT leaves only this helper when the entry fails; the calling test runs on and is
  // reported as failed.
  void Boot() {
    Reboot();
    ASSERT_EQ(EntryStatus(), EFI_SUCCESS);
  }
};

// The UID table holds one UID byte per slot, then one mark byte per slot: 0xFF for an assigned
// slot, 0 for a free one. Here UID 1 takes slot 0 and UID 0 takes slot 1, which gives 01 00 00 00
// FF FF 00 00. The marks are what tell a slot assigned to UID 0 from an empty one.
TEST_F(Inventory, SlotsFollowTheUidFromBootToBoot) {
  EXPECT_EQ(ClaimSerialPortSlot(1), 0);
  EXPECT_EQ(ClaimSerialPortSlot(0), 1);
  EXPECT_EQ(Bytes(platform(), kLocationVar), (Vec{0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (Vec{1, 1, 0, 0}));

  // The flags start each boot at zero while the table persists, so slot 1 is found again for UID 0
  // and only its own flag is set.
  Boot();
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (Vec{0, 0, 0, 0}));
  EXPECT_EQ(ClaimSerialPortSlot(0), 1) << "UID 0 keeps its slot although it is identified first";
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (Vec{0, 1, 0, 0}));
  EXPECT_EQ(ClaimSerialPortSlot(7), 2) << "slot 0 stays reserved for UID 1";
}

// The second claim must find the entry of the first; a second entry would show as another 0x03 and
// another 0xFF.
TEST_F(Inventory, SameUidTwiceGivesTheSameSlot) {
  EXPECT_EQ(ClaimSerialPortSlot(3), 0);
  EXPECT_EQ(ClaimSerialPortSlot(3), 0);
  EXPECT_EQ(Bytes(platform(), kLocationVar), (Vec{0x03, 0, 0, 0, 0xFF, 0, 0, 0}));
}

// The cast cuts 0x101 to 0x01 before the call, so both claims pass the same value.
TEST_F(Inventory, UidsShareASlotByTheirLowByte) {
  EXPECT_EQ(ClaimSerialPortSlot(static_cast<UINT8>(0x101)), 0);
  EXPECT_EQ(ClaimSerialPortSlot(1), 0);
}

TEST_F(Inventory, AFullTableRefusesNewUidsInEveryLaterBoot) {
  for (UINT8 uid = 0; uid < 4; uid++) EXPECT_EQ(ClaimSerialPortSlot(uid), uid);
  EXPECT_EQ(ClaimSerialPortSlot(4), NO_PORT_SLOT);
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (Vec{1, 1, 1, 1}));
  EXPECT_EQ(Bytes(platform(), kLocationVar), (Vec{0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}));

  Boot();  // the ports of slots 0 to 3 are gone now, but their slots stay assigned
  // The refusal must come from the marks in the persistent table, since every enabled flag is zero
  // at this point.
  EXPECT_EQ(ClaimSerialPortSlot(4), NO_PORT_SLOT);
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (Vec{0, 0, 0, 0})) << "rewritten unchanged";
}

// NO_PORT_SLOT passed as the UID selects the debugger's one-byte flag. The other two variables are
// expected as zeros, not as empty vectors, so they must exist as soon as the entry has run.
TEST_F(Inventory, DebuggerPortIsRecordedWithoutASlot) {
  EXPECT_EQ(ClaimSerialPortSlot(NO_PORT_SLOT), NO_PORT_SLOT);
  EXPECT_EQ(Bytes(platform(), kDebuggerVar), (Vec{1}));
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (Vec{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(platform(), kLocationVar), Vec(8, 0));
}

TEST_F(Inventory, UnreadableVariablesRefuseTheClaimAndChangeNothing) {
  struct Row {
    const char* name;
    const inventory_vars::VariableName* variable;
    bool erase;  // else: the read fails
  };
  const Row rows[] = {
      {"enabled flags fail", &kEnabledVar, false},
      {"UID table fails", &kLocationVar, false},
      {"enabled flags missing", &kEnabledVar, true},
      {"UID table missing", &kLocationVar, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The fault is set after the boot because Boot requires the entry to succeed, and a failure
    // that happens once has to be left for the claim.
    Boot();
    if (row.erase) {
      platform().Variables().Erase(row.variable->name, row.variable->guid);
    } else {
      platform().FailGetVariable(row.variable->name, host::FaultMode::Once);
    }
    // The copies are taken after the fault, so an erased variable is expected to stay an empty
    // vector: the claim may not create it again.
    const Vec enabled = Bytes(platform(), kEnabledVar);
    const Vec location = Bytes(platform(), kLocationVar);
    EXPECT_EQ(ClaimSerialPortSlot(2), NO_PORT_SLOT);
    EXPECT_EQ(Bytes(platform(), kEnabledVar), enabled);
    EXPECT_EQ(Bytes(platform(), kLocationVar), location);
  }
}

// A UID table of another size than the eight bytes this image writes would leave
// slot bytes undefined; the claim treats it as unreadable.
TEST_F(Inventory, AUidTableOfAnotherSizeIsUnreadable) {
  // The short table lists UID 2 in slot 0, so a claim that ignored the size could find a match
  // there and return 0.
  inventory_vars::Put(platform(), kLocationVar, 7, {0x02, 0, 0, 0});
  EXPECT_EQ(ClaimSerialPortSlot(2), NO_PORT_SLOT);
  EXPECT_EQ(Bytes(platform(), kLocationVar), (Vec{0x02, 0, 0, 0}));
}

}  // namespace
