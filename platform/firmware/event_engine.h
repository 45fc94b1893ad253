// Events, timers and task priority levels of the host platform, on the virtual
// clock. Notifications are queued per TPL and run, highest level first, whenever the
// current level drops below theirs; a timer falls due only when virtual time moves
// (Stall, AdvanceTime, or a WaitForEvent that lets time run), as the timer interrupt
// of real firmware fires only while time passes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/pacer.h"
#include "platform/virtual_clock.h"
#include "platform/wake_source.h"
#include "include/uefi/boot_services.h"

namespace host {

// What a test may ask about one event.
struct EventInfo {
  UINT32 type;
  EFI_TPL notify_tpl;
  bool signaled;
  bool notify_pending;
  bool timer_armed;
  bool timer_periodic;
  uint64_t timer_period_ns;
  uint64_t timer_deadline_ns;
};

class EventEngine {
 public:
  // One timer unit of SetTimer is 100 ns.
  static constexpr uint64_t kNsPerTimerUnit = 100;
  // The firmware's timer ticks every millisecond: a relative timer of 0 fires on the
  // next tick, and a periodic timer fires at most once per tick.
  static constexpr uint64_t kTimerTickNs = 1'000'000;
  // How much virtual time one WaitForEvent may let pass before it counts as hung.
  static constexpr uint64_t kDefaultWaitLimitNs = 600'000'000'000ULL;

  explicit EventEngine(VirtualClock& clock) : clock_(clock) {}
  EventEngine(const EventEngine&) = delete;
  EventEngine& operator=(const EventEngine&) = delete;

  EFI_STATUS Create(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, VOID* context,
                    const EFI_GUID* group, EFI_EVENT* event);
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS Check(EFI_EVENT event);
  EFI_STATUS Wait(UINTN count, EFI_EVENT* events, UINTN* index);
  EFI_STATUS Close(EFI_EVENT event);

  EFI_TPL Raise(EFI_TPL new_tpl);
  void Restore(EFI_TPL old_tpl);
  EFI_TPL CurrentTpl() const { return tpl_; }

  // Lets virtual time pass, running the timers that fall due on the way.
  void AdvanceTime(uint64_t ns);
  void SignalGroup(const EFI_GUID& group);

  // Open events only: a closed event's record is freed, and its handle, never handed
  // out again, names nothing.
  bool IsLive(EFI_EVENT event) const { return Find(event) != nullptr; }
  size_t LiveCount() const;
  size_t LiveCreatedSinceBaseline() const;
  void MarkBaseline() { baseline_serial_ = serial_; }
  std::vector<EFI_EVENT> LiveEvents() const;
  // The open events whose notification function lies in [begin, end): an image's own.
  std::vector<EFI_EVENT> EventsNotifyingWithin(uintptr_t begin, uintptr_t end) const;
  std::optional<EventInfo> Describe(EFI_EVENT event) const;

  void AddWakeSource(const WakeSource* source) { wake_sources_.push_back(source); }
  void RemoveWakeSource(const WakeSource* source);
  void SetWaitLimit(uint64_t ns) { wait_limit_ns_ = ns; }
  // The pacer told of every move of the clock and asked first while a wait idles;
  // null (the default) for none.
  void SetPacer(Pacer* pacer) { pacer_ = pacer; }

  // Called for each event as it is closed (the handle database drops the protocol
  // notifications registered for it).
  std::function<void(EFI_EVENT)> on_close;

 private:
  struct Event {
    UINT32 type = 0;
    EFI_TPL notify_tpl = 0;
    EFI_EVENT_NOTIFY notify = nullptr;
    VOID* context = nullptr;
    std::optional<EFI_GUID> group;
    uint64_t serial = 0;
    bool signaled = false;
    bool queued = false;
    bool armed = false;
    bool periodic = false;
    uint64_t period_ns = 0;
    uint64_t deadline_ns = 0;
    uint64_t arm_serial = 0;
  };

  Event* Find(EFI_EVENT event) const;
  static EFI_EVENT HandleOf(const Event& e);
  void MarkSignaled(Event& e);
  void SignalOne(Event& e);
  void SignalMembers(const EFI_GUID& group);
  void Queue(Event& e);
  void Unqueue(Event& e);
  void DispatchAbove(EFI_TPL level);
  void FireDueTimers(uint64_t until_ns);
  Event* EarliestDueTimer(uint64_t until_ns) const;
  uint64_t EarliestDeadlineNs() const;
  void TimersChanged() { earliest_deadline_known_ = false; }
  std::optional<uint64_t> NextWakeNs() const;
  void MoveClockTo(uint64_t time_ns);

  VirtualClock& clock_;
  // The open ones, by serial; a record stays where it is until its event is closed.
  std::unordered_map<uint64_t, Event> events_;
  std::vector<Event*> live_;  // the same, in creation order
  std::array<std::deque<Event*>, TPL_HIGH_LEVEL + 1> pending_;
  size_t pending_count_ = 0;  // notifications queued at all levels
  std::vector<const WakeSource*> wake_sources_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  uint64_t serial_ = 0;
  uint64_t baseline_serial_ = 0;
  uint64_t arm_serial_ = 0;
  uint64_t wait_limit_ns_ = kDefaultWaitLimitNs;
  Pacer* pacer_ = nullptr;
  // The earliest deadline of an armed timer, found again only after a timer changed:
  // firmware polls with Stall(1) thousands of times between two timer changes.
  mutable uint64_t earliest_deadline_ns_ = 0;
  mutable bool earliest_deadline_known_ = false;
};

}  // namespace host
