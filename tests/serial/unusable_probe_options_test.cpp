// With the DTR step in the unusable-port probe built in.
#include <gtest/gtest.h>

#include "core/build_options.h"
#include "tests/serial/serial_port_fixture.h"

namespace {

static_assert(SERIAL_DTR_PROBE != 0);

// Where the DTR step's window falls, from the start of the probe: after the settle
// and echo waits (52 ms), the step's own 5 ms and 2 ms, DTR is toggled at 59 ms and
// LSR read at 64 ms.
constexpr uint64_t kAfterDtrToggleNs = 61'000'000;

class DtrProbeTest : public SerialPortTest {};

TEST_F(DtrProbeTest, DataThatTheDtrToggleBringsMakesThePortUnusable) {
  BuildMachine({Com1()});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND), EFI_SUCCESS);
  const uint8_t mcr = Uart(0).Mcr();
  const uint8_t iir = Uart(0).Read(host::uart::kIirFcr);
  Line(0).SendAt(platform().NowNs() + kAfterDtrToggleNs, "!");

  EXPECT_TRUE(SerialPortIsUnusable(io));
  EXPECT_EQ(Uart(0).Mcr(), mcr) << "DTR is put back";
  EXPECT_EQ(Uart(0).LastFcr(), iir) << "the FIFO control gets the IIR read at the start";
}

TEST_F(DtrProbeTest, AQuietLineAfterTheToggleLeavesThePortUsable) {
  BuildMachine({Com1()});
  EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetControl(io, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND), EFI_SUCCESS);
  const uint8_t iir = Uart(0).Read(host::uart::kIirFcr);
  const uint64_t before = NowUs();
  EXPECT_FALSE(SerialPortIsUnusable(io));
  EXPECT_EQ(NowUs() - before, 64000u) << "the settle and echo waits, then the DTR step";
  EXPECT_EQ(Uart(0).LastFcr(), iir);
}

}  // namespace
