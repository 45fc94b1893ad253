// Pacing of virtual time against a wall clock, on a clock the test moves: virtual
// time is held back only when it runs ahead, what happened by a virtual time is
// handed on once the wall clock is there, an idle wait sleeps until the next
// deadline or an input, and a long stop does not make the timers rush.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "tools/console/pacing.h"

namespace {

constexpr uint64_t kMs = 1'000'000;

class ConsolePacingTest : public ::testing::Test {
 protected:
  ConsolePacingTest()
      : pacing_(0, console::Pacing::WallClock{[this] { return wall_; },
                                              [this](uint64_t until) {
                                                sleeps_.push_back(until);
                                                wall_ = until;
                                              }}) {}

  uint64_t wall_ = 1000 * kMs;
  std::vector<uint64_t> sleeps_;
  console::Pacing pacing_;
};

TEST_F(ConsolePacingTest, VirtualTimeAheadOfTheWallClockWaits) {
  pacing_.TimePassed(1 * kMs);  // within the slack: no sleep
  EXPECT_TRUE(sleeps_.empty());
  pacing_.TimePassed(50 * kMs);
  ASSERT_EQ(sleeps_.size(), 1u);
  EXPECT_EQ(sleeps_[0], 1050 * kMs);
  wall_ += 10 * kMs;  // the wall clock ahead: nothing to wait for
  pacing_.TimePassed(55 * kMs);
  EXPECT_EQ(sleeps_.size(), 1u);
}

// What the devices did by a virtual time goes out when the wall clock gets there:
// the hook runs after the wait, at every move of virtual time.
TEST_F(ConsolePacingTest, TheTimePassedHookRunsOnceTheWallClockHasCaughtUp) {
  std::vector<uint64_t> runs;
  pacing_.OnTimePassed([&] { runs.push_back(wall_); });
  pacing_.TimePassed(1 * kMs);
  pacing_.TimePassed(50 * kMs);
  EXPECT_EQ(runs, (std::vector<uint64_t>{1000 * kMs, 1050 * kMs}));
}

TEST_F(ConsolePacingTest, LongStopPairsTheClocksAnew) {
  wall_ += 10'000 * kMs;  // the process was stopped for ten seconds
  pacing_.TimePassed(1 * kMs);
  EXPECT_EQ(pacing_.WallFor(1 * kMs), wall_);
  EXPECT_EQ(pacing_.WallFor(51 * kMs), wall_ + 50 * kMs);
}

TEST_F(ConsolePacingTest, IdleWakesForInputOrDeadline) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int woken = 0;
  pacing_.Watch(pipe_fds[0], [&] {
    char byte;
    ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);
    ++woken;
  });
  // A deadline already due on the wall clock: time may run on at once.
  EXPECT_FALSE(pacing_.Idle(0));
  // Input waiting: taken, and the wait looks again.
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  pacing_.TimePassed(7 * kMs);  // virtual time fell behind while waiting ...
  wall_ += 500 * kMs;
  EXPECT_TRUE(pacing_.Idle(std::nullopt));
  EXPECT_EQ(woken, 1);
  // ... and input pairs the clocks at its arrival, so a timeout runs from then.
  EXPECT_EQ(pacing_.WallFor(7 * kMs + 1000 * kMs), wall_ + 1000 * kMs);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// Output waiting for a far end that reads nothing yet (a pty nobody has opened),
// while nothing in the machine is due: room to write coming back is no input, and
// a wait with no deadline must go on sleeping rather than let virtual time run to
// a deadline there is none of.
TEST_F(ConsolePacingTest, RoomToWriteDoesNotEndAnIdleWithoutDeadline) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  int writable = 0;
  int woken = 0;
  pacing_.Watch(input[0], [&] {
    char byte;
    ASSERT_EQ(read(input[0], &byte, 1), 1);
    ++woken;
  });
  // The pipe's write end stands for the pty: always room, as once a client reads.
  // The backlog goes out in three pieces; with the last one a key is typed.
  pacing_.Watch(output[1], [] {}, [&] { return writable < 3; }, [&] {
    if (++writable == 3) ASSERT_EQ(write(input[1], "x", 1), 1);
  });
  EXPECT_TRUE(pacing_.Idle(std::nullopt));
  EXPECT_EQ(woken, 1);
  for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
}

}  // namespace
