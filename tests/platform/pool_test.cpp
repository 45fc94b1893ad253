// Pool memory: memory types, injected allocation failures, bad frees and the counts
// the fixture's leak check is built on.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/firmware/pool_memory.h"
#include "tests/fixture/image_fixture.h"

namespace {

// An image whose entry allocates two blocks it keeps for good.
VOID* g_entry_blocks[2];

// Runs as the image's entry through LoadImage. Nothing here frees the two blocks, so both are
// still live when the entry returns.
EFI_STATUS EFIAPI KeepingEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  for (VOID*& block : g_entry_blocks) {
    SystemTable->BootServices->AllocatePool(EfiBootServicesData, 32, &block);
  }
  return EFI_SUCCESS;
}

class PoolTest : public PlatformTest {};

// The type and size are read back from the pool's own record of each block, so 20 requested bytes
// must be recorded as exactly 20.
TEST_F(PoolTest, BlocksRememberTheirMemoryType) {
  VOID* data = nullptr;
  VOID* runtime = nullptr;
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 10, &data), EFI_SUCCESS);
  ASSERT_EQ(bs()->AllocatePool(EfiRuntimeServicesData, 20, &runtime), EFI_SUCCESS);
  EXPECT_EQ(platform().FindBlock(data)->type, EfiBootServicesData);
  EXPECT_EQ(platform().FindBlock(runtime)->type, EfiRuntimeServicesData);
  EXPECT_EQ(platform().FindBlock(runtime)->size, 20u);
  // The refused request is handed the same variable that still holds the first block. The free
  // below relies on the refusal leaving that pointer alone; otherwise the block would stay live.
  EXPECT_EQ(bs()->AllocatePool(EfiConventionalMemory, 8, &data), EFI_INVALID_PARAMETER);
  bs()->FreePool(data);
  bs()->FreePool(runtime);
}

TEST_F(PoolTest, TheNthAllocationFromNowFails) {
  // The count starts at this call and is spent once: with 2, the next allocation succeeds, the one
  // after it fails, and the third succeeds again.
  platform().FailAllocation(2);
  VOID* blocks[3] = {};
  EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &blocks[0]), EFI_SUCCESS);
  EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &blocks[1]), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &blocks[2]), EFI_SUCCESS);
  // Blocks 0 and 2 are live; the failed request must not be counted.
  EXPECT_EQ(platform().LiveBlocks(), 2u);
  bs()->FreePool(blocks[0]);
  bs()->FreePool(blocks[2]);
}

TEST_F(PoolTest, FreshPoolIsNotZeroed) {
  VOID* block = nullptr;
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 16, &block), EFI_SUCCESS);
  const UINT8 zeros[16] = {};
  // One nonzero byte among the 16 is enough. It lets code that forgets to initialise its memory
  // show up in tests.
  EXPECT_NE(std::memcmp(block, zeros, sizeof zeros), 0);
  bs()->FreePool(block);
}

// Bad frees would fail the fixture's own check, so they are shown on a bare pool.
TEST(PoolMemory, DoubleAndInvalidFreesAreRefusedAndCounted) {
  host::PoolMemory pool;
  VOID* block = nullptr;
  ASSERT_EQ(pool.Allocate(EfiBootServicesData, 8, &block), EFI_SUCCESS);
  EXPECT_EQ(pool.Free(block), EFI_SUCCESS);
  // The count of bad frees rises for a block already freed and for an address the pool never gave
  // out. A null pointer is refused with the same status but not counted, so the total stays at 2.
  EXPECT_EQ(pool.Free(block), EFI_INVALID_PARAMETER);
  int not_pool = 0;
  EXPECT_EQ(pool.Free(&not_pool), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pool.BadFrees(), 2u);
  EXPECT_EQ(pool.Free(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pool.BadFrees(), 2u);
}

TEST_F(PoolTest, WhatTheEntryAllocatedIsNotALeak) {
  ASSERT_EQ(platform().LoadImage(KeepingEntry), EFI_SUCCESS);
  VOID* later = nullptr;
  bs()->AllocatePool(EfiBootServicesData, 8, &later);
  // Two blocks from the entry and one made afterwards give 3 live blocks, of which only the last
  // counts as made since the entry.
  EXPECT_EQ(platform().LiveBlocks(), 3u);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 1u);
  ASSERT_EQ(platform().BlocksSinceEntry().size(), 1u);
  EXPECT_EQ(platform().BlocksSinceEntry()[0].address, later);
  bs()->FreePool(later);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
}

TEST_F(PoolTest, CopyMemIsSafeForOverlappingRanges) {
  UINT8 bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<UINT8>(i);
  // The ranges share 13 bytes and the destination is higher, so a plain forward copy would
  // overwrite source bytes before reading them. The copy back below has the destination lower,
  // which catches a copy that always runs backwards.
  bs()->CopyMem(bytes + 3, bytes, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[3 + i], i);
  bs()->CopyMem(bytes, bytes + 3, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i);
  // The length comes before the value: bytes 0 to 3 are set, and byte 4 keeps the 4 it had.
  bs()->SetMem(bytes, 4, 0xAB);
  EXPECT_EQ(bytes[3], 0xAB);
  EXPECT_EQ(bytes[4], 4);
}

// The fixture's end-of-test check, run early so that what it reports can be seen.
class LeakCheckTest : public PlatformTest {
 protected:
  // Runs TearDown while failures on this thread are collected instead of failing the test, then
  // returns their messages. The inner scope ends the interception, so later expectations report
  // normally. The framework calls TearDown again at the end of the test, so it has to tolerate
  // repeated runs.
  std::vector<std::string> CheckNow() {
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      TearDown();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
  }
};

TEST_F(LeakCheckTest, ABlockStillLiveFailsTheTestAndIsNamed) {
  VOID* block = nullptr;
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 24, &block), EFI_SUCCESS);
  const std::vector<std::string> failures = CheckNow();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], ::testing::HasSubstr("24 bytes"));
  bs()->FreePool(block);
  // The second check finds nothing because it looks at the blocks live now, not at what an earlier
  // check reported.
  EXPECT_TRUE(CheckNow().empty());
}

TEST_F(LeakCheckTest, ADoubleFreeFailsTheTest) {
  VOID* block = nullptr;
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &block), EFI_SUCCESS);
  bs()->FreePool(block);
  // The block is already gone, so the only failure expected is the bad free, with no leak beside
  // it.
  bs()->FreePool(block);
  const std::vector<std::string> failures = CheckNow();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], ::testing::HasSubstr("double or invalid free"));
  // The check that really ends this test looks at a clean boot.
  platform_ = std::make_unique<host::Platform>();
}

}  // namespace
