// Both drivers' names as tools that list drivers ask for them, through
// EFI_COMPONENT_NAME2_PROTOCOL: the same tag, the same language rule and the same
// names as through EFI_COMPONENT_NAME_PROTOCOL, on the same handles, in both forms
// of the image.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/stack_fixture.h"

namespace {

// Two tests put the same questions to both name protocols of each driver and compare status codes
// and returned pointers. The first walks the pairs from Drivers() through the tags in kTags and
// needs no ports. The second builds a two-port machine, connects it, and then asks for controller
// names through ControllerName(), which works on either protocol.
struct Driver {
  const char* name;
  EFI_COMPONENT_NAME_PROTOCOL* first;
  EFI_COMPONENT_NAME2_PROTOCOL* second;
  std::u16string driver_name;
};

class ComponentNames2 : public StackTest {
 protected:
  std::vector<Driver> Drivers() const {
    return {{"serial", SerialNames(), SerialNames2(), u"ORV Serial I/O Driver"},
            {"terminal", TerminalNames(), TerminalNames2(), u"ORV Terminal Driver"}};
  }

  // A controller's name through either protocol, with the status it gave.
  struct Answer {
    EFI_STATUS status;
    const CHAR16* name;
  };
  // A template because the two protocols are unrelated types whose GetControllerName takes the
  // same arguments.
  template <class NAMES>
  static Answer ControllerName(NAMES* names, EFI_HANDLE controller, EFI_HANDLE child, const CHAR8* language) {
    // The name starts out null, so a refused call that writes nothing reads as no name.
    Answer answer{EFI_SUCCESS, nullptr};
    answer.status = names->GetControllerName(names, controller, child, language, &answer.name);
    return answer;
  }
};
using ComponentNames2Forms = BothForms<ComponentNames2>;
INSTANTIATE_BOTH_FORMS(ComponentNames2Forms);

// Tags as a caller may pass them; the second protocol answers each as the first does.
const struct {
  // The whole tag must match, ignoring case: "EN-us" passes, while the prefix "en" and the longer
  // "en-US-x" do not. A list such as "en-US;fr-FR" is refused too, and a null tag has a status of
  // its own.
  const char* tag;
  EFI_STATUS status;
} kTags[] = {{"en-US", EFI_SUCCESS},     {"EN-us", EFI_SUCCESS},     {"en", EFI_UNSUPPORTED},
             {"eng", EFI_UNSUPPORTED},   {"en_US", EFI_UNSUPPORTED}, {"en-US-x", EFI_UNSUPPORTED},
             {"en-US;fr-FR", EFI_UNSUPPORTED}, {nullptr, EFI_INVALID_PARAMETER}};

TEST_P(ComponentNames2Forms, EachDriverHandleAnswersTheDriversNameForEnUs) {
  for (const Driver& driver : Drivers()) {
    SCOPED_TRACE(driver.name);
    EFI_COMPONENT_NAME2_PROTOCOL* second = driver.second;
    EFI_COMPONENT_NAME_PROTOCOL* first = driver.first;
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void*>(second), static_cast<void*>(first)) << "one instance per protocol";
    EXPECT_STREQ(second->SupportedLanguages, "en-US");
    EXPECT_STREQ(first->SupportedLanguages, "en-US");
    for (const auto& row : kTags) {
      SCOPED_TRACE(row.tag ? row.tag : "(null)");
      const CHAR16* name2 = nullptr;
      const CHAR16* name1 = nullptr;
      EXPECT_EQ(second->GetDriverName(second, row.tag, &name2), row.status);
      EXPECT_EQ(first->GetDriverName(first, row.tag, &name1), row.status);
      // Compares addresses, not text: both protocols must hand out the same string, and on a
      // refused tag both pointers must agree as well, normally as the null they started with.
      EXPECT_EQ(name2, name1);
      if (row.status == EFI_SUCCESS) EXPECT_EQ(std::u16string(name2), driver.driver_name);
    }
    EXPECT_EQ(second->GetDriverName(second, "en-US", nullptr), EFI_INVALID_PARAMETER);
  }
}

TEST_P(ComponentNames2Forms, PortsHaveTheirNamesAndTerminalsNone) {
  BuildMachine({Com1(), Com2()});
  StoreSetup();
  ConnectAll();
  ASSERT_TRUE(Terminal(0).has_value());
  ASSERT_TRUE(Terminal(1).has_value());

  EFI_COMPONENT_NAME2_PROTOCOL* serial = SerialNames2();
  const std::u16string kPortNames[] = {u"COM1", u"COM2"};
  for (size_t port = 0; port < 2; ++port) {
    SCOPED_TRACE(port);
    Answer second = ControllerName(serial, Port(port).Handle(), SerialChild(port), "en-us");
    Answer first = ControllerName(SerialNames(), Port(port).Handle(), SerialChild(port), "en-us");
    // Stops the test here on failure, since the next line builds a string from the name.
    ASSERT_EQ(second.status, EFI_SUCCESS);
    EXPECT_EQ(std::u16string(second.name), kPortNames[port]);
    EXPECT_EQ(second.name, first.name);
  }
  // The same argument rules as the first protocol.
  EXPECT_EQ(ControllerName(serial, Port(0).Handle(), nullptr, "en-US").status, EFI_UNSUPPORTED);
  // A null controller is an invalid argument, whereas the null child above is merely unsupported.
  EXPECT_EQ(ControllerName(serial, nullptr, SerialChild(0), "en-US").status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(ControllerName(serial, Port(0).Handle(), SerialChild(0), "eng").status, EFI_UNSUPPORTED);
  EXPECT_EQ(ControllerName(serial, Port(0).Handle(), Port(0).Handle(), "en-US").status, EFI_UNSUPPORTED)
      << "a handle without Serial I/O";

  EFI_COMPONENT_NAME2_PROTOCOL* terminal = TerminalNames2();
  // The handles form a chain: the serial driver's child is the controller the terminal driver
  // manages, so the terminal's own child is looked up beneath it.
  EFI_HANDLE terminal_child = OnlyChild(SerialChild(0), TerminalDriverHandle());
  ASSERT_NE(terminal_child, nullptr);
  // Both handles and the tag are good, so the refusal can only mean that terminals have no names.
  Answer none = ControllerName(terminal, SerialChild(0), terminal_child, "en-US");
  EXPECT_EQ(none.status, EFI_UNSUPPORTED);
  EXPECT_EQ(none.name, nullptr);
}

}  // namespace
