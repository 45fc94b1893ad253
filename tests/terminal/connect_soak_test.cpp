// The whole stack connected and disconnected again and again on two ports, with
// text out and a key in on each every time: the pool and the handle database end
// each cycle where they began.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fixture/stack_fixture.h"

namespace {

constexpr size_t kCycles = 10000;
constexpr size_t kPorts = 2;
// The UARTs run 64 times the programmed rate: a character takes about a microsecond,
// one transmitter poll, where at 115200 baud each one costs the image 87 polls (and
// the platform a Stall and a register read each) that show nothing a soak looks at.
constexpr uint32_t kFastInputClockHz = 64 * host::Uart16550::kClockHz;

class ConnectSoak : public StackTest {
 protected:
  struct Figures {
    size_t live_blocks;
    size_t live_bytes;
    size_t handles;
    size_t handle_records;
    size_t events;
  };
  Figures Now() const {
    return {platform_->LiveBlocks(), platform_->LiveBytes(), platform_->Handles().size(),
            platform_->HandleRecords(), platform_->LiveEventCount()};
  }
  static void Print(const char* when, const Figures& f) {
    std::printf("%-18s pool %zu blocks / %zu bytes, %zu handles (%zu records), %zu events\n", when,
                f.live_blocks, f.live_bytes, f.handles, f.handle_records, f.events);
  }

  // One connect, a line of text and a key on each port, and a disconnect.
  void Cycle(size_t cycle) {
    for (size_t port = 0; port < kPorts; port++) ASSERT_EQ(Connect(port), EFI_SUCCESS) << cycle;
    for (size_t port = 0; port < kPorts; port++) {
      std::optional<TerminalChild> t = Terminal(port);
      ASSERT_TRUE(t.has_value()) << cycle;
      ASSERT_EQ(t->output->OutputString(t->output, const_cast<CHAR16*>(u"ok\r\n")), EFI_SUCCESS) << cycle;
      Line(port).Send("k");
      std::optional<EFI_INPUT_KEY> key = ReadKey(t->input);
      ASSERT_TRUE(key.has_value()) << cycle;
      ASSERT_EQ(key->UnicodeChar, u'k') << cycle;
    }
    for (size_t port = 0; port < kPorts; port++) ASSERT_EQ(Disconnect(port), EFI_SUCCESS) << cycle;
    for (size_t port = 0; port < kPorts; port++) Line(port).ClearReceived();
  }
};

TEST_F(ConnectSoak, CyclesOnTwoPortsLeaveNothingBehind) {
  BuildMachine({Com1(), Com2()});
  for (size_t port = 0; port < kPorts; port++) Uart(port).SetInputClockHz(kFastInputClockHz);
  StoreSetup();
  InstallAcpiSupport();
  // The first cycle makes what lives as long as the image: the ports' inventory
  // and the table step's work.
  Cycle(0);
  const Figures before = Now();
  Print("after 1 cycle", before);
  for (size_t cycle = 1; cycle < kCycles; cycle++) {
    Cycle(cycle);
    if (HasFatalFailure()) return;
  }
  const Figures after = Now();
  Print(("after " + std::to_string(kCycles) + " cycles").c_str(), after);
  EXPECT_EQ(after.live_blocks, before.live_blocks);
  EXPECT_EQ(after.live_bytes, before.live_bytes);
  EXPECT_EQ(after.handles, before.handles);
  EXPECT_EQ(after.handle_records, before.handle_records);
  EXPECT_EQ(after.events, before.events);
}

}  // namespace
