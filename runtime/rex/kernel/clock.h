// The one clock of the runtime: steady nanoseconds, millisecond ticks, the performance counter, sleeps
// and timed waits. The kernel, the frame loop and the frame limiter all read it; tests install a fake one
// that moves only when told.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

class Clock {
 public:
  // Counts of the performance counter per second (one count is 100 ns).
  static constexpr uint64_t kPerformanceFrequency = 10'000'000;

  virtual ~Clock() = default;

  // Steady nanoseconds since an arbitrary start; never decreases.
  virtual uint64_t Nanoseconds() const = 0;
  // Returns once Nanoseconds() >= deadline.
  virtual void SleepUntil(uint64_t deadline) = 0;
  // Like SleepUntil, but returns as soon after the deadline as the clock can: the host's clock sleeps
  // until shortly before it and spins the rest on its own reading. Other clocks only sleep, and a
  // deadline already reached returns at once without spinning.
  virtual void SleepUntilExact(uint64_t deadline) { SleepUntil(deadline); }
  // One wait on cv under lock that ends no later than shortly after the clock reaches deadline, or when
  // cv is notified (or spuriously). Callers re-check their condition and the time in a loop.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline) = 0;

  // Called after the clock jumps forward (the fake clock), with none of the clock's locks held, so that
  // owners of condition variables can wake their timed waiters. Real clocks never call them.
  using AdvanceListener = std::function<void()>;
  virtual void AddAdvanceListener(AdvanceListener listener) { (void)listener; }
  // Wakes every sleeper so that guest threads can see the kernel's shutdown (the fake clock's sleeps
  // have no end of their own).
  virtual void Interrupt() {}

  // Wall time: seconds since 1970-01-01 00:00 UTC.
  virtual int64_t WallSeconds() const = 0;

  uint32_t TickCount() const { return static_cast<uint32_t>(Nanoseconds() / 1'000'000); }
  uint64_t PerformanceCounter() const { return Nanoseconds() / 100; }
  void SleepFor(uint64_t nanoseconds) { SleepUntil(Nanoseconds() + nanoseconds); }
};

// The host's steady clock.
class RealClock final : public Clock {
 public:
  uint64_t Nanoseconds() const override;
  void SleepUntil(uint64_t deadline) override;
  // Sleeps with the thread's timer slack at 1 ns until kSpinLead before the deadline, then spins.
  void SleepUntilExact(uint64_t deadline) override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline) override;
  // The host's system clock.
  int64_t WallSeconds() const override;

  // How long before a deadline SleepUntilExact stops sleeping: longer than a wake-up takes while the
  // thread has a core to itself.
  static constexpr uint64_t kSpinLead = 500'000;
};

// A clock for tests: stands still until Advance, which wakes the sleepers and timed waiters whose
// deadline has passed. Its wall time is a fixed date (SetWallSeconds) plus the whole seconds advanced
// since that was set.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t start_nanoseconds = 0) : now_(start_nanoseconds) {}

  uint64_t Nanoseconds() const override { return now_.load(); }
  // On a guest thread, the kernel's shutdown ends the sleep with GuestThreadTerminated.
  void SleepUntil(uint64_t deadline) override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline) override;
  void AddAdvanceListener(AdvanceListener listener) override;
  void Interrupt() override;

  int64_t WallSeconds() const override;
  // The wall time now; it moves on with Advance.
  void SetWallSeconds(int64_t seconds);

  // 2020-01-01 00:00 UTC, the wall time of a new fake clock.
  static constexpr int64_t kDefaultWallSeconds = 1'577'836'800;

  void Advance(uint64_t nanoseconds);
  void AdvanceMilliseconds(uint64_t ms) { Advance(ms * 1'000'000); }
  // Threads blocked now in a sleep or timed wait on this clock.
  size_t blocked() const;
  // Waits (in real time, at most guard) until at least count threads are blocked on this clock; false
  // when the guard ran out.
  bool WaitForBlocked(size_t count, std::chrono::milliseconds guard = std::chrono::seconds(10));

 private:
  void ChangeBlocked(int delta);

  std::atomic<uint64_t> now_;
  std::atomic<int64_t> wall_base_{kDefaultWallSeconds};  // wall seconds when now_ was wall_mark_
  std::atomic<uint64_t> wall_mark_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // time moved, or the blocked count changed
  size_t blocked_ = 0;
  std::vector<AdvanceListener> listeners_;
};

// The clock of the runtime (a real one until something else is installed).
Clock& CurrentClock();
// Installs a clock for the whole runtime. Install before guest threads run; the previous clock stays
// alive, so a late reader never sees a destroyed one.
void SetClock(std::shared_ptr<Clock> clock);

// Title entry points.
TITLE_FUNCTION(0x822CA100, uint32_t, GetTickCount, ());
// Write the 64-bit value big-endian to the address; return 1 (0 for a null address).
TITLE_FUNCTION_AUTO(uint32_t, QueryPerformanceCounter, (GuestPtr<be<uint64_t>> counter));
TITLE_FUNCTION_AUTO(uint32_t, QueryPerformanceFrequency, (GuestPtr<be<uint64_t>> frequency));

}  // namespace rex::kernel
