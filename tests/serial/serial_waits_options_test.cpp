// With the short serial waits of the fuzzing builds: every wait that times out gives
// up after 100 us, and the latches follow as in the shipped build.
#include <gtest/gtest.h>

#include "core/build_options.h"
#include "tests/serial/serial_port_fixture.h"

namespace {

static_assert(SHORT_SERIAL_WAITS != 0);

constexpr uint64_t kShortWaitUs = 100;

class ShortWaitTest : public BoundPortTest {};

TEST_F(ShortWaitTest, ADeadTransmitterTimesOutAfterAHundredMicrosecondsAndLatchesAfterTen) {
  Uart(0).SetTransmitterStuck(true);
  for (int call = 0; call < 10; ++call) {
    SCOPED_TRACE(call);
    const uint64_t before = NowUs();
    EXPECT_EQ(Write(io_, "x").status, EFI_TIMEOUT);
    EXPECT_NEAR(static_cast<double>(NowUs() - before), kShortWaitUs, 5.0);
  }
  EXPECT_EQ(Write(io_, "x").status, EFI_DEVICE_ERROR) << "the eleventh call is refused";
}

TEST_F(ShortWaitTest, ClearToSendLostAfterFiveShortRounds) {
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE), EFI_SUCCESS);
  Line(0).SetCts(false);
  const uint64_t before = NowUs();
  EXPECT_EQ(Write(io_, "abc").status, EFI_DEVICE_ERROR);
  EXPECT_NEAR(static_cast<double>(NowUs() - before), 5 * kShortWaitUs, 10.0);
  EXPECT_TRUE(Record(io_)->CtsLost);
  EXPECT_TRUE(Sent(0).empty());
}

}  // namespace
