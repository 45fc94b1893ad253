// Events, timers and TPLs on the virtual clock, driven through the boot-services
// table as the image drives them.
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/pacer.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// Runs events, timers and task levels on a clock that moves when a test stalls, advances it or
// waits, so times can be compared exactly. Create hands RecordRun a probe, and a run of the
// notification appends the probe's id, the level and the time to runs_; the tests compare that
// list with the expected order. Other callbacks signal, rearm or close events from inside a
// notification, and keep their own state in the context. A test that raises the level restores it,
// and one that registers a local pacer or wake source takes it out again before the object dies.
// Units differ by call: nanoseconds for the clock, microseconds for Stall and 100 ns units for
// SetTimer.
constexpr uint64_t kMs = 1'000'000;          // ns
// 10,000 units of 100 ns are 1,000,000 ns, the same span as kMs. Timer arguments use this constant
// and clock readings use kMs; mixing them would be wrong by a factor of 100.
constexpr UINT64 kTimerUnitsPerMs = 10'000;  // 100 ns units

// One notification run: which probe, at which TPL, at which virtual time.
struct NotifyRun {
  int id;
  EFI_TPL tpl;
  uint64_t ns;
  // Comparing whole vectors of runs needs equality on the element, and the defaulted form covers
  // all three fields.
  bool operator==(const NotifyRun&) const = default;
};

// The context passed with an event. The event keeps its raw pointer, so a probe must stay at one
// address for as long as the event can fire.
struct Probe {
  int id;
  std::vector<NotifyRun>* runs;
};

VOID EFIAPI RecordRun(EFI_EVENT, VOID* context) {
  auto* probe = static_cast<Probe*>(context);
  // A notification is a plain function without access to the fixture, so it asks for the current
  // platform. Level and time are read during the run, which records the conditions under which the
  // engine called it.
  host::Platform& p = host::Platform::Current();
  probe->runs->push_back({probe->id, p.CurrentTpl(), p.NowNs()});
}

class EventsTest : public PlatformTest {
 protected:
  // A null probe gives an event with no notification function. The check inside is EXPECT_EQ
  // because ASSERT_EQ returns without a value and cannot be used in a function that returns one.
  EFI_EVENT Create(UINT32 type, EFI_TPL tpl, Probe* probe) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs()->CreateEvent(type, tpl, probe ? RecordRun : nullptr, probe, &event),
              EFI_SUCCESS);
    return event;
  }
  Probe* NewProbe(int id) { return &probes_.emplace_back(Probe{id, &runs_}); }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const NotifyRun& r : runs_) ids.push_back(r.id);
    return ids;
  }

  std::vector<NotifyRun> runs_;
  // A deque, because NewProbe hands out addresses of its elements and adding more at the end must
  // not move the earlier ones.
  std::deque<Probe> probes_;
};

TEST_F(EventsTest, NotificationsQueuedWhileRaisedRunHighestTplFirstOnRestore) {
  EFI_EVENT callback1 = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(1));
  EFI_EVENT notify2 = Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe(2));
  EFI_EVENT callback3 = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(3));

  // At the high level nothing can run, so the three signals are merely queued and runs_ stays
  // empty until the restore.
  const EFI_TPL old = bs()->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(old, TPL_APPLICATION);
  bs()->SignalEvent(callback1);
  bs()->SignalEvent(notify2);
  bs()->SignalEvent(callback3);
  EXPECT_TRUE(runs_.empty());
  bs()->RestoreTPL(old);

  // Probe 2 was signalled second but runs first, because its level is higher. Probes 1 and 3 share
  // a level and keep the order in which they were signalled. The times are 0 since nothing moved
  // the clock.
  EXPECT_EQ(runs_, (std::vector<NotifyRun>{{2, TPL_NOTIFY, 0}, {1, TPL_CALLBACK, 0}, {3, TPL_CALLBACK, 0}}));
  EXPECT_EQ(platform().CurrentTpl(), TPL_APPLICATION);
}

