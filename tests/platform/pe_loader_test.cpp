// The PE32+ loader with the shipped image: where it maps the file, what it installs,
// and a scenario that ends in a system reset and boots again.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "include/pe/pe_coff.h"
#include "platform/pe_runtime/image_calls.h"
#include "platform/firmware/loaded_image.h"
#include "platform/firmware/setup_variable.h"
#include "include/uefi/serial_io.h"
#include "tests/fixture/stack_fixture.h"

namespace {

// Runs the shipped PE32+ file through the platform's loader and checks loading, running, refusing
// and releasing it. The first fixture boots the file as the stack under test, then drives its
// terminal until a reset or an endless wait has to unwind out of image code. The later fixtures
// hand the loader patched copies of the bytes, or the file itself, and compare the platform and
// the process's mappings with a count taken before the load. The leading :: on ShippedImage() is
// needed inside this class, which has the same name as the function that supplies the bytes.
class ShippedImage : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be asked about here
    // before the entry status is judged.
    if (IsSkipped()) return;
    ASSERT_EQ(EntryStatus(), EFI_SUCCESS) << platform().LoadRefusal();
  }
  ImageForm Form() const override { return ImageForm::PeImage; }

  // Reads the address from the file's bytes and not from the mapping. The headers are copied out
  // with memcpy because a byte buffer promises no alignment, and e_lfanew gives the offset of the
  // second one.
  uint64_t PreferredBase() const {
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, ::ShippedImage().data(), sizeof(dos));
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, ::ShippedImage().data() + dos.e_lfanew, sizeof(nt));
    return nt.OptionalHeader.ImageBase;
  }
};

TEST_F(ShippedImage, LoadsAwayFromItsPreferredBaseWithItsLoadedImageProtocol) {
  const host::PeMapping* image = platform().PeImage();
  ASSERT_NE(image, nullptr);
  // At any other address the relocations have to be applied for the image to run; at the preferred
  // base a loader that skipped them would go unnoticed.
  EXPECT_NE(reinterpret_cast<uint64_t>(image->Base()), PreferredBase());
  const auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      platform().InterfaceOn(platform().ImageHandle(), gEfiLoadedImageProtocolGuid));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->ImageBase, image->Base());
  EXPECT_EQ(loaded->ImageSize, image->Size());
  EXPECT_EQ(loaded->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(loaded->ImageDataType, EfiBootServicesData);
  EXPECT_EQ(loaded->SystemTable, platform().SystemTable());
  // Both drivers registered from the image's own code.
  ASSERT_NE(SerialDriverHandle(), nullptr);
  ASSERT_NE(TerminalDriverHandle(), nullptr);
  const auto* binding = static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(
      platform().InterfaceOn(SerialDriverHandle(), gEfiDriverBindingProtocolGuid));
  // Start has to point into the mapped file, which rules out a driver compiled into the host.
  EXPECT_TRUE(host::IsImageCode(reinterpret_cast<const void*>(binding->Start)));
}

// The reset sequence typed at the far end ends the scenario in ResetSystem, called
// from deep inside the image; the reset reaches the test as it does with the host
// build, and the next boot maps the file afresh and works.
TEST_F(ShippedImage, ResetFromInsideTheImageReachesTheTestAndTheNextBootWorks) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  // value() throws if no terminal came up, so the test fails here and not on a null protocol
  // later.
  TerminalChild t = Terminal(0).value();
  t.output->OutputString(t.output, const_cast<CHAR16*>(u"Hello"));
  platform().AdvanceTime(10'000'000);
  EXPECT_NE(Line(0).ReceivedText().find("Hello"), std::string::npos);

  // ESC R, ESC r, ESC R. The letters are not hex digits, so each \x1b escape ends before them.
  Line(0).Send("\x1bR\x1br\x1bR");
  const std::optional<host::SystemReset> reset = host::CatchSystemReset([&] {
    // Bounded so that a reset that never comes leaves the optional empty and fails the assertion
    // below instead of looping forever. The status of ReadKeyStroke is ignored, as having no key
    // yet is normal here.
    for (int i = 0; i < 100; ++i) {
      EFI_INPUT_KEY key;
      t.input->ReadKeyStroke(t.input, &key);
      platform().AdvanceTime(1'000'000);
    }
  });
  // The reset unwinds past any RestoreTPL the image still owed, so the test lowers the level
  // itself, before an assertion can end it early.
  platform().RestoreTpl(TPL_APPLICATION);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->type, EfiResetWarm);
  // Zero shows that every host and image boundary crossed on the way in was also left.
  EXPECT_EQ(host::ImageCallDepth(), 0u);

  RebootStack();
  // SetUp checked the first boot only; this one has a status of its own.
  ASSERT_EQ(EntryStatus(), EFI_SUCCESS) << platform().LoadRefusal();
  BuildMachine({Com1()});
  ConnectAll();
  ASSERT_TRUE(Terminal(0).has_value());
}

