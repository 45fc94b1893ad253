#include "platform/firmware/event_engine.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/pe_runtime/image_calls.h"
#include "platform/firmware/platform_exceptions.h"
#include "platform/firmware/same_guid.h"
#include "platform/firmware/serial_tokens.h"

namespace host {

namespace {

// Type bits UEFI defines; the two signal-type values carry bits of their own
// besides the notify-signal bit.
constexpr UINT32 kKnownTypeBits = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL |
                                  EVT_SIGNAL_EXIT_BOOT_SERVICES | EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;

// Doubles as "no timer armed"; the saturating helpers stop here, so a huge delay cannot wrap round
// to an early deadline.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > kNever - b ? kNever : a + b; }

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
  return (b != 0 && a > kNever / b) ? kNever : a * b;
}

bool IsSignalType(UINT32 type) {
  return type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
}

// Both ends are excluded: a notification has to be able to interrupt application code, and
// TPL_HIGH_LEVEL masks the timer.
bool IsNotifyTpl(EFI_TPL tpl) { return tpl > TPL_APPLICATION && tpl < TPL_HIGH_LEVEL; }

// Puts the current TPL back when a notification function returns, or when it leaves
// by an exception (a reset), so the platform stays consistent for the test.
class TplScope {
 public:
  TplScope(EFI_TPL& tpl, EFI_TPL level) : tpl_(tpl), saved_(tpl) { tpl_ = level; }
  ~TplScope() { tpl_ = saved_; }
  TplScope(const TplScope&) = delete;
  TplScope& operator=(const TplScope&) = delete;

 private:
  EFI_TPL& tpl_;
  EFI_TPL saved_;
};

}  // namespace

// Serials are not reused, so a token kept after Close finds nothing instead of a newer event.
EventEngine::Event* EventEngine::Find(EFI_EVENT event) const {
  auto it = events_.find(EventTokens::SerialOf(event));
  return it == events_.end() ? nullptr : const_cast<Event*>(&it->second);
}

EFI_EVENT EventEngine::HandleOf(const Event& e) { return EventTokens::TokenOf(e.serial); }