TEST_F(EventsTest, SignalRunsTheNotificationAtOnceOnlyAboveTheCurrentTpl) {
  EFI_EVENT event = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(1));
  // The current level now equals the event's level. That is not low enough: the notification has
  // to wait until the level drops below its own.
  const EFI_TPL old = bs()->RaiseTPL(TPL_CALLBACK);
  bs()->SignalEvent(event);
  EXPECT_TRUE(runs_.empty());
  bs()->RestoreTPL(old);
  EXPECT_EQ(Ids(), std::vector<int>{1});

  bs()->SignalEvent(event);  // at TPL_APPLICATION: runs inside SignalEvent
  EXPECT_EQ(Ids(), (std::vector<int>{1, 1}));
}

TEST_F(EventsTest, DueTimersRunInDeadlineOrderAtTheirDeadlinesDuringStall) {
  EFI_EVENT late = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(3));
  EFI_EVENT early = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe(1));
  EFI_EVENT periodic = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(2));
  bs()->SetTimer(late, TimerRelative, 3 * kTimerUnitsPerMs);
  bs()->SetTimer(early, TimerRelative, 1 * kTimerUnitsPerMs);
  bs()->SetTimer(periodic, TimerPeriodic, 2 * kTimerUnitsPerMs);

  // 5000 microseconds are 5 ms. The periodic timer fires at 2 and 4 ms and would next fire at 6
  // ms, past the end of the stall. The timers were created in another order, so the result follows
  // the deadlines.
  bs()->Stall(5000);

  EXPECT_EQ(runs_, (std::vector<NotifyRun>{{1, TPL_NOTIFY, 1 * kMs},
                                     {2, TPL_CALLBACK, 2 * kMs},
                                     {3, TPL_CALLBACK, 3 * kMs},
                                     {2, TPL_CALLBACK, 4 * kMs}}));
  EXPECT_EQ(platform().NowNs(), 5 * kMs);
}

TEST_F(EventsTest, PeriodicTimerFiresOncePerPeriodUntilCancelled) {
  EFI_EVENT timer = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe(1));
  bs()->SetTimer(timer, TimerPeriodic, 50 * kTimerUnitsPerMs);
  platform().AdvanceTime(1000 * kMs);
  // 1000 ms divided by 50 ms gives 20 runs. The last deadline falls exactly on the end of the
  // advance and counts.
  EXPECT_EQ(runs_.size(), 20u);

  bs()->SetTimer(timer, TimerCancel, 0);
  platform().AdvanceTime(1000 * kMs);
  EXPECT_EQ(runs_.size(), 20u);
  EXPECT_FALSE(platform().DescribeEvent(timer)->timer_armed);
}

// A notification that arms its own timer again with no delay, as a poll that wants
// to run "as soon as possible" would.
VOID EFIAPI RearmAtOnce(EFI_EVENT event, VOID* context) {
  ++*static_cast<int*>(context);
  // The timer is armed again while its own notification is running. If a zero delay made it due at
  // the same moment, the engine would never get to move the clock on.
  host::Platform::Current().SetTimer(event, TimerRelative, 0);
}

TEST_F(EventsTest, ZeroDelayTimerFiresOnTheNextTickNotAtOnce) {
  int runs = 0;
  EFI_EVENT timer = nullptr;
  // The event is created directly because Create can pass no notification other than RecordRun.
  ASSERT_EQ(bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RearmAtOnce, &runs,
                              &timer),
            EFI_SUCCESS);
  bs()->SetTimer(timer, TimerRelative, 0);
  bs()->Stall(10'000);
  // With one run per tick, the runs multiplied by the tick length must give the whole stall of 10
  // ms. The check is written this way so that it does not fix the tick length itself.
  EXPECT_EQ(runs * host::EventEngine::kTimerTickNs, 10 * kMs);
}

TEST_F(EventsTest, TimerDueWhileTheTplIsAtItsLevelRunsOnRestore) {
  EFI_EVENT timer = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe(1));
  bs()->SetTimer(timer, TimerRelative, 1 * kTimerUnitsPerMs);
  const EFI_TPL old = bs()->RaiseTPL(TPL_NOTIFY);
  // The deadline at 1 ms passes in the middle of this stall, but the level blocks the
  // notification. It stays pending, and the restore runs it at 2 ms.
  bs()->Stall(2000);
  EXPECT_TRUE(runs_.empty());
  bs()->RestoreTPL(old);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].ns, 2 * kMs);  // run once the level dropped, not at its deadline
}