// A valid callback for the registration to hold. EFIAPI is required because image code would call
// it with the UEFI calling convention.
EFI_STATUS EFIAPI IgnoreKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

// The same reset raised from inside OutputString: the far end types the reset
// sequence while a long text goes out, and the terminal decodes it before the call
// returns, with the image's output path still on the stack.
TEST_F(ShippedImage, ResetRaisedDuringALongOutputReachesTheTest) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  TerminalChild t = Terminal(0).value();
  // A hot key registered, as a boot manager does.
  EFI_KEY_DATA z{};
  z.Key.UnicodeChar = u'z';
  VOID* registration = nullptr;
  ASSERT_EQ(t.input_ex->RegisterKeyNotify(t.input_ex, &z, IgnoreKey, &registration), EFI_SUCCESS);
  // Sent before the output starts, so the sequence is already on its way when OutputString runs.
  Line(0).Send("\x1bR\x1br\x1bR");
  // Long enough that output is still under way when the sequence is decoded. data() is
  // null-terminated, as OutputString needs.
  std::u16string text(800, u'x');
  const std::optional<host::SystemReset> reset =
      host::CatchSystemReset([&] { t.output->OutputString(t.output, text.data()); });
  platform().RestoreTpl(TPL_APPLICATION);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->type, EfiResetWarm);
  EXPECT_EQ(host::ImageCallDepth(), 0u);
  // The full text would put at least 800 bytes on the line, one for each x, so fewer means the
  // call was cut short.
  EXPECT_LT(Line(0).Received().size(), text.size()) << "the reset came in the middle of the text";
}

// A wait that can never end is reported as with the host build, while the image's
// wait-event notification runs inside it.
TEST_F(ShippedImage, AWaitThatCannotEndIsReported) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  TerminalChild t = Terminal(0).value();
  // Set after the connect, so the limit is in force for the wait under test.
  platform().SetWaitLimit(100'000'000);
  UINTN index = 0;
  // Nothing is sent on the line, so WaitForKey has no reason to be signalled and the wait runs
  // into the limit.
  EXPECT_THROW(bs()->WaitForEvent(1, &t.input->WaitForKey, &index), host::Hang);
  EXPECT_EQ(host::ImageCallDepth(), 0u);
  // The image still works afterwards.
  Line(0).Send("a");
  // If no key arrives, value_or supplies a zeroed one and the comparison fails, where value()
  // would throw.
  EXPECT_EQ(ReadKey(t.input).value_or(EFI_INPUT_KEY{}).UnicodeChar, u'a');
}

}  // namespace

namespace {

// Byte offsets of the shipped image's headers, for patching copies of it.
class ImageBytes {
 public:
  // Takes its own copy of the bytes, so a patch leaves the shipped image unchanged for the next
  // case.
  explicit ImageBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<uint8_t>& Bytes() { return bytes_; }

