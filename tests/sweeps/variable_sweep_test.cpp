// Every GetVariable and SetVariable the image makes, from its entry through the
// first connect of both ports, failing in turn: the image still loads, every port
// that did not get its console gets it at the next connect (unless the entry could
// not write the port inventory, which leaves the ports without slots for the boot),
// the consoles work, and nothing is left allocated.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/inventory_variables.h"
#include "tests/fixture/stack_fixture.h"

namespace {

class VariableSweep : public StackTest {
 protected:
  // A fresh boot whose nth variable call fails, on a machine with two COM ports and
  // the ACPI support protocol; returns the entry's status.
  EFI_STATUS BootWithFault(size_t n) {
    RebootStack();
    // Boot once more, with the fault in place before the image's entry runs.
    Reboot([n](host::Platform& platform) { platform.FailVariableCall(n); });
    BuildMachine({Com1(), Com2()});
    InstallAcpiSupport();
    return EntryStatus();
  }
};

TEST_F(VariableSweep, EveryVariableCallFailingInTurn) {
  setup.spcr = {.enable = 1, .port = 0, .terminal_type = host::setup_terminal::kVt100,
                .baud_rate = host::setup_baud::k115200, .flow_control = host::setup_spcr_flow::kNone};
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
        platform().Variables().Find(host::kSerialPortsEnabledVar.name, host::kSerialPortsEnabledVar.guid) == nullptr;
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

// Every variable call of the first connect of three ports failing in turn, on an
// image that booted cleanly; then every port is started again with every call
// working. Each console then runs with the options of the slot the inventory lists
// its port under, and there is exactly one SPCR table, for the port holding the slot
// that Setup names.
TEST_F(VariableSweep, EveryVariableCallOfTheFirstConnectFailingInTurn) {
  const host::SuperIoPort kPorts[] = {Com1(), Com2(), ComAt(2, 0x3E8, 5)};
  constexpr size_t kSlots = 4;
  namespace type = host::setup_terminal;
  const uint8_t kTypes[kSlots] = {type::kPcAnsi, type::kVt100, type::kVtUtf8, type::kVt100Plus};
  const uint8_t kBaudCodes[kSlots] = {host::setup_baud::k115200, host::setup_baud::k57600, host::setup_baud::k19200,
                                      host::setup_baud::k9600};
  const uint64_t kRates[kSlots] = {115200, 57600, 19200, 9600};
  constexpr uint8_t kSpcrSlot = 1;
  for (size_t slot = 0; slot < kSlots; slot++) {
    setup.ports[slot].terminal_type = kTypes[slot];
    setup.ports[slot].baud_rate = kBaudCodes[slot];
    setup.ports[slot].wide_mode = slot % 2;
  }
  setup.spcr = {.enable = 1, .port = kSpcrSlot, .terminal_type = host::setup_terminal::kVt100,
                .baud_rate = host::setup_baud::k115200, .flow_control = host::setup_spcr_flow::kNone};

  size_t n = 1;
  size_t failed_starts = 0;
  for (;; n++) {
    SCOPED_TRACE(testing::Message() << "variable call " << n << " of the connect fails");
    platform().Variables() = host::VariableStore();  // a machine that never booted before
    RebootStack();
    StoreSetup();
    BuildMachine({kPorts[0], kPorts[1], kPorts[2]});
    InstallAcpiSupport();
    const uint64_t first = platform().VariableCalls();
    platform().FailVariableCall(n);
    ConnectAll();
    const bool reached = platform().VariableCalls() - first >= n;
    platform().ClearVariableFaults();

    for (size_t port = 0; port < std::size(kPorts); port++) {
      if (!Terminal(port).has_value()) failed_starts++;
      EFI_HANDLE serial = SerialChild(port);
      ASSERT_NE(serial, nullptr) << "the serial driver reads no variable";
      if (Terminal(port).has_value()) ASSERT_EQ(bs()->DisconnectController(serial, nullptr, nullptr), EFI_SUCCESS);
      ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS) << "port " << port;
    }

    const host::VariableStore::Variable* location =
        platform().Variables().Find(host::kSioSerialPortsLocationVar.name, host::kSioSerialPortsLocationVar.guid);
    ASSERT_NE(location, nullptr);
    ASSERT_EQ(location->data.size(), 2 * kSlots);
    uint64_t spcr_port_base = 0;
    for (size_t port = 0; port < std::size(kPorts); port++) {
      SCOPED_TRACE(testing::Message() << "port " << port);
      size_t slot = kSlots;
      for (size_t i = 0; i < kSlots; i++) {
        if (location->data[i] == kPorts[port].uid && location->data[kSlots + i] == 0xFF) slot = i;
      }
      ASSERT_LT(slot, kSlots) << "the inventory lists the port";
      std::optional<TerminalChild> t = Terminal(port);
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ(t->Record()->TerminalType, kTypes[slot]);
      EXPECT_EQ(t->output->Mode->MaxMode, slot % 2 ? 3 : 1);
      EXPECT_EQ(SerialIoOf(port)->Mode->BaudRate, kRates[slot]);
      if (slot == kSpcrSlot) spcr_port_base = kPorts[port].io;
      ExpectConsoleWorks(port);
    }
    ASSERT_EQ(acpi().Tables().size(), 1u);
    uint64_t base = 0;
    std::memcpy(&base, &acpi().Tables()[0].bytes[44], sizeof(base));
    EXPECT_EQ(base, spcr_port_base) << "the table describes the port of its slot";

    EXPECT_EQ(machine().Teardown(), EFI_SUCCESS);
    EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
    EXPECT_EQ(platform().BadFrees(), 0u);
    if (!reached || HasFatalFailure()) break;
  }
  EXPECT_GE(n, 10u);
  std::printf("%zu variable calls of the connect swept, %zu starts tried again\n", n - 1, failed_starts);
}

}  // namespace
