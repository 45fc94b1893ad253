// The host build's four hardware primitives: each access reaches the device that the
// current platform's bus has at that address, in the address space it was made in.
#include <vector>

#include "include/port_io.h"
#include "tests/fixture/image_fixture.h"
#include "tests/platform/recording_device.h"

namespace {

class PortIoTest : public PlatformTest {};

TEST_F(PortIoTest, AccessesGoToTheDeviceOfTheirAddressSpace) {
  RecordingDevice io{0x40}, memory{0x40};
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, 8, &io);
  platform().Bus().Map(host::AddressSpace::Memory, 0xFED00000, 8, &memory);

  EXPECT_EQ(IoRead8(0x3FD), 0x45);
  IoWrite8(0x3F8, 0x5A);
  EXPECT_EQ(MmioRead8(0xFED00007), 0x47);
  MmioWrite8(0xFED00001, 0xA5);

  EXPECT_EQ(io.reads, std::vector<uint64_t>{5});
  EXPECT_EQ(io.writes, (std::vector<RecordingDevice::Written>{{0, 0x5A}}));
  EXPECT_EQ(memory.reads, std::vector<uint64_t>{7});
  EXPECT_EQ(memory.writes, (std::vector<RecordingDevice::Written>{{1, 0xA5}}));
}

// Nothing answers at the same number in the other space, or just past a range: such
// reads float high and such writes are lost.
TEST_F(PortIoTest, AnAddressNoDeviceClaimsReadsAllOnesAndDropsWrites) {
  RecordingDevice io{0x40};
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, 8, &io);

  EXPECT_EQ(MmioRead8(0x3F8), 0xFF);
  MmioWrite8(0x3F8, 0x00);
  EXPECT_EQ(IoRead8(0x400), 0xFF);
  IoWrite8(0x3F7, 0x00);
  EXPECT_TRUE(io.reads.empty());
  EXPECT_TRUE(io.writes.empty());
}

}  // namespace
