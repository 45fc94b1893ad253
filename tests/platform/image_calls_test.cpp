// The boundaries between host and image code, with a page of hand-assembled image
// code: an exception thrown by a firmware service that image code called, two levels
// of image frames down (image -> service -> image -> service), reaches the host
// caller, and image calls work again afterwards.
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "platform/pe_runtime/image_calls.h"
#include "platform/firmware/platform_exceptions.h"
#include "platform/pe_runtime/image_registry.h"
#include "tests/fixture/image_fixture.h"

namespace {

using ImageFunction = EFI_STATUS(EFIAPI*)();

constexpr size_t kPage = 4096;
constexpr size_t kOuter = 0;
constexpr size_t kInner = 0x100;

int g_throws = 0;  // 0: the innermost service returns; 1: it throws
ImageFunction g_inner = nullptr;

// A firmware service that fails the scenario as the platform does on a misuse.
EFI_STATUS EFIAPI ThrowingService() {
  return host::ServeImageCall(__builtin_return_address(0), [] {
    if (g_throws != 0) throw host::FirmwareMisuse("raised two levels of image frames down");
    return EFI_SUCCESS;
  });
}

// A firmware service that calls back into the image, as ConnectController calls a
// driver's Start.
EFI_STATUS EFIAPI CallingService() {
  return host::ServeImageCall(__builtin_return_address(0), [] { return host::CallImage(g_inner) + 1; });
}

// sub rsp, 40; mov rax, target; call rax; add rsp, 40; ret
std::vector<uint8_t> CallThrough(EFI_STATUS(EFIAPI* target)()) {
  std::vector<uint8_t> code = {0x48, 0x83, 0xEC, 0x28, 0x48, 0xB8};
  const auto address = reinterpret_cast<uint64_t>(target);
  for (int i = 0; i < 8; ++i) code.push_back(static_cast<uint8_t>(address >> (8 * i)));
  for (uint8_t b : {0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x28, 0xC3}) code.push_back(b);
  return code;
}

class ImageCallsTest : public PlatformTest {
 protected:
  void SetUp() override {
    if (!PeFormAvailable()) GTEST_SKIP() << "the fault handler does not run under the sanitizers";
    page_ = static_cast<uint8_t*>(mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page_, MAP_FAILED);
    const std::vector<uint8_t> outer = CallThrough(CallingService);
    const std::vector<uint8_t> inner = CallThrough(ThrowingService);
    std::memcpy(page_ + kOuter, outer.data(), outer.size());
    std::memcpy(page_ + kInner, inner.data(), inner.size());
    // Image code is not executable while no image call is active.
    ASSERT_EQ(mprotect(page_, kPage, PROT_READ), 0);
    const host::pe_runtime::AddressRange range{reinterpret_cast<uintptr_t>(page_), reinterpret_cast<uintptr_t>(page_) + kPage};
    const int protection = PROT_READ;
    slot_ = host::pe_runtime::RegisterImage("calls-test.efi", range, &range, &protection, 1);
    ASSERT_NE(slot_, nullptr);
    host::EnableImageCalls();
    g_inner = reinterpret_cast<ImageFunction>(page_ + kInner);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    host::pe_runtime::UnregisterImage(slot_);
    munmap(page_, kPage);
    PlatformTest::TearDown();
  }
  EFI_STATUS CallOuter() { return reinterpret_cast<ImageFunction>(page_ + kOuter)(); }

  uint8_t* page_ = nullptr;
  host::pe_runtime::ImageText* slot_ = nullptr;
};

TEST_F(ImageCallsTest, AnExceptionTwoImageLevelsDownReachesTheHostCaller) {
  g_throws = 0;
  EXPECT_EQ(CallOuter(), EFI_SUCCESS + 1);
  EXPECT_EQ(host::ImageCallDepth(), 0u);

  g_throws = 1;
  EXPECT_THROW(CallOuter(), host::FirmwareMisuse);
  EXPECT_EQ(host::ImageCallDepth(), 0u);

  // The boundaries are all gone and the image code is callable again.
  g_throws = 0;
  EXPECT_EQ(CallOuter(), EFI_SUCCESS + 1);
  EXPECT_EQ(host::ImageCallDepth(), 0u);
}

}  // namespace