  size_t Nt() { return Get<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew)); }
  size_t File() { return Nt() + offsetof(IMAGE_NT_HEADERS64, FileHeader); }
  size_t Optional() { return Nt() + offsetof(IMAGE_NT_HEADERS64, OptionalHeader); }
  size_t Section(size_t i) {
    return Optional() + Get<uint16_t>(File() + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader)) +
           i * sizeof(IMAGE_SECTION_HEADER);
  }
  size_t SectionCount() { return Get<uint16_t>(File() + offsetof(IMAGE_FILE_HEADER, NumberOfSections)); }
  size_t RelocationDirectory() {
    return Optional() + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) +
           IMAGE_DIRECTORY_ENTRY_BASERELOC * sizeof(IMAGE_DATA_DIRECTORY);
  }
  // The shipped image needs no base relocation (its code reaches every address
  // relative to itself), so a copy that is to have one gets it here: a directory of
  // one block with one DIR64 entry for the quadword at Target, placed in the file
  // padding after the code section's contents, which the section then spans.
  void AddRelocation(uint32_t target) {
    const size_t code = Section(0);
    const uint32_t contents = (Get<uint32_t>(code + offsetof(IMAGE_SECTION_HEADER, VirtualSize)) + 3) & ~3u;
    constexpr uint32_t kBlockBytes = sizeof(IMAGE_BASE_RELOCATION) + 2 * sizeof(uint16_t);
    ASSERT_LE(contents + kBlockBytes, Get<uint32_t>(code + offsetof(IMAGE_SECTION_HEADER, SizeOfRawData)));
    const size_t at = Get<uint32_t>(code + offsetof(IMAGE_SECTION_HEADER, PointerToRawData)) + contents;
    Set<uint32_t>(at + offsetof(IMAGE_BASE_RELOCATION, VirtualAddress), target & ~0xFFFu);
    Set<uint32_t>(at + offsetof(IMAGE_BASE_RELOCATION, SizeOfBlock), kBlockBytes);
    Set<uint16_t>(at + sizeof(IMAGE_BASE_RELOCATION), static_cast<uint16_t>((IMAGE_REL_BASED_DIR64 << 12) | (target & 0xFFF)));
    Set<uint16_t>(at + sizeof(IMAGE_BASE_RELOCATION) + sizeof(uint16_t), IMAGE_REL_BASED_ABSOLUTE);
    Set<uint32_t>(code + offsetof(IMAGE_SECTION_HEADER, VirtualSize), contents + kBlockBytes);
    Set<uint32_t>(RelocationDirectory(), Get<uint32_t>(code + offsetof(IMAGE_SECTION_HEADER, VirtualAddress)) + contents);
    Set<uint32_t>(RelocationDirectory() + 4, kBlockBytes);
  }
  // File offset of the first relocation block.
  size_t FirstRelocationBlock() {
    const uint32_t rva = Get<uint32_t>(RelocationDirectory());
    for (size_t i = 0; i < SectionCount(); ++i) {
      const uint32_t va = Get<uint32_t>(Section(i) + offsetof(IMAGE_SECTION_HEADER, VirtualAddress));
      const uint32_t raw = Get<uint32_t>(Section(i) + offsetof(IMAGE_SECTION_HEADER, SizeOfRawData));
      if (rva >= va && rva < va + raw) {
        return Get<uint32_t>(Section(i) + offsetof(IMAGE_SECTION_HEADER, PointerToRawData)) + (rva - va);
      }
    }
    return 0;
  }

  template <class T>
  T Get(size_t at) {
    // Copied bytewise since a field may sit at an unaligned offset. The caller keeps at +
    // sizeof(T) within the buffer, here and in Set.
    T v;
    std::memcpy(&v, bytes_.data() + at, sizeof(T));
    return v;
  }
  template <class T>
  void Set(size_t at, T v) {
    std::memcpy(bytes_.data() + at, &v, sizeof(T));
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A quadword of the MS-DOS stub, which nothing reads: what a relocation added to a
// copy of the image moves.
constexpr uint32_t kRelocatedHeaderBytes = sizeof(IMAGE_DOS_HEADER);

// Linux lists one mapping per line, so newlines are counted. istreambuf_iterator is needed because
// istream_iterator<char> would skip them as whitespace.
size_t MappingCount() {
  std::ifstream maps("/proc/self/maps");
  return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n'));
}

// The parser's refusals run in every build, the sanitizers' included; what maps
// and runs an image only where the PE form runs.
class PeParserTest : public PlatformTest {
 protected:
  // The patches index into the bytes, so an empty image has to stop the test first.
  void SetUp() override { ASSERT_FALSE(::ShippedImage().empty()); }
  // Nothing of a refused or released image is left: no mapping, no handle, no pool.
  // (The sanitizers' allocator maps memory of its own, so mappings are counted only
  // without them.)
  void ExpectNothingLeft(size_t mappings_before) {
    EXPECT_EQ(platform().PeImage(), nullptr);
    EXPECT_EQ(platform().ImageHandle(), nullptr);
    EXPECT_TRUE(platform().HandlesWith(gEfiLoadedImageProtocolGuid).empty());
    if (PeFormAvailable()) EXPECT_EQ(MappingCount(), mappings_before);
  }
};

class PeLoaderTest : public PeParserTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the parent's check is not reached when the PE form cannot
    // run.
    if (!PeFormAvailable()) GTEST_SKIP() << "the PE form does not run under the sanitizers";
    PeParserTest::SetUp();
  }
};

