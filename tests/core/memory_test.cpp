// Byte fill, overlap-safe copy, GUID comparison and pool allocation.
#include "core/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "core/globals.h"
#include "platform/firmware/platform.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// It must differ from kFillValue, or a byte written outside the range would go unseen.
constexpr UINT8 kBackground = 0x11;
// A value with its top bit set catches a sign-extended fill unit.
constexpr UINT8 kFillValue = 0xA5;
// Long enough for an unaligned head, whole units and a tail in one fill: from offset 5, 20 bytes
// are 3 up to the boundary, two units of 8 and 1 left over.
constexpr size_t kMaxFillCount = 20;
constexpr size_t kUnitSize = 8;

class FillBytesTest : public ImageTest {};

// Every start offset within an 8-byte unit and every count from 0 to 20: exactly
// the requested bytes change.
TEST_F(FillBytesTest, FillsExactlyTheRangeAtEveryAlignment) {
  for (size_t Offset = 0; Offset < kUnitSize; ++Offset) {
    for (size_t Count = 0; Count <= kMaxFillCount; ++Count) {
      // The furthest fill ends at 7 + 20 = 27, so at least 21 bytes behind it keep the background
      // and show an overrun.
      alignas(16) std::array<UINT8, 48> Buffer;
      Buffer.fill(kBackground);
      EXPECT_EQ(FillBytes(Buffer.data() + Offset, kFillValue, Count), Buffer.data() + Offset);
      for (size_t Index = 0; Index < Buffer.size(); ++Index) {
        const bool Inside = Index >= Offset && Index < Offset + Count;
        ASSERT_EQ(Buffer[Index], Inside ? kFillValue : kBackground)
            << "offset " << Offset << " count " << Count << " byte " << Index;
      }
    }
  }
}

class CopyBytesTest : public ImageTest {};

// Copies between every pair of offsets in one buffer, so source and destination
// overlap in both directions, touch, or lie apart, at every relative alignment
// and distance, with and without whole 8-byte units. memmove is the reference.
TEST_F(CopyBytesTest, MatchesReferenceCopyForEveryOverlap) {
  // Offsets run from 0 to 23 and counts to 40, so the furthest copy ends at byte 63 of the 72 and
  // leaves 9 bytes to show an overrun.
  constexpr size_t kOffsets = 24;
  constexpr size_t kMaxCount = 40;
  alignas(16) std::array<UINT8, kOffsets + kMaxCount + 8> Buffer;
  std::array<UINT8, Buffer.size()> Expected;
  for (size_t Source = 0; Source < kOffsets; ++Source) {
    for (size_t Destination = 0; Destination < kOffsets; ++Destination) {
      for (size_t Count = 0; Count <= kMaxCount; ++Count) {
        // The pattern is written again for each case because the last copy changed it. A step of 7
        // gives 72 different byte values, so data shifted by even one byte cannot pass for the
        // right data.
        for (size_t Index = 0; Index < Buffer.size(); ++Index) {
          Buffer[Index] = static_cast<UINT8>(Index * 7 + 3);
        }
        Expected = Buffer;
        std::memmove(Expected.data() + Destination, Expected.data() + Source, Count);

        EXPECT_EQ(CopyBytes(Buffer.data() + Destination, Buffer.data() + Source, Count),
                  Buffer.data() + Destination);
        // Whole buffers are compared, so a stray write outside the destination fails like a wrong
        // byte inside it.
        ASSERT_EQ(Buffer, Expected) << "source " << Source << " destination " << Destination << " count "
                                    << Count;
      }
    }
  }
}

// The copy starts at byte 1 of the target and ends at its last byte, so the zero in byte 0 shows
// whether anything was written in front of the destination.
TEST_F(CopyBytesTest, CopiesBetweenSeparateBuffers) {
  std::array<UINT8, 300> Source;
  for (size_t Index = 0; Index < Source.size(); ++Index) {
    Source[Index] = static_cast<UINT8>(Index);
  }
  std::array<UINT8, 301> Target{};
  CopyBytes(Target.data() + 1, Source.data(), Source.size());
  EXPECT_EQ(Target[0], 0);
  EXPECT_EQ(std::memcmp(Target.data() + 1, Source.data(), Source.size()), 0);
}

// One pair of 16-byte values, equal except at index FirstDifference, where FirstByte and
// SecondByte stand. With 16 the two bytes are not used.
struct GuidCase {
  const char* Name;
  size_t FirstDifference;  // 16: none
  UINT8 FirstByte;
  UINT8 SecondByte;
  INTN Expected;
};


class CompareGuid16Test : public ImageTest, public ::testing::WithParamInterface<GuidCase> {};

