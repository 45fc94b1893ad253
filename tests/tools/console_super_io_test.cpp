// The console tool's machine with its Super I/O ports published each way --sio
// offers: the same consoles come up, and text reaches each port's far end.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/row_name.h"
#include "tools/console/console_machine.h"

namespace {

using row_names::PrintTo;

struct PublishingCase {
  const char* name;
  host::SuperIoProtocols protocols;
};

class ConsoleSuperIo : public ::testing::TestWithParam<PublishingCase> {};

TEST_P(ConsoleSuperIo, EveryPortIsAConsoleThatCarriesText) {
  host::VariableStore store;
  console::PrepareSetup(store, {});
  console::ConsoleMachine machine(store, 2, GetParam().protocols);
  ASSERT_EQ(machine.Boot(""), EFI_SUCCESS);
  ASSERT_EQ(machine.Consoles().size(), 2u);
  for (const console::Console& c : machine.Consoles()) {
    SCOPED_TRACE(c.port);
    machine.Line(c.port).ClearReceived();
    ASSERT_EQ(c.output->OutputString(c.output, const_cast<CHAR16*>(u"seen")), EFI_SUCCESS);
    machine.Platform().AdvanceTime(10'000'000);
    EXPECT_NE(machine.Line(c.port).ReceivedText().find("seen"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleSuperIo,
                         ::testing::Values(PublishingCase{"LogicalDevice", host::SuperIoProtocols::Logical},
                                           PublishingCase{"PiSuperIo", host::SuperIoProtocols::Pi},
                                           PublishingCase{"BothProtocols", host::SuperIoProtocols::Both}),
                         RowName());

}  // namespace