// One way of damaging the file, with the status and a piece of the refusal text that must result.
struct MalformedCase {
  const char* name;
  // Changes a private copy in place; it may also shorten it.
  std::function<void(ImageBytes&)> patch;
  EFI_STATUS status;
  const char* says;
};

using F = IMAGE_FILE_HEADER;
using O = IMAGE_OPTIONAL_HEADER64;
using S = IMAGE_SECTION_HEADER;

TEST_F(PeParserTest, MalformedImagesAreRefusedWithWhatIsWrongAndNothingMapped) {
  const MalformedCase cases[] = {
      {.name = "no_dos_signature", .patch = [](ImageBytes& b) { b.Bytes()[0] = 'X'; }, .status = EFI_UNSUPPORTED,
       .says = "\"MZ\""},
      {.name = "cut_inside_the_dos_header", .patch = [](ImageBytes& b) { b.Bytes().resize(40); },
       .status = EFI_LOAD_ERROR, .says = "too short for an MS-DOS header"},
      {.name = "pe_header_past_the_end",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew), 0x7FFFFFF0); },
       .status = EFI_LOAD_ERROR, .says = "past the end of the file"},
      {.name = "no_pe_signature", .patch = [](ImageBytes& b) { b.Bytes()[b.Nt()] = 'X'; }, .status = EFI_UNSUPPORTED,
       .says = "no PE signature"},
      {.name = "machine_i386",
       .patch = [](ImageBytes& b) { b.Set<uint16_t>(b.File() + offsetof(F, Machine), 0x14C); },
       .status = EFI_UNSUPPORTED, .says = "not x86-64"},
      {.name = "pe32_magic",
       .patch = [](ImageBytes& b) { b.Set<uint16_t>(b.Optional() + offsetof(O, Magic), 0x10B); },
       .status = EFI_UNSUPPORTED, .says = "not PE32+"},
      {.name = "windows_subsystem",
       .patch = [](ImageBytes& b) { b.Set<uint16_t>(b.Optional() + offsetof(O, Subsystem), 2); },
       .status = EFI_UNSUPPORTED, .says = "subsystem 2 is neither"},
      {.name = "file_alignment_not_a_power_of_two",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Optional() + offsetof(O, FileAlignment), 0x300); },
       .status = EFI_LOAD_ERROR, .says = "file alignment 0x300"},
      {.name = "section_alignment_below_file_alignment",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Optional() + offsetof(O, SectionAlignment), 0x100); },
       .status = EFI_LOAD_ERROR, .says = "section alignment 0x100"},
      {.name = "overflowing_image_size",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Optional() + offsetof(O, SizeOfImage), 0xFFFFF000); },
       .status = EFI_LOAD_ERROR, .says = "image size 0xFFFFF000 is out of range"},
      {.name = "section_table_past_the_end",
       .patch = [](ImageBytes& b) { b.Set<uint16_t>(b.File() + offsetof(F, NumberOfSections), 0xFFFF); },
       .status = EFI_LOAD_ERROR, .says = "section table runs past"},
      {.name = "section_past_the_image",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Section(0) + offsetof(S, VirtualSize), 0x7FFFFFFF); },
       .status = EFI_LOAD_ERROR, .says = "extends past the image size"},
      {.name = "overlapping_sections",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Section(1) + offsetof(S, VirtualAddress), b.Get<uint32_t>(b.Section(0) + offsetof(S, VirtualAddress))); },
       .status = EFI_LOAD_ERROR, .says = "overlaps"},
      {.name = "section_data_past_the_end",
       // The code section: the image's others may have no data in the file.
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Section(0) + offsetof(S, PointerToRawData), 0xFFFFFE00); },
       .status = EFI_LOAD_ERROR, .says = "data (0xFFFFFE00 + "},
      {.name = "truncated_file", .patch = [](ImageBytes& b) { b.Bytes().resize(b.Bytes().size() / 2); },
       .status = EFI_LOAD_ERROR, .says = "runs past the end of the file"},
      {.name = "entry_point_outside_the_code",
       .patch = [](ImageBytes& b) { b.Set<uint32_t>(b.Optional() + offsetof(O, AddressOfEntryPoint), b.Get<uint32_t>(b.Section(1) + offsetof(S, VirtualAddress))); },
       .status = EFI_LOAD_ERROR, .says = "entry point"},
      {.name = "relocation_directory_past_its_section",
       .patch = [](ImageBytes& b) {
         b.AddRelocation(kRelocatedHeaderBytes);
         b.Set<uint32_t>(b.RelocationDirectory() + 4, 0x100000);
       },
       .status = EFI_LOAD_ERROR, .says = "relocation directory"},
      {.name = "relocation_block_past_the_directory",
       .patch = [](ImageBytes& b) {
         b.AddRelocation(kRelocatedHeaderBytes);
         b.Set<uint32_t>(b.FirstRelocationBlock() + 4, b.Get<uint32_t>(b.RelocationDirectory() + 4) + 8);
       },
       .status = EFI_LOAD_ERROR, .says = "does not fit the directory"},
      {.name = "relocation_outside_the_image",
       .patch = [](ImageBytes& b) {
         b.AddRelocation(kRelocatedHeaderBytes);
         b.Set<uint32_t>(b.FirstRelocationBlock(), b.Get<uint32_t>(b.Optional() + offsetof(O, SizeOfImage)));
       },
       .status = EFI_LOAD_ERROR, .says = "points outside the image"},
      {.name = "highlow_relocation", .patch = [](ImageBytes& b) {
         b.AddRelocation(kRelocatedHeaderBytes);
         const size_t entry = b.FirstRelocationBlock() + sizeof(IMAGE_BASE_RELOCATION);
         b.Set<uint16_t>(entry, static_cast<uint16_t>((3 << 12) | (b.Get<uint16_t>(entry) & 0xFFF)));
         },
       .status = EFI_UNSUPPORTED, .says = "relocation type 3"},
      {.name = "relocations_stripped", .patch = [](ImageBytes& b) {
         b.AddRelocation(kRelocatedHeaderBytes);
         b.Set<uint32_t>(b.RelocationDirectory() + 4, 0);
         b.Set<uint16_t>(b.File() + offsetof(F, Characteristics),
         b.Get<uint16_t>(b.File() + offsetof(F, Characteristics)) | IMAGE_FILE_RELOCS_STRIPPED);
         },
       .status = EFI_UNSUPPORTED, .says = "relocations are stripped"},
  };
  const size_t mappings = MappingCount();
  for (const MalformedCase& row : cases) {
    SCOPED_TRACE(row.name);
    ImageBytes image(::ShippedImage());
    row.patch(image);
    EXPECT_EQ(platform().LoadImageBuffer(image.Bytes().data(), image.Bytes().size(), "patched.efi"), row.status);
    EXPECT_NE(platform().LoadRefusal().find(row.says), std::string::npos) << platform().LoadRefusal();
    EXPECT_EQ(platform().LoadRefusal().rfind("patched.efi: ", 0), 0u) << platform().LoadRefusal();
    ExpectNothingLeft(mappings);
  }
  EXPECT_EQ(platform().LiveBlocks(), 0u);
}