EFI_STATUS EventEngine::Create(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                               VOID* context, const EFI_GUID* group, EFI_EVENT* event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  if ((type & ~kKnownTypeBits) != 0) return EFI_INVALID_PARAMETER;
  if ((type & EVT_NOTIFY_WAIT) && (type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  if (IsSignalType(type) && group != nullptr) return EFI_INVALID_PARAMETER;
  if (type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) {
    if (notify == nullptr || !IsNotifyTpl(notify_tpl)) return EFI_INVALID_PARAMETER;
  }

  const uint64_t serial = ++serial_;
  // live_ and pending_ keep this address, so events_ has to be a container whose elements stay put
  // when others come and go.
  Event* e = &events_.try_emplace(serial).first->second;
  e->type = type;
  e->notify_tpl = notify_tpl;
  e->notify = notify;
  e->context = context;
  e->serial = serial;
  if (group != nullptr) {
    e->group = *group;
  } else if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
    // Joins the event to the group, so that signalling the group reaches it like any other member.
    e->group = gEfiEventGroupExitBootServicesGuid;
  }
  live_.push_back(e);
  *event = HandleOf(*e);
  return EFI_SUCCESS;
}

EFI_STATUS EventEngine::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time) {
  Event* e = Find(event);
  if (e == nullptr || (e->type & EVT_TIMER) == 0) return EFI_INVALID_PARAMETER;
  switch (type) {
    // Stops further expiries only; a signal or queued notification from an earlier one remains.
    case TimerCancel:
      e->armed = false;
      TimersChanged();
      return EFI_SUCCESS;
    case TimerPeriodic:
    case TimerRelative: {
      uint64_t ns = SaturatingMul(trigger_time, kNsPerTimerUnit);
      // A delay of zero becomes one tick, and a period is at least one tick. A short relative
      // delay keeps its length.
      if (ns == 0 || (type == TimerPeriodic && ns < kTimerTickNs)) ns = kTimerTickNs;
      e->armed = true;
      e->periodic = type == TimerPeriodic;
      e->period_ns = ns;
      e->deadline_ns = SaturatingAdd(clock_.NowNs(), ns);
      // Orders timers with equal deadlines: the one armed first fires first.
      e->arm_serial = ++arm_serial_;
      TimersChanged();
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

// An event already signalled is not queued again, so repeated signals before its notification runs
// merge into one call.
void EventEngine::MarkSignaled(Event& e) {
  if (e.signaled) return;
  e.signaled = true;
  if (e.type & EVT_NOTIFY_SIGNAL) Queue(e);
}

// Signalling one member of an event group signals every member.
void EventEngine::SignalOne(Event& e) {
  if (e.signaled) return;
  if (!e.group) {
    MarkSignaled(e);
    return;
  }
  SignalMembers(*e.group);
}

// Marks and queues without calling a notification, so live_ cannot change during the loop.
void EventEngine::SignalMembers(const EFI_GUID& group) {
  for (Event* member : live_) {
    if (member->group && SameGuid(*member->group, group)) MarkSignaled(*member);
  }
}

EFI_STATUS EventEngine::Signal(EFI_EVENT event) {
  Event* e = Find(event);
  if (e == nullptr) return EFI_INVALID_PARAMETER;
  SignalOne(*e);
  DispatchAbove(tpl_);
  return EFI_SUCCESS;
}

void EventEngine::SignalGroup(const EFI_GUID& group) {
  SignalMembers(group);
  DispatchAbove(tpl_);
}

EFI_STATUS EventEngine::Check(EFI_EVENT event) {
  Event* e = Find(event);
  if (e == nullptr || (e->type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  // A wait-type notification gets the chance to signal the event. If the current TPL is not below
  // its notify TPL, it stays queued and the answer is EFI_NOT_READY.
  if (!e->signaled && (e->type & EVT_NOTIFY_WAIT)) {
    Queue(*e);
    DispatchAbove(tpl_);
    // The notification may have closed the event.
    e = Find(event);
    if (e == nullptr) return EFI_NOT_READY;
  }
  if (e->signaled) {
    // A successful check consumes the signal, so a second one needs a new signal.
    e->signaled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS EventEngine::Wait(UINTN count, EFI_EVENT* events, UINTN* index) {
  if (count == 0 || events == nullptr || index == nullptr) return EFI_INVALID_PARAMETER;
  if (tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  const uint64_t start = clock_.NowNs();
  for (;;) {
    for (UINTN i = 0; i < count; ++i) {
      const EFI_STATUS status = Check(events[i]);
      // An invalid event ends the wait too, with its index reported. Among several signalled
      // events the lowest index wins, and the others stay signalled.
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    const std::optional<uint64_t> next = NextWakeNs();
    // When the pacer reports true, the events are checked again before virtual time is moved.
    if (pacer_ != nullptr && pacer_->Idle(next)) continue;
    if (!next) {
      throw Hang("WaitForEvent on " + std::to_string(count) +
                 " event(s) can never return: no timer is armed and nothing else is due");
    }
    const uint64_t now = clock_.NowNs();
    // Time always moves on, so a source that claims to be due now cannot stall the wait.
    const uint64_t target = std::max(*next, now + 1);
    // The limit covers the whole wait, not one step: with a limit of 1000 ms, a start at 200 ms
    // and a next wake at 1300 ms, the wait throws.
    if (target - start > wait_limit_ns_) {
      throw Hang("WaitForEvent waited " + std::to_string((target - start) / 1'000'000) +
                 " ms of virtual time without any of its events being signalled");
    }
    AdvanceTime(target - now);
  }
}

EFI_STATUS EventEngine::Close(EFI_EVENT event) {
  Event* e = Find(event);
  if (e == nullptr) return EFI_INVALID_PARAMETER;
  // Both lists must drop the pointer before events_ destroys the event.
  Unqueue(*e);
  std::erase(live_, e);
  if (e->armed) TimersChanged();
  events_.erase(e->serial);
  // Called last, when the token no longer finds the event.
  if (on_close) on_close(event);
  return EFI_SUCCESS;
}

EFI_TPL EventEngine::Raise(EFI_TPL new_tpl) {
  if (new_tpl < tpl_ || new_tpl > TPL_HIGH_LEVEL) {
    throw FirmwareMisuse("RaiseTPL(" + std::to_string(new_tpl) + ") from TPL " +
                         std::to_string(tpl_));
  }
  const EFI_TPL old = tpl_;
  tpl_ = new_tpl;
  return old;
}

void EventEngine::Restore(EFI_TPL old_tpl) {
  if (old_tpl > tpl_) {
    throw FirmwareMisuse("RestoreTPL(" + std::to_string(old_tpl) + ") from TPL " +
                         std::to_string(tpl_));
  }
  // Timers do not fire at TPL_HIGH_LEVEL, so those that came due meanwhile are caught up here,
  // once the level is lowered.
  const bool timer_interrupt_unmasked = tpl_ >= TPL_HIGH_LEVEL && old_tpl < TPL_HIGH_LEVEL;
  tpl_ = old_tpl;
  if (timer_interrupt_unmasked) FireDueTimers(clock_.NowNs());
  DispatchAbove(old_tpl);
}

void EventEngine::Queue(Event& e) {
  if (e.queued) return;
  // Within one TPL, notifications run in the order they were queued.
  pending_[e.notify_tpl].push_back(&e);
  ++pending_count_;
  e.queued = true;
}

void EventEngine::Unqueue(Event& e) {
  if (!e.queued) return;
  // erase returns how many entries went, which keeps the count equal to the queue contents.
  pending_count_ -= std::erase(pending_[e.notify_tpl], &e);
  e.queued = false;
}

// The highest level is searched afresh on each pass, because the last notification may have queued
// or closed others. With level 4 and entries at 8 and 16, the one at 16 runs first.
void EventEngine::DispatchAbove(EFI_TPL level) {
  for (;;) {
    if (pending_count_ == 0) return;  // the common case: every RestoreTPL comes here
    EFI_TPL top = TPL_HIGH_LEVEL;
    while (top > level && pending_[top].empty()) --top;
    if (top <= level) return;
    Event* e = pending_[top].front();
    pending_[top].pop_front();
    --pending_count_;
    // Both flags are cleared before the call, so the notification can signal its own event again.
    e->queued = false;
    if (e->type & EVT_NOTIFY_SIGNAL) e->signaled = false;
    TplScope scope(tpl_, top);
    // The event is not touched after this call, since the notification may have closed it.
    CallImage(e->notify, HandleOf(*e), e->context);
  }
}

EventEngine::Event* EventEngine::EarliestDueTimer(uint64_t until_ns) const {
  Event* best = nullptr;
  for (Event* e : live_) {
    if (!e->armed || e->deadline_ns > until_ns) continue;
    if (best == nullptr || e->deadline_ns < best->deadline_ns ||
        (e->deadline_ns == best->deadline_ns && e->arm_serial < best->arm_serial)) {
      best = e;
    }
  }
  return best;
}

// The scan result is cached. After a change to an armed flag or deadline, TimersChanged() has to
// be called, or a stale deadline may be used.
uint64_t EventEngine::EarliestDeadlineNs() const {
  if (!earliest_deadline_known_) {
    earliest_deadline_ns_ = kNever;
    for (const Event* e : live_) {
      if (e->armed) earliest_deadline_ns_ = std::min(earliest_deadline_ns_, e->deadline_ns);
    }
    earliest_deadline_known_ = true;
  }
  return earliest_deadline_ns_;
}

// Timers fire in deadline order, each with the clock at its own deadline. Advancing 25 ms over a
// fresh 10 ms period fires at 10 and 20 ms; AdvanceTime then covers the last 5.
void EventEngine::FireDueTimers(uint64_t until_ns) {
  while (tpl_ < TPL_HIGH_LEVEL) {
    if (EarliestDeadlineNs() > until_ns) return;
    Event* e = EarliestDueTimer(until_ns);
    if (e == nullptr) return;
    if (e->deadline_ns > clock_.NowNs()) MoveClockTo(e->deadline_ns);
    if (e->periodic) {
      // Counted from the old deadline, not from now, so a late firing does not shift the period.
      // It is done before dispatch, so a notification that sets or cancels the timer has the last
      // word.
      e->deadline_ns = SaturatingAdd(e->deadline_ns, e->period_ns);
    } else {
      e->armed = false;
    }
    TimersChanged();
    SignalOne(*e);
    DispatchAbove(tpl_);
  }
}

void EventEngine::AdvanceTime(uint64_t ns) {
  const uint64_t target = SaturatingAdd(clock_.NowNs(), ns);
  FireDueTimers(target);
  // A notification may itself have moved the clock past the target, and it must not go back.
  if (clock_.NowNs() < target) MoveClockTo(target);
}

// time_ns must not lie before the current time, or the unsigned difference wraps.
void EventEngine::MoveClockTo(uint64_t time_ns) {
  clock_.AdvanceNs(time_ns - clock_.NowNs());
  if (pacer_ != nullptr) pacer_->TimePassed(time_ns);
}

// The earlier of the next timer deadline and what the wake sources report; empty when neither has
// anything due.
std::optional<uint64_t> EventEngine::NextWakeNs() const {
  std::optional<uint64_t> next;
  auto consider = [&next](uint64_t t) {
    if (!next || t < *next) next = t;
  };
  if (const uint64_t timer = EarliestDeadlineNs(); timer != kNever) consider(timer);
  for (const WakeSource* source : wake_sources_) {
    if (auto t = source->NextWakeNs()) consider(*t);
  }
  return next;
}

void EventEngine::RemoveWakeSource(const WakeSource* source) {
  std::erase(wake_sources_, source);
}

size_t EventEngine::LiveCount() const { return live_.size(); }

// Serials grow with each creation, so a plain comparison tells newer events from those at or below
// the baseline.
size_t EventEngine::LiveCreatedSinceBaseline() const {
  return static_cast<size_t>(std::count_if(
      live_.begin(), live_.end(), [this](const Event* e) { return e->serial > baseline_serial_; }));
}

std::vector<EFI_EVENT> EventEngine::LiveEvents() const {
  std::vector<EFI_EVENT> out;
  out.reserve(live_.size());
  for (const Event* e : live_) out.push_back(HandleOf(*e));
  return out;
}

// The range is half-open: end itself is outside. An event without a notification counts as address
// 0.
std::vector<EFI_EVENT> EventEngine::EventsNotifyingWithin(uintptr_t begin, uintptr_t end) const {
  std::vector<EFI_EVENT> out;
  for (Event* e : live_) {
    const auto notify = reinterpret_cast<uintptr_t>(e->notify);
    if (notify >= begin && notify < end) out.push_back(HandleOf(*e));
  }
  return out;
}

std::optional<EventInfo> EventEngine::Describe(EFI_EVENT event) const {
  const Event* e = Find(event);
  if (e == nullptr) return std::nullopt;
  return EventInfo{e->type,     e->notify_tpl, e->signaled, e->queued,     e->armed,
                   e->periodic, e->period_ns,  e->deadline_ns};
}

}  // namespace host