TEST_F(EventsTest, TimerWithoutNotifyIsSeenByCheckEventOnceItFired) {
  EFI_EVENT timer = Create(EVT_TIMER, 0, nullptr);
  bs()->SetTimer(timer, TimerRelative, 1000 * kTimerUnitsPerMs);
  // 999,999 microseconds is one short of the 1000 ms deadline, so the event is not ready yet; one
  // more microsecond makes it due.
  bs()->Stall(999'999);
  EXPECT_EQ(bs()->CheckEvent(timer), EFI_NOT_READY);
  bs()->Stall(1);
  EXPECT_EQ(bs()->CheckEvent(timer), EFI_SUCCESS);
  EXPECT_EQ(bs()->CheckEvent(timer), EFI_NOT_READY);  // the check consumed the signal
}

// A wait event whose notification signals it on its third run.
struct Countdown {
  int runs = 0;
  int signal_on = 3;
};

VOID EFIAPI CountdownNotify(EFI_EVENT event, VOID* context) {
  auto* c = static_cast<Countdown*>(context);
  // Equality, not a lower bound, so that later runs do not signal the event again.
  if (++c->runs == c->signal_on) host::Platform::Current().SignalEvent(event);
}

TEST_F(EventsTest, CheckEventRunsTheWaitNotificationWhileNotSignalled) {
  Countdown countdown;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, CountdownNotify, &countdown, &event),
            EFI_SUCCESS);
  // A check on an unsignalled wait event runs its notification and then looks again. Runs 1 and 2
  // leave it unsignalled; run 3 signals it within the check, so the third call succeeds and uses
  // the signal up.
  EXPECT_EQ(bs()->CheckEvent(event), EFI_NOT_READY);
  EXPECT_EQ(bs()->CheckEvent(event), EFI_NOT_READY);
  EXPECT_EQ(bs()->CheckEvent(event), EFI_SUCCESS);
  EXPECT_EQ(countdown.runs, 3);

  bs()->SignalEvent(event);  // already signalled: the next check runs no notification
  EXPECT_EQ(bs()->CheckEvent(event), EFI_SUCCESS);
  EXPECT_EQ(countdown.runs, 3);
}

TEST_F(EventsTest, NotifySignalEventsCannotBeCheckedOrWaitedOn) {
  EFI_EVENT plain = Create(0, 0, nullptr);
  EFI_EVENT signal = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(1));
  EXPECT_EQ(bs()->CheckEvent(signal), EFI_INVALID_PARAMETER);
  EFI_EVENT both[] = {plain, signal};
  // 99 is no valid index for these arrays, so a later match shows that the call wrote the value.
  UINTN index = 99;
  EXPECT_EQ(bs()->WaitForEvent(2, both, &index), EFI_INVALID_PARAMETER);
  // The event at index 0 is acceptable but not signalled, so the wait goes on to index 1, and the
  // index tells the caller which entry was refused.
  EXPECT_EQ(index, 1u);
}

