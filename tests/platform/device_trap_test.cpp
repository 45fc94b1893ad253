// The fault handler's service of a loaded image's device accesses: port I/O of each
// width and form, moves to and from a device window, and the report of a fault it
// does not serve. The code under test is a page of hand-assembled instructions
// registered as a loaded image's text, called as a plain function.
#include <sys/mman.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/pe_runtime/image_calls.h"
#include "platform/pe_runtime/image_registry.h"
#include "tests/fixture/image_fixture.h"
#include "tests/platform/recording_device.h"

namespace {

constexpr uint16_t kPort = 0xF0;
constexpr uint64_t kWindow = 0xFED00000;
constexpr uint64_t kRaxBefore = 0x1122334455667788;

using Code = std::vector<uint8_t>;

Code operator+(Code a, const Code& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Code Imm64(uint8_t rex, uint8_t opcode, uint64_t value) {
  Code c = {rex, opcode};
  for (int i = 0; i < 8; ++i) c.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return c;
}
const Code kLoadRax = Imm64(0x48, 0xB8, kRaxBefore);       // mov rax, kRaxBefore
const Code kLoadRcx = Imm64(0x48, 0xB9, kWindow);          // mov rcx, kWindow
const Code kLoadDx = {0x66, 0xBA, kPort, 0x00};            // mov dx, kPort

class DeviceTrapTest : public PlatformTest {
 protected:
  void SetUp() override {
    if (!PeFormAvailable()) GTEST_SKIP() << "the fault handler does not run under the sanitizers";
    page_ = static_cast<uint8_t*>(mmap(nullptr, kPage, PROT_READ | PROT_WRITE | PROT_EXEC,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page_, MAP_FAILED);
    const host::pe_runtime::AddressRange range{reinterpret_cast<uintptr_t>(page_), reinterpret_cast<uintptr_t>(page_) + kPage};
    const int protection = PROT_READ | PROT_WRITE | PROT_EXEC;
    slot_ = host::pe_runtime::RegisterImage("trap-test.efi", range, &range, &protection, 1);
    ASSERT_NE(slot_, nullptr);
    host::EnableImageCalls();
    platform().Bus().Map(host::AddressSpace::Io, kPort, 16, &device_);
    platform().Bus().Map(host::AddressSpace::Memory, kWindow, 16, &device_);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    platform().Bus().Unmap(&device_);
    host::pe_runtime::UnregisterImage(slot_);
    munmap(page_, kPage);
    PlatformTest::TearDown();
  }

  // Runs the code (a RET is appended) and returns what it leaves in RAX.
  uint64_t Run(const Code& code) {
    std::memcpy(page_, code.data(), code.size());
    page_[code.size()] = 0xC3;
    return reinterpret_cast<uint64_t (*)()>(page_)();
  }

  static constexpr size_t kPage = 4096;
  uint8_t* page_ = nullptr;
  host::pe_runtime::ImageText* slot_ = nullptr;
  RecordingDevice device_{0xA0};  // registers read 0xA0 + offset
};

struct LoadCase {
  const char* name;
  Code code;
  uint64_t rax;
};

TEST_F(DeviceTrapTest, LoadsOfEveryWidthAndFormReachTheDeviceAndTheRegister) {
  const LoadCase cases[] = {
      {"in_al_imm8", kLoadRax + Code{0xE4, kPort}, 0x11223344556677A0},
      {"in_ax_imm8", kLoadRax + Code{0x66, 0xE5, kPort}, 0x112233445566A1A0},
      {"in_eax_imm8", kLoadRax + Code{0xE5, kPort}, 0xA3A2A1A0},
      {"in_al_dx", kLoadRax + kLoadDx + Code{0xEC}, 0x11223344556677A0},
      {"in_ax_dx", kLoadRax + kLoadDx + Code{0x66, 0xED}, 0x112233445566A1A0},
      {"in_eax_dx", kLoadRax + kLoadDx + Code{0xED}, 0xA3A2A1A0},
      {"mov_al_mem", kLoadRax + kLoadRcx + Code{0x8A, 0x01}, 0x11223344556677A0},
      {"mov_ah_mem", kLoadRax + kLoadRcx + Code{0x8A, 0x21}, 0x112233445566A088},
      {"mov_al_mem_disp8", kLoadRax + kLoadRcx + Code{0x8A, 0x41, 0x05}, 0x11223344556677A5},
      {"movzx_eax_mem8", kLoadRax + kLoadRcx + Code{0x0F, 0xB6, 0x01}, 0xA0},
      {"movzx_eax_mem16", kLoadRax + kLoadRcx + Code{0x0F, 0xB7, 0x01}, 0xA1A0},
      {"mov_ax_mem", kLoadRax + kLoadRcx + Code{0x66, 0x8B, 0x01}, 0x112233445566A1A0},
      {"mov_eax_mem", kLoadRax + kLoadRcx + Code{0x8B, 0x01}, 0xA3A2A1A0},
      {"mov_rax_mem", kLoadRax + kLoadRcx + Code{0x48, 0x8B, 0x01}, 0xA7A6A5A4A3A2A1A0},
      // mov r9b, [rcx]; mov rax, r9: a register that needs REX.
      {"mov_r9b_mem", kLoadRax + Code{0x49, 0x89, 0xC1} + kLoadRcx + Code{0x44, 0x8A, 0x09, 0x4C, 0x89, 0xC8},
       0x11223344556677A0},
  };
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    device_.reads.clear();
    EXPECT_EQ(Run(row.code), row.rax);
  }
}

struct StoreCase {
  const char* name;
  Code code;
  std::vector<RecordingDevice::Written> writes;
};

TEST_F(DeviceTrapTest, StoresOfEveryWidthAndFormReachTheDevice) {
  const StoreCase cases[] = {
      {"out_imm8_al", kLoadRax + Code{0xE6, kPort}, {{0, 0x88}}},
      {"out_imm8_ax", kLoadRax + Code{0x66, 0xE7, kPort}, {{0, 0x88}, {1, 0x77}}},
      {"out_imm8_eax", kLoadRax + Code{0xE7, kPort}, {{0, 0x88}, {1, 0x77}, {2, 0x66}, {3, 0x55}}},
      {"out_dx_al", kLoadRax + kLoadDx + Code{0xEE}, {{0, 0x88}}},
      {"out_dx_ax", kLoadRax + kLoadDx + Code{0x66, 0xEF}, {{0, 0x88}, {1, 0x77}}},
      {"out_dx_eax", kLoadRax + kLoadDx + Code{0xEF}, {{0, 0x88}, {1, 0x77}, {2, 0x66}, {3, 0x55}}},
      {"mov_mem_al", kLoadRax + kLoadRcx + Code{0x88, 0x01}, {{0, 0x88}}},
      {"mov_mem_ah_disp8", kLoadRax + kLoadRcx + Code{0x88, 0x61, 0x03}, {{3, 0x77}}},
      {"mov_mem_ax", kLoadRax + kLoadRcx + Code{0x66, 0x89, 0x01}, {{0, 0x88}, {1, 0x77}}},
      {"mov_mem_eax", kLoadRax + kLoadRcx + Code{0x89, 0x01}, {{0, 0x88}, {1, 0x77}, {2, 0x66}, {3, 0x55}}},
      {"mov_mem_rax", kLoadRax + kLoadRcx + Code{0x48, 0x89, 0x01},
       {{0, 0x88}, {1, 0x77}, {2, 0x66}, {3, 0x55}, {4, 0x44}, {5, 0x33}, {6, 0x22}, {7, 0x11}}},
      {"mov_mem_imm8", kLoadRcx + Code{0xC6, 0x01, 0x5A}, {{0, 0x5A}}},
      {"mov_mem_imm16", kLoadRcx + Code{0x66, 0xC7, 0x01, 0x34, 0x12}, {{0, 0x34}, {1, 0x12}}},
      {"mov_mem_imm32", kLoadRcx + Code{0xC7, 0x01, 0x78, 0x56, 0x34, 0x12}, {{0, 0x78}, {1, 0x56}, {2, 0x34}, {3, 0x12}}},
  };
  for (const StoreCase& row : cases) {
    SCOPED_TRACE(row.name);
    device_.writes.clear();
    Run(row.code);
    EXPECT_EQ(device_.writes, row.writes);
  }
}

TEST_F(DeviceTrapTest, AServedAccessLeavesEveryOtherRegisterAndTheFlagsAlone) {
  // stc; mov rbx, rcx... : set the carry flag and a few registers, do a trapped
  // load, then gather them: rax = rbx + rdx + r11 + carry.
  const Code code = Code{0x48, 0xC7, 0xC3, 0x01, 0x00, 0x00, 0x00}   // mov rbx, 1
                    + Code{0x49, 0xC7, 0xC3, 0x10, 0x00, 0x00, 0x00}  // mov r11, 0x10
                    + kLoadDx + Code{0xF9, 0xEC}                      // stc; in al, dx
                    + Code{0x48, 0x0F, 0xB6, 0xC0}                    // movzx rax, al
                    + Code{0x48, 0x11, 0xD8}                          // adc rax, rbx
                    + Code{0x4C, 0x01, 0xD8}                          // add rax, r11
                    + Code{0x48, 0x81, 0xE2, 0xFF, 0xFF, 0x00, 0x00}  // and rdx, 0xFFFF
                    + Code{0x48, 0x01, 0xD0};                         // add rax, rdx
  EXPECT_EQ(Run(code), 0xA0u + 1 + 1 + 0x10 + kPort);
}

using DeviceTrapDeathTest = DeviceTrapTest;

TEST_F(DeviceTrapDeathTest, FaultsItDoesNotServeStopTheRunWithAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // cli: privileged, but no port access.
  EXPECT_DEATH(Run(Code{0xFA}), "fault not served: a privileged instruction(.|\n)*instruction bytes: fa c3(.|\n)*in image trap-test.efi at offset 0x0");
  // mov al, [0x1000]: no device there.
  EXPECT_DEATH(Run(Code{0x8A, 0x04, 0x25, 0x00, 0x10, 0x00, 0x00}),
               "fault not served: an access to an address that is no device register(.|\n)*address 0x1000");
  // A device register touched from code that is no image's.
  EXPECT_DEATH(*reinterpret_cast<volatile uint8_t*>(kWindow) = 1, "fault not served: raised outside the code of any loaded image(.|\n)*not inside any loaded image");
}

}  // namespace
