#include "rex/kernel/clock.h"

#include <sys/prctl.h>

#include <thread>

#include "rex/kernel/object.h"

namespace rex::kernel {

uint64_t RealClock::Nanoseconds() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

int64_t RealClock::WallSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void RealClock::SleepUntil(uint64_t deadline) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
}

namespace {

// Lowers the calling thread's timer slack to 1 ns while it lives, so that a sleep ends when asked rather
// than up to the default 50 us later; the thread's own slack comes back afterwards.
class FineTimerSlack {
 public:
  FineTimerSlack() : previous_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (previous_ > 1) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  }
  ~FineTimerSlack() {
    if (previous_ > 1) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
  }
  FineTimerSlack(const FineTimerSlack&) = delete;
  FineTimerSlack& operator=(const FineTimerSlack&) = delete;

 private:
  long previous_;
};

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void RealClock::SleepUntilExact(uint64_t deadline) {
  uint64_t now = Nanoseconds();
  if (now >= deadline) return;
  if (deadline - now > kSpinLead) {
    FineTimerSlack slack;
    SleepUntil(deadline - kSpinLead);
  }
  while (Nanoseconds() < deadline) SpinPause();
}

void RealClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline) {
  cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
}

int64_t FakeClock::WallSeconds() const {
  std::lock_guard guard(mutex_);
  return wall_base_.load() + static_cast<int64_t>((now_.load() - wall_mark_.load()) / 1'000'000'000);
}

void FakeClock::SetWallSeconds(int64_t seconds) {
  std::lock_guard guard(mutex_);
  wall_base_.store(seconds);
  wall_mark_.store(now_.load());
}

void FakeClock::ChangeBlocked(int delta) {
  std::lock_guard guard(mutex_);
  blocked_ = static_cast<size_t>(static_cast<long>(blocked_) + delta);
  changed_.notify_all();
}

void FakeClock::SleepUntil(uint64_t deadline) {
  std::unique_lock lock(mutex_);
  if (now_.load() >= deadline) return;
  const bool guest = detail::OnGuestThread();
  auto ending = [guest] { return guest && detail::Terminating(); };
  ++blocked_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_.load() >= deadline || ending(); });
  --blocked_;
  changed_.notify_all();
  if (now_.load() < deadline) throw GuestThreadTerminated{};
}

void FakeClock::Interrupt() {
  std::lock_guard guard(mutex_);
  changed_.notify_all();
}

void FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline) {
  if (now_.load() >= deadline) return;
  // The caller holds lock; an Advance that happens from here on reaches cv through the listener, which
  // takes the same lock, so it cannot slip in before the wait begins.
  ChangeBlocked(1);
  cv.wait(lock);
  ChangeBlocked(-1);
}

void FakeClock::AddAdvanceListener(AdvanceListener listener) {
  std::lock_guard guard(mutex_);
  listeners_.push_back(std::move(listener));
}

void FakeClock::Advance(uint64_t nanoseconds) {
  std::vector<AdvanceListener> listeners;
  {
    std::lock_guard guard(mutex_);
    now_.fetch_add(nanoseconds);
    listeners = listeners_;
    changed_.notify_all();
  }
  for (const AdvanceListener& listener : listeners) listener();
}

size_t FakeClock::blocked() const {
  std::lock_guard guard(mutex_);
  return blocked_;
}

bool FakeClock::WaitForBlocked(size_t count, std::chrono::milliseconds guard) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, guard, [&] { return blocked_ >= count; });
}

namespace {

struct ClockSlot {
  std::mutex mutex;
  std::atomic<Clock*> current{nullptr};
  std::vector<std::shared_ptr<Clock>> kept;  // every clock ever installed stays alive
};

ClockSlot& Slot() {
  static ClockSlot* slot = [] {
    auto* s = new ClockSlot();
    auto real = std::make_shared<RealClock>();
    s->current = real.get();
    s->kept.push_back(std::move(real));
    return s;
  }();
  return *slot;
}

}  // namespace

Clock& CurrentClock() { return *Slot().current.load(std::memory_order_acquire); }

void SetClock(std::shared_ptr<Clock> clock) {
  // Timed kernel waits sleep on the dispatcher's condition variable: a jump of this clock must wake them.
  clock->AddAdvanceListener([] { detail::WakeAllWaiters(); });
  ClockSlot& slot = Slot();
  std::lock_guard guard(slot.mutex);
  slot.current.store(clock.get(), std::memory_order_release);
  // Fake clocks of finished tests need not pile up; the real one and the current one are kept.
  if (slot.kept.size() > 8) slot.kept.erase(slot.kept.begin() + 1, slot.kept.end() - 4);
  slot.kept.push_back(std::move(clock));
}

uint32_t GetTickCountBody() { return CurrentClock().TickCount(); }
TITLE_ENTRY(GetTickCount);

uint32_t QueryPerformanceCounterBody(GuestPtr<be<uint64_t>> counter) {
  if (!counter) return 0;
  counter->set(CurrentClock().PerformanceCounter());
  return 1;
}
TITLE_ENTRY(QueryPerformanceCounter);

uint32_t QueryPerformanceFrequencyBody(GuestPtr<be<uint64_t>> frequency) {
  if (!frequency) return 0;
  frequency->set(Clock::kPerformanceFrequency);
  return 1;
}
TITLE_ENTRY(QueryPerformanceFrequency);

}  // namespace rex::kernel
