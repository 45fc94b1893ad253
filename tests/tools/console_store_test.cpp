// The variable store file and the SPCR table as the tool reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "include/uefi/variable_guids.h"
#include "tools/console/console_machine.h"
#include "tools/console/nv_store.h"
#include "tools/console/spcr_summary.h"

namespace {

namespace fs = std::filesystem;

// Checks the store file through its whole life on a real file system, then the SPCR table a booted
// machine publishes. The store tests share a temporary folder and go through the same steps: a
// file object is made for a path, Open returns a store with a message, PrepareSetup fills in the
// Setup variable, and Save writes it back. What Open did is judged both by its result and by the
// files left in the folder. The SPCR test needs no file, as its store stays in memory.
class ConsoleStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/console-store-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(ConsoleStoreTest, MissingFileStartsEmptyAndIsCreatedOnSave) {
  // Neither folder in this path exists yet, so Save has to create both before it can write the
  // file.
  const console::NvStoreFile file(Path("state/serial-console/nvram"));
  console::NvStoreFile::Opened opened = file.Open();
  EXPECT_TRUE(opened.ok);
  EXPECT_TRUE(opened.store.All().empty());
  EXPECT_NE(opened.message.find("no variable store"), std::string::npos);
  console::PrepareSetup(opened.store, {});
  ASSERT_TRUE(file.Save(opened.store));
  const console::NvStoreFile::Opened again = file.Open();
  // An empty message means that the file was found and read with nothing to report, unlike the
  // first Open.
  EXPECT_EQ(again.message, "");
  ASSERT_NE(again.store.Find(u"Setup", gSetupVariableGuid), nullptr);
}

TEST_F(ConsoleStoreTest, CorruptFileIsKeptAsABackup) {
  const std::string path = Path("nvram");
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // Open reads it.
  std::ofstream(path) << "not a store";
  // With the plain backup name taken, the new backup must go to ".corrupt.1"; reusing the name
  // would lose the older one.
  std::ofstream(path + ".corrupt") << "an older backup";
  const console::NvStoreFile file(path);
  const console::NvStoreFile::Opened opened = file.Open();
  EXPECT_TRUE(opened.ok);
  EXPECT_TRUE(opened.kept_as_backup);
  EXPECT_TRUE(opened.store.All().empty());
  EXPECT_NE(opened.message.find("kept it as " + path + ".corrupt.1"), std::string::npos) << opened.message;
  EXPECT_FALSE(fs::exists(path));
  std::ifstream backup(path + ".corrupt.1");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "not a store");
  std::ifstream older(path + ".corrupt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "an older backup");
}

TEST_F(ConsoleStoreTest, SavingKeepsTheFilesModeAndSaysWhyItFails) {
  // Mode 0444 is the harder case: an ordinary user cannot open such a file for writing, yet saving
  // over it must succeed and leave it read-only.
  for (const fs::perms mode : {fs::perms(0444), fs::perms(0600)}) {
    const std::string path = Path("nvram");
    const console::NvStoreFile file(path);
    host::VariableStore store;
    console::PrepareSetup(store, {});
    // This first save only creates the file, so that there is one whose mode can be set before the
    // save under test.
    ASSERT_TRUE(file.Save(store));
    fs::permissions(path, mode);
    ASSERT_TRUE(file.Save(store));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, mode);
    fs::remove(path);
  }
  std::ofstream(Path("plain")) << "a file, not a folder";
  // The parent of this path is a regular file, so no folder can be made there, and the system's
  // own reason must reach the error text.
  const console::NvStoreFile under_a_file(Path("plain/nvram"));
  std::string error;
  EXPECT_FALSE(under_a_file.Save(host::VariableStore{}, &error));
  EXPECT_NE(error.find(": Not a directory"), std::string::npos) << error;
}

TEST_F(ConsoleStoreTest, ASecondHolderOfTheStoreIsRefused) {
  // Both holders live in one process, so the lock must tell two objects apart. A lock owned by the
  // process as a whole, such as a POSIX record lock, would let the second one in.
  console::NvStoreFile first(Path("nvram"));
  console::NvStoreFile second(Path("nvram"));
  std::string error;
  ASSERT_TRUE(first.Lock(error)) << error;
  EXPECT_FALSE(second.Lock(error));
  EXPECT_NE(error.find("is in use by another serial-console"), std::string::npos) << error;
  console::NvStoreFile other(Path("other"));
  EXPECT_TRUE(other.Lock(error)) << "another store is another machine";
}

TEST_F(ConsoleStoreTest, AFolderIsNoStore) {
  fs::create_directory(Path("nvram"));
  const console::NvStoreFile::Opened opened = console::NvStoreFile(Path("nvram")).Open();
  // Unlike a corrupt file, which is moved aside and replaced by an empty store, a folder makes
  // Open fail.
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.message, "the variable store " + Path("nvram") + " is not a regular file");
}

TEST_F(ConsoleStoreTest, OverridesGoIntoEveryPortOfSetup) {
  host::VariableStore store;
  console::SetupOverrides overrides;
  overrides.terminal_type = host::setup_terminal::kPcAnsi;
  overrides.key_set = 0x20;
  console::PrepareSetup(store, overrides);
  const auto* setup = store.Find(u"Setup", gSetupVariableGuid);
  ASSERT_NE(setup, nullptr);
  // Setup keeps one byte per port for each setting, side by side: the key set 0x20 must stand at
  // kPortKeySet + 0 up to + 3.
  for (size_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(setup->data[host::setup_offset::kPortTerminalType + slot], host::setup_terminal::kPcAnsi);
    EXPECT_EQ(setup->data[host::setup_offset::kPortKeySet + slot], 0x20);
    // No override asks for redirection; PrepareSetup turns it on for each port by itself.
    EXPECT_EQ(setup->data[host::setup_offset::kPortRedirection + slot], 1);
  }
}

TEST(ConsoleSpcr, TableFromTheAcpiSupportProtocol) {
  host::VariableStore store;
  console::PrepareSetup(store, {});
  console::ConsoleMachine machine(store, 2);
  // The table is looked up through the boot services of the booted machine, so this has to succeed
  // first.
  ASSERT_EQ(machine.Boot(""), EFI_SUCCESS);
  auto table = console::FindAcpiTable(machine.Platform().BootServices(), "SPCR");
  ASSERT_TRUE(table);
  EXPECT_TRUE(console::ChecksumHolds(*table));
  const auto fields = console::DescribeSpcr(*table);
  auto field = [&](const std::string& label) {
    for (const auto& f : fields) {
      if (f.label == label) return f.value;
    }
    // A label that is not found gives a readable mismatch in the checks below.
    return std::string("missing");
  };
  EXPECT_EQ(field("Base address"), "I/O 0x3F8, 8-bit");
  EXPECT_EQ(field("Baud rate"), "115200 (code 7)");
  EXPECT_EQ(field("Terminal type"), "VT-UTF8");
  // At 16 bytes a line, five lines mean a table of 65 to 80 bytes.
  EXPECT_EQ(console::HexLines(*table, 16).size(), 5u);
  (*table)[40] ^= 1;
  // The bytes of an ACPI table add up to 0 modulo 256; flipping the lowest bit of one byte shifts
  // the sum by one, so the check must now fail.
  EXPECT_FALSE(console::ChecksumHolds(*table));
  EXPECT_EQ(machine.Consoles().size(), 2u);
}

}  // namespace
