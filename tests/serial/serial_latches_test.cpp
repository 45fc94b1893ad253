// The error latches: a transmitter that never empties and clear-to-send that never
// comes stop the port after their wait budgets, and the recovery timer lifts the
// latch once the line is back.
#include <gtest/gtest.h>

#include "tests/serial/serial_port_fixture.h"

namespace {

// Pushes a bound port into its two error latches and out again, comparing the protocol's status
// codes with the counters in the driver's record and with the state of the recovery timer's event.
// A latch goes through fixed stages: the waits run out, the next call is refused at once and arms
// the timer, and a later tick finds the line working and lifts the latch. The waits pass in the
// platform's own time, so the tests measure them with NowUs and move the timer on with
// AdvanceTime.
constexpr uint64_t kOneSecondNs = 1'000'000'000ull;
constexpr double kWaitUs = 100000.0;  // one wait budget of 1 us stalls

class SerialLatchTest : public BoundPortTest {
 protected:
  SERIAL_PORT_DEVICE* Device() { return Record(io_); }
  // Asks the platform about the event and does not rely on the record's RecoveryTimerArmed flag.
  // An event the platform cannot describe counts as not running.
  bool TimerRunning() {
    std::optional<host::EventInfo> info = platform().DescribeEvent(Device()->RecoveryTimer);
    return info && info->timer_armed;
  }

};

using SerialLatchTestForms = BothForms<SerialLatchTest>;
INSTANTIATE_BOTH_FORMS(SerialLatchTestForms);

// A transmitter that dies with a full FIFO still to send: the next write allows the
// time those bytes need on the line before its wait budget starts, and not more.
TEST_P(SerialLatchTestForms, AWriteAfterAFullBurstAllowsItsLineTimeThenOneBudget) {
  ASSERT_EQ(io_->SetAttributes(io_, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);  // FIFOs on
  const std::string burst(16, 'b');  // one burst that fills the FIFO
  ASSERT_EQ(Write(io_, burst).status, EFI_SUCCESS);
  Uart(0).SetTransmitterStuck(true);
  const double leaving_us = static_cast<double>(burst.size() * Uart(0).CharTimeNs()) / 1000.0;
  const uint64_t before = NowUs();
  Transfer out = Write(io_, "x");
  EXPECT_EQ(out.status, EFI_TIMEOUT);
  EXPECT_NEAR(static_cast<double>(NowUs() - before), kWaitUs + leaving_us, leaving_us / 2);
}

TEST_P(SerialLatchTestForms, ADeadTransmitterStopsThePortAfterTenTimeouts) {
  Uart(0).SetTransmitterStuck(true);
  for (int call = 0; call < 10; ++call) {
    SCOPED_TRACE(call);
    const uint64_t before = NowUs();
    Transfer out = Write(io_, "x");
    EXPECT_EQ(out.status, EFI_TIMEOUT) << "a write stopped by the transmitter reports the timeout";
    EXPECT_EQ(out.size, 0u);
    EXPECT_NEAR(static_cast<double>(NowUs() - before), kWaitUs, 1000.0);
  }
  // The tenth timeout sets the latch but does not start the timer; that is left to the first
  // refused call below.
  EXPECT_FALSE(TimerRunning());

  const uint64_t before = NowUs();
  Transfer refused = Write(io_, "x");
  EXPECT_EQ(refused.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(refused.size, 0u);
  EXPECT_EQ(NowUs(), before) << "the eleventh call fails at once";
  EXPECT_TRUE(TimerRunning());
  std::optional<host::EventInfo> timer = platform().DescribeEvent(Device()->RecoveryTimer);
  EXPECT_TRUE(timer->timer_periodic);
  EXPECT_EQ(timer->timer_period_ns, kOneSecondNs);
  EXPECT_EQ(timer->notify_tpl, TPL_NOTIFY);

  // With a byte waiting, a port that was not latched would return it, so the error can come only
  // from the latch.
  Line(0).Send("r");
  Transfer read = Read(io_, 1);
  EXPECT_EQ(read.status, EFI_DEVICE_ERROR) << "Read is latched as well";
  EXPECT_EQ(read.size, 0u);

  // Still dead at the first check: the latch holds.
  platform().AdvanceTime(kOneSecondNs);
  EXPECT_EQ(Write(io_, "x").status, EFI_DEVICE_ERROR);

  // Freeing the transmitter does not lift the latch by itself; the next tick has to see it, so
  // time must advance a full period.
  Uart(0).SetTransmitterStuck(false);
  platform().AdvanceTime(kOneSecondNs);
  EXPECT_FALSE(TimerRunning()) << "the timer cancels itself on recovery";
  EXPECT_FALSE(Device()->RecoveryTimerArmed);
  EXPECT_EQ(Write(io_, "ok").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "ok");
}

TEST_P(SerialLatchTestForms, AnyByteSentEndsTheRunOfTimeouts) {
  // One more timeout would make ten and latch the port, so the byte sent next must bring the count
  // back to 0.
  Device()->TxTimeouts = 9;  // as after nine transmit timeouts in a row
  EXPECT_EQ(Write(io_, "y").size, 1u);
  EXPECT_EQ(Device()->TxTimeouts, 0u);
  Uart(0).SetTransmitterStuck(true);
  EXPECT_EQ(Write(io_, "x").status, EFI_TIMEOUT);
  EXPECT_EQ(Device()->TxTimeouts, 1u) << "the count starts over";
  EXPECT_FALSE(TimerRunning());
}

TEST_P(SerialLatchTestForms, ClearToSendLostLatchesUntilTheTimerSeesItBack) {
  ASSERT_EQ(io_->SetControl(io_, EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE), EFI_SUCCESS);
  Line(0).SetCts(false);

  const uint64_t before = NowUs();
  Transfer out = Write(io_, "abc");
  EXPECT_EQ(out.status, EFI_DEVICE_ERROR);
  EXPECT_EQ(out.size, 0u);
  // Five rounds of 100000 us make 500000 us, with one percent of tolerance.
  EXPECT_NEAR(static_cast<double>(NowUs() - before), 5 * kWaitUs, 5000.0) << "five rounds of the wait";
  EXPECT_EQ(Device()->CtsWaitRounds, 5u);
  EXPECT_TRUE(Device()->CtsLost);
  EXPECT_EQ(Uart(0).Mcr() & host::uart::kMcrRts, host::uart::kMcrRts) << "RTS stays up";
  EXPECT_TRUE(Sent(0).empty());
  EXPECT_FALSE(TimerRunning()) << "the timer starts with the next refused call";

  EXPECT_EQ(Write(io_, "abc").status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Read(io_, 1).status, EFI_DEVICE_ERROR);
  EXPECT_TRUE(TimerRunning());

  platform().AdvanceTime(kOneSecondNs);
  EXPECT_TRUE(Device()->CtsLost) << "CTS is still off";
  Line(0).SetCts(true);
  platform().AdvanceTime(kOneSecondNs);
  EXPECT_FALSE(Device()->CtsLost);
  EXPECT_FALSE(TimerRunning());
  EXPECT_EQ(Write(io_, "abc").status, EFI_SUCCESS);
  EXPECT_EQ(Sent(0), "abc");
}

TEST_P(SerialLatchTestForms, ResetDoesNotLiftALatch) {
  // Sets both latches directly in the record, 10 being the count at which transmit timeouts stop
  // the port.
  Device()->TxTimeouts = 10;
  Device()->CtsLost = 1;
  ASSERT_EQ(io_->Reset(io_), EFI_SUCCESS);
  EXPECT_EQ(Device()->TxTimeouts, 10u);
  EXPECT_TRUE(Device()->CtsLost);
  EXPECT_EQ(Write(io_, "x").status, EFI_DEVICE_ERROR);
}

TEST_P(SerialLatchTestForms, TheTimerIsArmedOnceWhileLatched) {
  Device()->TxTimeouts = 10;  // as after ten transmit timeouts
  Uart(0).SetTransmitterStuck(true);
  EXPECT_EQ(Write(io_, "x").status, EFI_DEVICE_ERROR);
  const uint64_t deadline = platform().DescribeEvent(Device()->RecoveryTimer)->timer_deadline_ns;
  // Half a period keeps the timer from firing. If armed at time t, its deadline is t + 1 s; arming
  // it again here would move that to t + 1.5 s.
  platform().AdvanceTime(kOneSecondNs / 2);
  EXPECT_EQ(Write(io_, "x").status, EFI_DEVICE_ERROR);
  EXPECT_EQ(platform().DescribeEvent(Device()->RecoveryTimer)->timer_deadline_ns, deadline)
      << "a second refused call does not restart the timer";
}

}  // namespace
