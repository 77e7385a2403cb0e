// The exact sleep behind the frame limiter's timer: a fake clock only sleeps, the host's clock ends no
// earlier than the deadline and leaves the thread's timer slack as it found it.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <thread>

#include "rex/kernel/clock.h"
#include "rex/platform/waitable_timer.h"

namespace rex::kernel {
namespace {

TEST(ExactSleepTest, TheTimerOnAFakeClockSleepsUntilTheClockIsMoved) {
  FakeClock clock(1'000);
  platform::ClockTimer timer(clock);
  EXPECT_TRUE(timer.WaitUntil(1'000));  // already due: returns at once
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    timer.WaitUntil(11'000);
    woke = true;
  });
  ASSERT_TRUE(clock.WaitForBlocked(1));  // blocked in a sleep, not reading the clock in a loop
  EXPECT_FALSE(woke.load());
  clock.Advance(10'000);
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(ExactSleepTest, TheHostClockEndsAtTheDeadlineAndKeepsTheThreadsTimerSlack) {
  const long own_slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ASSERT_EQ(prctl(PR_SET_TIMERSLACK, 123'456UL, 0, 0, 0), 0);
  RealClock clock;
  for (uint64_t ahead : {uint64_t{0}, RealClock::kSpinLead / 2, 3 * RealClock::kSpinLead}) {
    const uint64_t deadline = clock.Nanoseconds() + ahead;
    clock.SleepUntilExact(deadline);
    EXPECT_GE(clock.Nanoseconds(), deadline) << ahead;
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 123'456) << ahead;
  }
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(own_slack), 0, 0, 0);
}

}  // namespace
}  // namespace rex::kernel