TEST_F(EventsTest, WaitForEventLetsVirtualTimeRunToTheNextDeadline) {
  EFI_EVENT never = Create(0, 0, nullptr);
  EFI_EVENT timer = Create(EVT_TIMER, 0, nullptr);
  bs()->SetTimer(timer, TimerRelative, 1000 * kTimerUnitsPerMs);
  EFI_EVENT events[] = {never, timer};
  // The first event has no timer and is never signalled. The wait finds nothing ready, moves the
  // clock straight to the armed deadline at 1000 ms and returns the second entry.
  UINTN index = 99;
  EXPECT_EQ(bs()->WaitForEvent(2, events, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(platform().NowNs(), 1000 * kMs);
}

// A pacer that records what the engine tells it, and on its first idle call brings
// in an outside event by signalling the waited event.
class RecordingPacer : public host::Pacer {
 public:
  void TimePassed(uint64_t now_ns) override { passed.push_back(now_ns); }
  // The argument is the next time at which something is due, or empty if nothing is. Returning
  // true says that something happened outside, so the wait checks its events again; false lets the
  // clock move on.
  bool Idle(std::optional<uint64_t> next_ns) override {
    idles.push_back(next_ns);
    if (signal_on_idle != nullptr) {
      host::Platform::Current().SignalEvent(signal_on_idle);
      // Cleared after use so that a further idle call reports nothing new and does not signal
      // again.
      signal_on_idle = nullptr;
      return true;
    }
    return false;
  }
  std::vector<uint64_t> passed;
  std::vector<std::optional<uint64_t>> idles;
  EFI_EVENT signal_on_idle = nullptr;
};

TEST_F(EventsTest, PacerIsToldOfEveryClockMoveAndAskedBeforeAWaitLetsTimeRun) {
  RecordingPacer pacer;
  platform().SetPacer(&pacer);
  EFI_EVENT timer = Create(EVT_TIMER, 0, nullptr);
  bs()->SetTimer(timer, TimerRelative, 10 * kTimerUnitsPerMs);
  bs()->Stall(1000);
  // The stall reports one move, to 1 ms. The wait then offers the deadline at 10 ms, the pacer
  // declines, and the clock goes there.
  EXPECT_EQ(pacer.passed, (std::vector<uint64_t>{1 * kMs}));
  UINTN index = 99;
  EXPECT_EQ(bs()->WaitForEvent(1, &timer, &index), EFI_SUCCESS);
  EXPECT_EQ(pacer.idles, (std::vector<std::optional<uint64_t>>{10 * kMs}));
  EXPECT_EQ(pacer.passed.back(), 10 * kMs);

  // Something from outside during an idle wait ends it without time moving, even
  // with nothing armed that could.
  EFI_EVENT outside = Create(0, 0, nullptr);
  pacer.signal_on_idle = outside;
  EXPECT_EQ(bs()->WaitForEvent(1, &outside, &index), EFI_SUCCESS);
  // The one-shot timer has already fired, so there is no next deadline and the pacer is given an
  // empty value. The signal it sends ends the wait with the clock still at 10 ms.
  EXPECT_EQ(pacer.idles.back(), std::nullopt);
  EXPECT_EQ(platform().NowNs(), 10 * kMs);
  // The pacer is a local object, so the platform must let go of its pointer before the test
  // returns.
  platform().SetPacer(nullptr);
}

// A periodic poll that signals the waited event on its third tick, as a terminal's
// key-notification timer feeds a WaitForKey.
VOID EFIAPI SignalOnThirdTick(EFI_EVENT, VOID* context) {
  auto* target = static_cast<std::pair<EFI_EVENT, int>*>(context);
  if (++target->second == 3) host::Platform::Current().SignalEvent(target->first);
}

TEST_F(EventsTest, WaitForEventIsWokenByATimerNotificationThatSignalsIt) {
  // The pair holds the event to signal and the number of ticks so far, and the poll's notification
  // reaches both through its context.
  std::pair<EFI_EVENT, int> target{Create(0, 0, nullptr), 0};
  EFI_EVENT poll = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, SignalOnThirdTick, &target,
                              &poll),
            EFI_SUCCESS);
  bs()->SetTimer(poll, TimerPeriodic, 50 * kTimerUnitsPerMs);
  UINTN index = 99;
  EXPECT_EQ(bs()->WaitForEvent(1, &target.first, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  // The waited event has no timer of its own. The poll fires at 50, 100 and 150 ms, and its third
  // run signals the event, which ends the wait there.
  EXPECT_EQ(platform().NowNs(), 150 * kMs);
}

class ByteArrival : public host::WakeSource {
 public:
  explicit ByteArrival(uint64_t at) : at_(at) {}
  std::optional<uint64_t> NextWakeNs() const override {
    // Once the time has come the source names no further wake, so a wait is not sent to a moment
    // that is already past.
    if (host::Platform::Current().NowNs() >= at_) return std::nullopt;
    return at_;
  }
  uint64_t at_;
};

// A wait notification that reports the byte once it has arrived.
VOID EFIAPI SignalWhenArrived(EFI_EVENT event, VOID* context) {
  auto* arrival = static_cast<ByteArrival*>(context);
  // The comparison matches the one in NextWakeNs: at the very moment the source goes silent, the
  // notification reports the byte. A strict comparison here would leave the wait with nothing to
  // wake it.
  if (host::Platform::Current().NowNs() >= arrival->at_) host::Platform::Current().SignalEvent(event);
}

TEST_F(EventsTest, WaitForEventIsWokenAtTheTimeAWakeSourceNames) {
  ByteArrival arrival(7 * kMs);
  platform().AddWakeSource(&arrival);
  EFI_EVENT wait = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalWhenArrived, &arrival, &wait),
            EFI_SUCCESS);
  UINTN index = 99;
  // No timer is armed, so the wake source alone gives the wait a time to go to. The check at 0
  // signals nothing, the clock moves to 7 ms, and the next check signals the event.
  EXPECT_EQ(bs()->WaitForEvent(1, &wait, &index), EFI_SUCCESS);
  EXPECT_EQ(platform().NowNs(), 7 * kMs);
  platform().RemoveWakeSource(&arrival);
}

