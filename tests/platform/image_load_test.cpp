// Loading an image: fresh program-wide state on every load, the tables and handle
// the entry is given, and a reset that leaves the image by unwinding.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "include/image_state.h"
#include "platform/firmware/crc32.h"
#include "platform/firmware/image_state_snapshot.h"
#include "platform/pe_runtime/pe_image_parser.h"
#include "tests/fixture/image_fixture.h"

// Stand-ins for the image's program-wide state: loaded with fixed values, changed by
// the entry below.
IMAGE_STATE int gLoadCounter = 5;
IMAGE_STATE EFI_SYSTEM_TABLE* gCapturedTable = nullptr;

namespace {

int g_seen_counter = 0;
EFI_HANDLE g_seen_handle = nullptr;

EFI_STATUS EFIAPI CountingEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  g_seen_counter = gLoadCounter;
  g_seen_handle = ImageHandle;
  gLoadCounter += 10;
  if (gCapturedTable == nullptr) gCapturedTable = SystemTable;
  return EFI_WARN_STALE_DATA;
}

class ImageLoadTest : public PlatformTest {};

TEST_F(ImageLoadTest, EveryLoadStartsFromTheImagesLoadValues) {
  ASSERT_GE(host::ImageStateBytes(), sizeof gLoadCounter + sizeof gCapturedTable);
  EXPECT_EQ(platform().LoadImage(CountingEntry), EFI_WARN_STALE_DATA);
  EXPECT_EQ(g_seen_counter, 5);
  EXPECT_EQ(gLoadCounter, 15);
  EXPECT_EQ(gCapturedTable, platform().SystemTable());

  // The next boot, on a new platform: the guarded capture takes the new table.
  platform_ = std::make_unique<host::Platform>();
  platform().LoadImage(CountingEntry);
  EXPECT_EQ(g_seen_counter, 5);
  EXPECT_EQ(gCapturedTable, platform().SystemTable());
}

// What cannot be an image file is refused by its kind and size, before any of it is
// read: a device would never end, an oversized file would be read whole first.
TEST_F(ImageLoadTest, FilesThatCannotBeAnImageAreRefusedUnread) {
  char dir[] = "/tmp/image-load-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string huge = std::string(dir) + "/huge.efi";
  FILE* file = std::fopen(huge.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_EQ(truncate(huge.c_str(), off_t{host::kMaxPeImageSize} + 1), 0);  // sparse: nothing written
  struct Case {
    std::string path;
    EFI_STATUS status;
    std::string refusal;
  };
  const Case cases[] = {
      {dir, EFI_LOAD_ERROR, std::string(dir) + " is a directory"},
      {"/dev/zero", EFI_LOAD_ERROR, "/dev/zero is not a regular file"},
      {huge, EFI_LOAD_ERROR, huge + ": 67108865 bytes, more than the 64 MiB an image may have"},
      {std::string(dir) + "/none.efi", EFI_NOT_FOUND,
       "cannot read " + std::string(dir) + "/none.efi: No such file or directory"},
  };
  for (const Case& c : cases) {
    platform_ = std::make_unique<host::Platform>();
    EXPECT_EQ(platform().LoadImageFile(c.path), c.status) << c.path;
    EXPECT_EQ(platform().LoadRefusal(), c.refusal);
    EXPECT_EQ(platform().PeImage(), nullptr);
  }
  std::remove(huge.c_str());
  rmdir(dir);
}

TEST_F(ImageLoadTest, AgainInTheSameProcess) {
  platform().LoadImage(CountingEntry);
  EXPECT_EQ(g_seen_counter, 5);
}

// A test that boots the machine again builds the next boot before it drops the last,
// so platforms go in any order; the newest one alive is always the current one.
TEST_F(ImageLoadTest, TheNewestLivePlatformStaysCurrentWhateverOrderPlatformsGo) {
  auto older = std::make_unique<host::Platform>();
  auto newer = std::make_unique<host::Platform>();
  older.reset();
  EXPECT_EQ(&host::Platform::Current(), newer.get());
  newer.reset();
  EXPECT_EQ(&host::Platform::Current(), &platform());
}

bool HeaderIsSealed(const EFI_TABLE_HEADER* header, UINT64 signature) {
  std::vector<UINT8> copy(header->HeaderSize);
  std::memcpy(copy.data(), header, copy.size());
  reinterpret_cast<EFI_TABLE_HEADER*>(copy.data())->CRC32 = 0;
  return header->Signature == signature && header->CRC32 == host::Crc32(copy.data(), copy.size());
}

TEST_F(ImageLoadTest, TheEntryGetsSealedTablesAndAHandleWithItsLoadedImage) {
  platform().LoadImage(CountingEntry);
  EFI_SYSTEM_TABLE* st = platform().SystemTable();
  EXPECT_TRUE(HeaderIsSealed(&st->Hdr, EFI_SYSTEM_TABLE_SIGNATURE));
  EXPECT_TRUE(HeaderIsSealed(&st->BootServices->Hdr, EFI_BOOT_SERVICES_SIGNATURE));
  EXPECT_TRUE(HeaderIsSealed(&st->RuntimeServices->Hdr, EFI_RUNTIME_SERVICES_SIGNATURE));
  EXPECT_EQ(st->BootServices->Hdr.HeaderSize, sizeof(EFI_BOOT_SERVICES));

  EXPECT_EQ(g_seen_handle, platform().ImageHandle());
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      platform().InterfaceOn(g_seen_handle, gEfiLoadedImageProtocolGuid));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->SystemTable, st);
}

TEST_F(ImageLoadTest, ServicesTheHostDoesNotOfferAnswerUnsupported) {
  EFI_PHYSICAL_ADDRESS memory = 0;
  EXPECT_EQ(bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &memory), EFI_UNSUPPORTED);
  EXPECT_EQ(bs()->ExitBootServices(nullptr, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(rt()->GetTime(nullptr, nullptr), EFI_UNSUPPORTED);
}

// An image frame between the test and the reset: the reset must unwind through it.
EFI_STATUS EFIAPI ResettingEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  SystemTable->RuntimeServices->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  return EFI_LOAD_ERROR;  // never reached
}

TEST_F(ImageLoadTest, ResetSystemNeverReturnsIntoTheImage) {
  const std::optional<host::SystemReset> reset =
      host::CatchSystemReset([&] { platform().LoadImage(ResettingEntry); });
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->type, EfiResetWarm);
  EXPECT_EQ(reset->status, EFI_SUCCESS);
  EXPECT_EQ(platform().ResetCount(), 1u);
  EXPECT_EQ(platform().LastResetType(), EfiResetWarm);
  EXPECT_FALSE(host::CatchSystemReset([] {}).has_value());
}

}  // namespace
