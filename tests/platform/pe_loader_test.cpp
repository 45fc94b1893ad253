// The PE32+ loader with the shipped image: where it maps the file, what it installs,
// and a scenario that ends in a system reset and boots again.
#include <cstring>

#include "include/pe/pe_coff.h"
#include "platform/firmware/image_calls.h"
#include "platform/firmware/loaded_image.h"
#include "tests/fixture/stack_fixture.h"

namespace {

class ShippedImage : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(EntryStatus(), EFI_SUCCESS) << platform().LoadRefusal();
  }
  ImageForm Form() const override { return ImageForm::PeImage; }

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
  EXPECT_TRUE(host::IsImageCode(reinterpret_cast<const void*>(binding->Start)));
}

// The reset sequence typed at the far end ends the scenario in ResetSystem, called
// from deep inside the image; the reset reaches the test as it does with the host
// build, and the next boot maps the file afresh and works.
TEST_F(ShippedImage, ResetFromInsideTheImageReachesTheTestAndTheNextBootWorks) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  TerminalChild t = Terminal(0).value();
  t.output->OutputString(t.output, const_cast<CHAR16*>(u"Hello"));
  platform().AdvanceTime(10'000'000);
  EXPECT_NE(Line(0).ReceivedText().find("Hello"), std::string::npos);

  Line(0).Send("\x1bR\x1br\x1bR");
  const std::optional<host::SystemReset> reset = host::CatchSystemReset([&] {
    for (int i = 0; i < 100; ++i) {
      EFI_INPUT_KEY key;
      t.input->ReadKeyStroke(t.input, &key);
      platform().AdvanceTime(1'000'000);
    }
  });
  platform().RestoreTpl(TPL_APPLICATION);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->type, EfiResetWarm);
  EXPECT_EQ(host::ImageCallDepth(), 0u);

  RebootStack();
  ASSERT_EQ(EntryStatus(), EFI_SUCCESS) << platform().LoadRefusal();
  BuildMachine({Com1()});
  ConnectAll();
  ASSERT_TRUE(Terminal(0).has_value());
}

}  // namespace