TEST_F(EventsTest, WaitThatCanNeverEndThrowsHang) {
  EFI_EVENT never = Create(0, 0, nullptr);
  UINTN index = 0;
  // Nothing is armed and no source names a time, so waiting on could change nothing. The engine
  // throws instead of looping for ever.
  EXPECT_THROW(bs()->WaitForEvent(1, &never, &index), host::Hang);

  // A timer that keeps firing without ever signalling the event: the wait limit ends it.
  EFI_EVENT busy = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(1));
  bs()->SetTimer(busy, TimerPeriodic, 100 * kTimerUnitsPerMs);
  // The busy timer always provides a next deadline, so the test for an empty schedule does not
  // apply. The limit of 1000 ms of virtual time stops the wait instead.
  platform().SetWaitLimit(1000 * kMs);
  EXPECT_THROW(bs()->WaitForEvent(1, &never, &index), host::Hang);
}

TEST_F(EventsTest, WaitForEventIsRefusedAboveTplApplication) {
  EFI_EVENT timer = Create(EVT_TIMER, 0, nullptr);
  bs()->SetTimer(timer, TimerRelative, 1);
  const EFI_TPL old = bs()->RaiseTPL(TPL_CALLBACK);
  UINTN index = 0;
  // The refusal depends on the level alone: the timer is armed and would have come due after 100
  // ns.
  EXPECT_EQ(bs()->WaitForEvent(1, &timer, &index), EFI_UNSUPPORTED);
  bs()->RestoreTPL(old);
}

TEST_F(EventsTest, ClosingAnEventDropsItsPendingNotification) {
  EFI_EVENT event = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(1));
  const EFI_TPL old = bs()->RaiseTPL(TPL_HIGH_LEVEL);
  bs()->SignalEvent(event);
  // The notification is already queued when the event is closed. The close must take it out of the
  // queue, or the restore would run it for an event that no longer exists.
  EXPECT_EQ(bs()->CloseEvent(event), EFI_SUCCESS);
  bs()->RestoreTPL(old);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(bs()->SignalEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->CloseEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform().LiveEventCount(), 0u);
}

VOID EFIAPI CloseSelf(EFI_EVENT event, VOID* context) {
  ++*static_cast<int*>(context);
  // The event is gone when this returns, so the engine must not rely on its record after calling a
  // notification.
  host::Platform::Current().CloseEvent(event);
}

TEST_F(EventsTest, ANotificationMayCloseItsOwnEvent) {
  int runs = 0;
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CloseSelf, &runs, &timer),
            EFI_SUCCESS);
  bs()->SetTimer(timer, TimerPeriodic, 1 * kTimerUnitsPerMs);
  // Left alone, a 1 ms period would give 10 runs in this stall. The first run closes the event,
  // which must also disarm the timer, so the count stays at 1.
  bs()->Stall(10'000);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(platform().LiveEventCount(), 0u);
}

// A closed event's record is freed; its handle is never handed out again, so a
// stale handle names nothing, whatever was created since.
TEST_F(EventsTest, AClosedEventsHandleNeverNamesALaterEvent) {
  EFI_EVENT closed = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(1));
  ASSERT_EQ(bs()->CloseEvent(closed), EFI_SUCCESS);
  std::vector<EFI_EVENT> later;
  // Eight events are created after the close, to give a reused handle a chance to show up.
  for (int i = 0; i < 8; ++i) later.push_back(Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe(2)));
  for (EFI_EVENT e : later) EXPECT_NE(e, closed);
  EXPECT_EQ(bs()->SignalEvent(closed), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->CloseEvent(closed), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(platform().DescribeEvent(closed).has_value());
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(platform().LiveEventCount(), later.size());
}