// Both values lie at odd addresses, so nothing may assume GUID alignment.
TEST_P(CompareGuid16Test, GivesSignedDifferenceOfFirstUnequalByte) {
  const GuidCase& Case = GetParam();
  // The arrays are aligned to 16 and the values start at bytes 1 and 3, so the two also differ in
  // their offset within a unit. The sizes leave just room for them: 1 + 16 and 3 + 16.
  alignas(16) std::array<UINT8, 17> First;
  alignas(16) std::array<UINT8, 19> Second;
  for (size_t Index = 0; Index < 16; ++Index) {
    First[1 + Index] = Second[3 + Index] = static_cast<UINT8>(0x30 + Index);
  }
  if (Case.FirstDifference < 16) {
    First[1 + Case.FirstDifference] = Case.FirstByte;
    Second[3 + Case.FirstDifference] = Case.SecondByte;
    // A later difference must not matter.
    if (Case.FirstDifference < 15) {
      // The last bytes, 0x00 and 0xFF, would give 0 - (-1) = 1 if they decided the result. When
      // the difference under test is at index 15 they are left alone, as they are the bytes being
      // tested.
      First[16] = 0x00;
      Second[18] = 0xFF;
    }
  }
  EXPECT_EQ(CompareGuid16(First.data() + 1, Second.data() + 3), Case.Expected);
}

// Bytes count as signed: 0x7F against 0x80 is 127 - (-128) = 255, where unsigned bytes would give
// -1, and 0xFF against 0x01 is -1 - 1 = -2 instead of 254. The value 255 also shows that the
// difference is not cut back to a signed byte.
INSTANTIATE_TEST_SUITE_P(Values, CompareGuid16Test,
                         ::testing::Values(GuidCase{.Name = "Equal", .FirstDifference = 16, .FirstByte = 0,
                                                    .SecondByte = 0, .Expected = 0},
                                           GuidCase{.Name = "FirstByteLess", .FirstDifference = 0, .FirstByte = 0x10,
                                                    .SecondByte = 0x20, .Expected = -0x10},
                                           GuidCase{.Name = "MiddleByteGreater", .FirstDifference = 7,
                                                    .FirstByte = 0x20, .SecondByte = 0x10, .Expected = 0x10},
                                           GuidCase{.Name = "LastByteDiffers", .FirstDifference = 15,
                                                    .FirstByte = 0x41, .SecondByte = 0x40, .Expected = 1},
                                           GuidCase{.Name = "BytesAreSigned", .FirstDifference = 4, .FirstByte = 0x7F,
                                                    .SecondByte = 0x80, .Expected = 255},
                                           GuidCase{.Name = "NegativeAgainstPositive", .FirstDifference = 2,
                                                    .FirstByte = 0xFF, .SecondByte = 0x01, .Expected = -2}), RowName());

// ---- Pool allocation ----

class AllocationTest : public ImageTest {};

constexpr UINTN kBlockSize = 40;

TEST_F(AllocationTest, AllocatesBootServicesDataOfTheSize) {
  VOID* Buffer = AllocateBuffer(kBlockSize);
  ASSERT_NE(Buffer, nullptr);
  // FindBlock gives the platform's own record of the block, so the memory type and the exact size
  // requested can be checked, not just that the memory is usable.
  const std::optional<host::PoolBlock> Block = host::Platform::Current().FindBlock(Buffer);
  ASSERT_TRUE(Block.has_value());
  EXPECT_EQ(Block->type, EfiBootServicesData);
  EXPECT_EQ(Block->size, kBlockSize);
  EXPECT_EQ(gBS->FreePool(Buffer), EFI_SUCCESS);
}

// The platform hands out pool filled with a non-zero pattern.
TEST_F(AllocationTest, ZeroBufferIsCleared) {
  auto* Buffer = static_cast<UINT8*>(AllocateZeroBuffer(kBlockSize));
  ASSERT_NE(Buffer, nullptr);
  for (UINTN Index = 0; Index < kBlockSize; ++Index) {
    ASSERT_EQ(Buffer[Index], 0) << "byte " << Index;
  }
  EXPECT_EQ(gBS->FreePool(Buffer), EFI_SUCCESS);
}

// The failure is set again for the second call, which must pass the null on and not try to clear
// memory through it.
TEST_F(AllocationTest, ExhaustedPoolGivesNull) {
  host::Platform::Current().FailAllocation(1);
  EXPECT_EQ(AllocateBuffer(kBlockSize), nullptr);
  host::Platform::Current().FailAllocation(1);
  EXPECT_EQ(AllocateZeroBuffer(kBlockSize), nullptr);
}

}  // namespace