// The file is well formed, so it passes the parser and gets mapped; the failure arises once its
// entry runs short of memory. Releasing then has more to undo than in the refusals above.
TEST_F(PeLoaderTest, AnEntryThatFailsHasTheImageReleased) {
  const size_t mappings = MappingCount();
  platform().FailAllocation(1);
  EXPECT_EQ(platform().LoadImageBuffer(::ShippedImage().data(), ::ShippedImage().size(), "SerialConsole.efi"),
            EFI_OUT_OF_RESOURCES);
  ExpectNothingLeft(mappings);
  // Drivers the entry may have registered before it failed must not stay behind, as their code is
  // no longer mapped.
  EXPECT_TRUE(platform().HandlesWith(gEfiDriverBindingProtocolGuid).empty());
}

// An image loaded away from its preferred base has each DIR64 address moved by the
// distance between the two bases; without relocations (as shipped) it runs as it is.
TEST_F(PeLoaderTest, ARelocatedAddressMovesWithTheImage) {
  ImageBytes image(::ShippedImage());
  image.AddRelocation(kRelocatedHeaderBytes);
  const uint64_t in_file = image.Get<uint64_t>(kRelocatedHeaderBytes);
  const uint64_t preferred = image.Get<uint64_t>(image.Optional() + offsetof(O, ImageBase));
  ASSERT_EQ(platform().LoadImageBuffer(image.Bytes().data(), image.Bytes().size(), "relocated.efi"), EFI_SUCCESS)
      << platform().LoadRefusal();
  const host::PeMapping* mapping = platform().PeImage();
  ASSERT_NE(mapping, nullptr);
  const uint8_t* base = mapping->Base();
  uint64_t mapped = 0;
  std::memcpy(&mapped, base + kRelocatedHeaderBytes, sizeof(mapped));
  EXPECT_NE(reinterpret_cast<uint64_t>(base), preferred);
  EXPECT_EQ(mapped, in_file + (reinterpret_cast<uint64_t>(base) - preferred));
  // The image ran from there: both drivers registered.
  EXPECT_EQ(platform().HandlesWith(gEfiDriverBindingProtocolGuid).size(), 2u);
}

