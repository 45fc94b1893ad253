// The host build's four hardware primitives: each access reaches the device that the
// current platform's bus has at that address, in the address space it was made in.
#include <vector>

#include "include/port_io.h"
#include "tests/fixture/image_fixture.h"

namespace {

// A register file that remembers every access it is given.
class Registers : public host::BusDevice {
 public:
  uint8_t Read(uint64_t offset) override {
    reads.push_back(offset);
    return static_cast<uint8_t>(0x40 + offset);
  }
  void Write(uint64_t offset, uint8_t value) override { writes.push_back({offset, value}); }

  struct Access {
    uint64_t offset;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };
  std::vector<uint64_t> reads;
  std::vector<Access> writes;
};

class PortIoTest : public PlatformTest {};

TEST_F(PortIoTest, AccessesGoToTheDeviceOfTheirAddressSpace) {
  Registers io, memory;
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, 8, &io);
  platform().Bus().Map(host::AddressSpace::Memory, 0xFED00000, 8, &memory);

  EXPECT_EQ(IoRead8(0x3FD), 0x45);
  IoWrite8(0x3F8, 0x5A);
  EXPECT_EQ(MmioRead8(0xFED00007), 0x47);
  MmioWrite8(0xFED00001, 0xA5);

  EXPECT_EQ(io.reads, std::vector<uint64_t>{5});
  EXPECT_EQ(io.writes, (std::vector<Registers::Access>{{0, 0x5A}}));
  EXPECT_EQ(memory.reads, std::vector<uint64_t>{7});
  EXPECT_EQ(memory.writes, (std::vector<Registers::Access>{{1, 0xA5}}));
}

// Nothing answers at the same number in the other space, or just past a range: such
// reads float high and such writes are lost.
TEST_F(PortIoTest, AnAddressNoDeviceClaimsReadsAllOnesAndDropsWrites) {
  Registers io;
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, 8, &io);

  EXPECT_EQ(MmioRead8(0x3F8), 0xFF);
  MmioWrite8(0x3F8, 0x00);
  EXPECT_EQ(IoRead8(0x400), 0xFF);
  IoWrite8(0x3F7, 0x00);
  EXPECT_TRUE(io.reads.empty());
  EXPECT_TRUE(io.writes.empty());
}

}  // namespace
