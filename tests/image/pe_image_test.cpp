// Reads the built SerialConsole.efi and checks that firmware would take it for what
// it is: a PE32+ x86-64 EFI boot-service driver entered at _ModuleEntryPoint that
// firmware may load anywhere (relocations not stripped; its code reaches every
// address relative to itself, so it needs none) and no imports (there is no loader
// to resolve them).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint16_t kSubsystemEfiBootServiceDriver = 11;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kBaseRelocationDirectory = 5;
constexpr uint16_t kFileRelocsStripped = 0x0001;
// Offset of Characteristics inside the COFF file header.
constexpr size_t kFileCharacteristics = 18;

// Offsets inside the PE32+ optional header.
constexpr size_t kOptMagic = 0;
constexpr size_t kOptEntryPoint = 16;
constexpr size_t kOptImageBase = 24;
constexpr size_t kOptSubsystem = 68;
constexpr size_t kOptDataDirectoryCount = 108;
constexpr size_t kOptDataDirectories = 112;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

class PeImage : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = ReadFile(SERIAL_CONSOLE_EFI_PATH);
    ASSERT_GT(file_.size(), 0x200u) << "build the image first: " << SERIAL_CONSOLE_EFI_PATH;
    ASSERT_EQ(file_[0], 'M');
    ASSERT_EQ(file_[1], 'Z');
    pe_ = At<uint32_t>(file_, 0x3C);
    ASSERT_EQ(std::memcmp(file_.data() + pe_, "PE\0\0", 4), 0);
    opt_ = pe_ + 4 + 20;
  }
  uint16_t Machine() const { return At<uint16_t>(file_, pe_ + 4); }
  uint16_t FileCharacteristics() const { return At<uint16_t>(file_, pe_ + 4 + kFileCharacteristics); }
  template <typename T>
  T Opt(size_t offset) const { return At<T>(file_, opt_ + offset); }
  uint32_t DirectorySize(uint32_t index) const { return Opt<uint32_t>(kOptDataDirectories + index * 8 + 4); }
  uint32_t DirectoryRva(uint32_t index) const { return Opt<uint32_t>(kOptDataDirectories + index * 8); }

  std::vector<uint8_t> file_;
  uint32_t pe_ = 0;
  size_t opt_ = 0;
};

TEST_F(PeImage, IsPe32PlusX64BootServiceDriver) {
  EXPECT_EQ(Machine(), kMachineAmd64);
  EXPECT_EQ(Opt<uint16_t>(kOptMagic), kPe32PlusMagic);
  EXPECT_EQ(Opt<uint16_t>(kOptSubsystem), kSubsystemEfiBootServiceDriver);
}

// Relocations are not stripped, so firmware may load the image at any base; the
// relocation directory is empty or names some blocks.
TEST_F(PeImage, LoadsAnywhereAndHasNoImports) {
  EXPECT_EQ(FileCharacteristics() & kFileRelocsStripped, 0u);
  ASSERT_GT(Opt<uint32_t>(kOptDataDirectoryCount), kBaseRelocationDirectory);
  EXPECT_EQ(DirectoryRva(kBaseRelocationDirectory) == 0, DirectorySize(kBaseRelocationDirectory) == 0);
  EXPECT_EQ(DirectoryRva(kImportDirectory), 0u);
  EXPECT_EQ(DirectorySize(kImportDirectory), 0u);
}

// The linker's map names the address of every symbol; the entry point in the header
// must be the one of _ModuleEntryPoint.
TEST_F(PeImage, EntersAtModuleEntryPoint) {
  std::string map_path = SERIAL_CONSOLE_EFI_PATH;
  map_path.replace(map_path.size() - 4, 4, ".map");
  std::ifstream map(map_path);
  ASSERT_TRUE(map) << map_path;
  std::regex line(R"(^\s*[0-9a-fA-F]+:[0-9a-fA-F]+\s+_ModuleEntryPoint\s+([0-9a-fA-F]+)\s)");
  uint64_t address = 0;
  for (std::string text; std::getline(map, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line)) address = std::stoull(m[1].str(), nullptr, 16);
  }
  ASSERT_NE(address, 0u) << "_ModuleEntryPoint not in the map";
  EXPECT_EQ(Opt<uint32_t>(kOptEntryPoint), address - Opt<uint64_t>(kOptImageBase));
}

}  // namespace