TEST_F(EventsTest, AWaitNotificationMayCloseItsOwnEventWhileChecked) {
  int runs = 0;
  EFI_EVENT wait = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, CloseSelf, &runs, &wait), EFI_SUCCESS);
  // The notification closes the event in the middle of the check. The check still returns an
  // ordinary not ready, and the next one finds that the handle is no longer valid.
  EXPECT_EQ(bs()->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(platform().LiveEventCount(), 0u);
  EXPECT_EQ(bs()->CheckEvent(wait), EFI_INVALID_PARAMETER);
}

TEST_F(EventsTest, ReadyToBootSignalsEveryEventOfTheGroupOnce) {
  // A group of its own for the third event. Its id is absent from both expected lists, which shows
  // that a group signal stays within its group.
  constexpr EFI_GUID kOtherGroup = {0x1234, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EFI_EVENT a = nullptr, b = nullptr, other = nullptr;
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordRun, NewProbe(1),
                                &gEfiEventGroupReadyToBootGuid, &a),
            EFI_SUCCESS);
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecordRun, NewProbe(2),
                                &gEfiEventGroupReadyToBootGuid, &b),
            EFI_SUCCESS);
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordRun, NewProbe(3),
                                &kOtherGroup, &other),
            EFI_SUCCESS);
  platform().SignalReadyToBoot();
  // Event b runs first because its level is higher, although a was created first.
  EXPECT_EQ(Ids(), (std::vector<int>{2, 1}));

  // The order is again 2, 1 although a is the event named in the call. The whole group is
  // therefore queued before the first notification runs.
  bs()->SignalEvent(a);  // signalling one member signals the whole group
  EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 2, 1}));
}

struct CreateCase {
  const char* name;
  UINT32 type;
  EFI_TPL tpl;
  // Whether to pass a notification function. Rows that test something else pass one, so that a
  // missing function cannot be the cause of the refusal.
  bool with_function;
};

class CreateEventRefusal : public EventsTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateEventRefusal, IsInvalidParameter) {
  const CreateCase& c = GetParam();
  EFI_EVENT event = nullptr;
  // The context is null, which does no harm as long as creation is refused, because RecordRun is
  // then never called with it.
  EXPECT_EQ(bs()->CreateEvent(c.type, c.tpl, c.with_function ? RecordRun : nullptr, nullptr, &event),
            EFI_INVALID_PARAMETER);
}

// A row breaks one rule at a time: a notify type without a function, both notify kinds together, a
// level that is not strictly between application and high level, or a type bit that has no
// meaning.
INSTANTIATE_TEST_SUITE_P(
    Events, CreateEventRefusal,
    ::testing::Values(CreateCase{.name = "SignalWithoutFunction", .type = EVT_NOTIFY_SIGNAL, .tpl = TPL_CALLBACK,
                                 .with_function = false},
                      CreateCase{.name = "WaitWithoutFunction", .type = EVT_NOTIFY_WAIT, .tpl = TPL_NOTIFY,
                                 .with_function = false},
                      CreateCase{.name = "BothNotifyKinds", .type = EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL,
                                 .tpl = TPL_CALLBACK, .with_function = true},
                      CreateCase{.name = "NotifyAtApplication", .type = EVT_NOTIFY_SIGNAL, .tpl = TPL_APPLICATION,
                                 .with_function = true},
                      CreateCase{.name = "NotifyAtHighLevel", .type = EVT_NOTIFY_SIGNAL, .tpl = TPL_HIGH_LEVEL,
                                 .with_function = true},
                      CreateCase{.name = "UnknownTypeBit", .type = 0x00000400, .tpl = TPL_CALLBACK,
                                 .with_function = true}), RowName());

TEST_F(EventsTest, SetTimerNeedsATimerEvent) {
  EFI_EVENT plain = Create(0, 0, nullptr);
  // An event without the timer type and a null handle are refused with the same status.
  EXPECT_EQ(bs()->SetTimer(plain, TimerRelative, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->SetTimer(nullptr, TimerRelative, 1), EFI_INVALID_PARAMETER);
}

TEST_F(EventsTest, RaisingBelowTheCurrentTplIsAMisuse) {
  const EFI_TPL old = bs()->RaiseTPL(TPL_NOTIFY);
  // RaiseTPL returns the previous level and has no status to report an error with, so the misuse
  // comes out as an exception. The restore after it uses the level saved before the failed call.
  EXPECT_THROW(bs()->RaiseTPL(TPL_CALLBACK), host::FirmwareMisuse);
  bs()->RestoreTPL(old);
}

}  // namespace
