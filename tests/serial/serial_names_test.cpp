// The serial driver's component name: the language rule, the arguments, and the names
// the ports get in the order they start.
#include <gtest/gtest.h>

#include <memory>

#include "tests/serial/serial_port_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// Checks the names the serial driver reports for itself and for its ports, and how port names are
// handed out. A port gets its name when it starts and the number keeps rising, so stopping a port
// does not free its name and even a failed start can use one up. The tests therefore depend on the
// exact number of starts made before each check, and ComName builds the expected text for a given
// number.
std::u16string ComName(int number) {
  std::u16string name = u"COM";
  for (char digit : std::to_string(number)) name += static_cast<char16_t>(digit);
  return name;
}

class SerialNamesTest : public SerialPortTest {
 protected:
  // The controller is the handle the driver was started on, and the child is the handle that
  // carries Serial I/O; the tests swap in wrong ones to see which is refused.
  EFI_STATUS ControllerName(EFI_HANDLE controller, EFI_HANDLE child, const CHAR8* language, const CHAR16** name) {
    return SerialNames()->GetControllerName(SerialNames(), controller, child, language, name);
  }
};

struct LanguageCase {
  const char* name;
  const CHAR8* language;
  EFI_STATUS status;
};

class Languages : public SerialNamesTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Languages, AreTheWholeTagEnUsInAnyLetterCase) {
  BuildMachine({Com1()});
  ASSERT_NE(Bind(0), nullptr);
  const CHAR16* name = nullptr;
  EXPECT_EQ(ControllerName(Port(0).Handle(), SerialChild(0), GetParam().language, &name), GetParam().status);
  const CHAR16* driver = nullptr;
  EXPECT_EQ(SerialNames()->GetDriverName(SerialNames(), GetParam().language, &driver),
            GetParam().status);
  // A refused call may leave the pointers null, and building a string from null is undefined, so
  // the names are compared only after success.
  if (GetParam().status == EFI_SUCCESS) {
    EXPECT_EQ(std::u16string(name), u"COM1");
    EXPECT_EQ(std::u16string(driver), u"ORV Serial I/O Driver");
  }
}

// The rows pin a comparison of the whole tag: a shorter "en" and a longer "en-US-x" both fail,
// while "EN-us" differs only in letter case and passes.
INSTANTIATE_TEST_SUITE_P(Cases, Languages,
                         ::testing::Values(LanguageCase{"AsAdvertised", "en-US", EFI_SUCCESS},
                                           LanguageCase{"OtherLetterCase", "EN-us", EFI_SUCCESS},
                                           LanguageCase{"PrefixOnly", "en", EFI_UNSUPPORTED},
                                           LanguageCase{"ThreeLetterCode", "eng", EFI_UNSUPPORTED},
                                           LanguageCase{"LongerTag", "en-US-x", EFI_UNSUPPORTED},
                                           LanguageCase{"UnderscoreForDash", "en_US", EFI_UNSUPPORTED}), RowName());

using SerialNamesTestForms = BothForms<SerialNamesTest>;
INSTANTIATE_BOTH_FORMS(SerialNamesTestForms);

TEST_P(SerialNamesTestForms, ArgumentsAreCheckedBeforeTheChild) {
  BuildMachine({Com1()});
  ASSERT_NE(Bind(0), nullptr);
  const CHAR16* name = nullptr;
  // The child is valid in the first three calls, so each fails for its one bad argument.
  EXPECT_EQ(ControllerName(Port(0).Handle(), SerialChild(0), nullptr, &name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ControllerName(Port(0).Handle(), SerialChild(0), "en-US", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ControllerName(nullptr, SerialChild(0), "en-US", &name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ControllerName(Port(0).Handle(), nullptr, "en-US", &name), EFI_UNSUPPORTED)
      << "the controller has no name of its own";
  EXPECT_EQ(SerialNames()->GetDriverName(SerialNames(), nullptr, &name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SerialNames()->GetDriverName(SerialNames(), "en-US", nullptr), EFI_INVALID_PARAMETER);
  // A handle without Serial I/O answers what opening it answered.
  EXPECT_EQ(ControllerName(Port(0).Handle(), Port(0).Handle(), "en-US", &name), EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI ForeignReset(EFI_SERIAL_IO_PROTOCOL*) { return EFI_SUCCESS; }

TEST_P(SerialNamesTestForms, AnotherProducersPortHasNoNameHere) {
  BuildMachine({Com1()});
  ASSERT_NE(Bind(0), nullptr);
  // Only the protocol, so that a read behind it would fall outside the allocation.
  auto foreign = std::make_unique<EFI_SERIAL_IO_PROTOCOL>();
  // make_unique zeroes the other members, so this Reset is the one function the foreign interface
  // offers.
  foreign->Reset = ForeignReset;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs()->InstallProtocolInterface(&handle, &gEfiSerialIoProtocolGuid, EFI_NATIVE_INTERFACE, foreign.get()),
            EFI_SUCCESS);
  const CHAR16* name = nullptr;
  EXPECT_EQ(ControllerName(Port(0).Handle(), handle, "en-US", &name), EFI_UNSUPPORTED);
  // Uninstalled before the unique_ptr frees the interface, or the handle database would keep a
  // dangling pointer.
  EXPECT_EQ(bs()->UninstallProtocolInterface(handle, &gEfiSerialIoProtocolGuid, foreign.get()), EFI_SUCCESS);
}

TEST_P(SerialNamesTestForms, NamesFollowTheStartOrderAndGoOnPastTheTable) {
  BuildMachine({Com1(), Com2()});
  ASSERT_NE(Bind(0), nullptr);
  ASSERT_NE(Bind(1), nullptr);
  EXPECT_EQ(NameOfPort(0), u"COM1");
  EXPECT_EQ(NameOfPort(1), u"COM2");

  // A port stopped and started again takes the next name.
  for (int expected = 3; expected <= 12; ++expected) {
    // Ten rounds take COM3 to COM12, while port 0, which is not restarted, keeps COM1.
    ASSERT_EQ(Disconnect(1), EFI_SUCCESS);
    ASSERT_EQ(Connect(1), EFI_SUCCESS);
    EXPECT_EQ(NameOfPort(1), ComName(expected));
  }
  EXPECT_EQ(NameOfPort(0), u"COM1");
}

TEST_P(SerialNamesTestForms, APortPastTheTableIsNotStartedWithoutPoolForItsName) {
  BuildMachine({Com1()});
  // These ten starts use up COM1 to COM10, which makes the next name COM11, one that needs pool of
  // its own.
  for (int started = 0; started < 10; ++started) {
    ASSERT_EQ(Connect(0), EFI_SUCCESS);
    ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
  }
  platform().FailAllocation(3);  // the record, the parent path, then the name
  // Start is called directly because ConnectController would report that no driver started, not
  // the error Start returned.
  EXPECT_EQ(SerialBinding()->Start(SerialBinding(), Port(0).Handle(), nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(SerialChild(0), nullptr);
  // The record and the parent path were allocated before the failure, so a count of zero shows
  // that both were freed again.
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  EXPECT_EQ(NameOfPort(0), u"COM12") << "the failed start used up its name";
}

}  // namespace
