// Every GetVariable and SetVariable the image makes, from its entry through the
// first connect of both ports, failing in turn: the image still loads, every port
// that did not get its console gets it at the next connect (unless the entry could
// not write the port inventory, which leaves the ports without slots for the boot),
// the consoles work, and nothing is left allocated.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "include/uefi/variable_guids.h"
#include "tests/fixture/stack_fixture.h"

namespace {

class VariableSweep : public StackTest {
 protected:
  // A fresh boot whose nth variable call fails, on a machine with two COM ports and
  // the ACPI support protocol; returns the entry's status.
  EFI_STATUS BootWithFault(size_t n) {
    RebootStack();
    // Boot once more, with the fault in place before the image's entry runs.
    const host::VariableStore kept = platform_->Variables();
    platform_.reset();
    platform_ = std::make_unique<host::Platform>(kept);
    platform_->FailVariableCall(n);
    const EFI_STATUS entry = platform_->LoadImage(_ModuleEntryPoint);
    BuildMachine({Com1(), Com2()});
    InstallAcpiSupport();
    return entry;
  }

};

TEST_F(VariableSweep, EveryVariableCallFailingInTurn) {
  setup.spcr = {.enable = 1, .port = 0, .terminal_type = 0, .baud_rate = 7, .flow_control = 0};
  StoreSetup();
  size_t failed_connects = 0;
  size_t lost_inventories = 0;
  size_t n = 1;
  for (;; n++) {
    SCOPED_TRACE(testing::Message() << "variable call " << n << " fails");
    EXPECT_EQ(BootWithFault(n), EFI_SUCCESS);
    ConnectAll();
    const bool reached = platform().VariableCalls() >= n;
    platform().ClearVariableFaults();
    // The one lasting failure: without the port inventory's enabled list, written
    // at the entry, no port can claim a slot, and the terminal driver refuses every
    // port for the rest of the boot.
    const bool inventory_lost =
        platform().Variables().Find(u"SerialPortsEnabledVar", gSerialPortsVariableGuid) == nullptr;
    if (inventory_lost) lost_inventories++;
    for (size_t port = 0; port < 2; port++) {
      if (Terminal(port).has_value()) continue;
      failed_connects++;
      if (inventory_lost) continue;
      // The serial driver holds the port already; the connect reaches its child.
      Connect(port);
    }
    if (!inventory_lost) {
      for (size_t port = 0; port < 2; port++) ExpectConsoleWorks(port);
    }
    EXPECT_EQ(machine().Teardown(), EFI_SUCCESS);
    EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
    EXPECT_EQ(platform().BadFrees(), 0u);
    if (!reached || HasFatalFailure()) break;
  }
  EXPECT_GE(n, 4u);
  EXPECT_LE(lost_inventories, 1u);
  std::printf("%zu variable calls swept, %zu connects to try again, %zu boots without inventory\n", n - 1,
              failed_connects, lost_inventories);
}

}  // namespace