// No image is mapped here, so this can run with the parser tests in every build.
TEST_F(PeParserTest, AFileThatIsMissingIsReported) {
  EXPECT_EQ(platform().LoadImageFile("/nonexistent/SerialConsole.efi"), EFI_NOT_FOUND);
  EXPECT_NE(platform().LoadRefusal().find("cannot read /nonexistent/SerialConsole.efi"), std::string::npos);
}

TEST_F(PeLoaderTest, ASecondImageOnOnePlatformIsTurnedAway) {
  ASSERT_EQ(platform().LoadImageFile(SERIAL_CONSOLE_EFI_PATH), EFI_SUCCESS) << platform().LoadRefusal();
  EXPECT_EQ(platform().LoadImageFile(SERIAL_CONSOLE_EFI_PATH), EFI_ALREADY_STARTED);
  // The refusal must not disturb the image that was loaded first.
  EXPECT_NE(platform().PeImage(), nullptr);
}

// Unloading a running console takes down everything of the image: its drivers let go
// of the ports (their children go), its interfaces and events go, the mapping goes;
// the same file then loads and runs again on the same platform.
TEST_F(PeLoaderTest, UnloadingARunningConsoleLeavesNothingOfTheImage) {
  const size_t mappings = MappingCount();
  // Stored once, ahead of the loop, so both rounds run from the same variable store.
  host::SetupVariable setup;
  setup.Store(platform().Variables());
  // The second round shows that the unload left the platform fit to load the file again; the
  // mapping count from before the loop serves for both.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_EQ(platform().LoadImageFile(SERIAL_CONSOLE_EFI_PATH), EFI_SUCCESS) << platform().LoadRefusal();
    // Declared inside the loop so that each load gets new ports.
    host::Machine machine(platform(), {Com1(), Com2()});
    machine.ConnectAll();
    // A child on the port proves the console is really running; without it the unload would have
    // little to take down.
    ASSERT_EQ(platform().ChildrenOf(machine.Port(0).Handle()).size(), 1u);
    // The SPCR step waits for an ACPI support protocol: an event of the image's own.
    EXPECT_GT(platform().LiveEventCount(), 0u);

    // Called while the machine and its ports still exist, so the checks below can tell that the
    // image let go of them.
    EXPECT_EQ(platform().UnloadImage(), EFI_SUCCESS);
    ExpectNothingLeft(mappings);
    EXPECT_TRUE(platform().HandlesWith(gEfiDriverBindingProtocolGuid).empty());
    EXPECT_TRUE(platform().HandlesWith(gEfiSerialIoProtocolGuid).empty());
    EXPECT_TRUE(platform().ChildrenOf(machine.Port(0).Handle()).empty());
    EXPECT_TRUE(platform().ChildrenOf(machine.Port(1).Handle()).empty());
    EXPECT_EQ(platform().LiveEventCount(), 0u);
    // Comes after the unload, so the ports are taken down with no image driver left to answer for
    // them.
    EXPECT_EQ(machine.Teardown(), EFI_SUCCESS);
  }
}

}  // namespace
