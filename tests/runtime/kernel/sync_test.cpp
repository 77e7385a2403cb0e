// Critical sections, events, semaphores and waits, on the fake clock.
#include <atomic>
#include <vector>

#include "kernel_test.h"
#include "rex/atomic.h"
#include "rex/title_function.h"

namespace kernel_sync_test {

using rex::GuestPtr;
using rex::be;

// What the guest routines of these tests share with the test.
struct Shared {
  rex::kernel::CriticalSection section;
  be<uint32_t> event;     // handle waited on
  be<uint32_t> timeout;   // of that wait
  be<uint32_t> entered;   // set once the routine holds the section
  be<uint32_t> wakeups;   // waits that ended signalled
};
GUEST_SIZE(Shared, 44);

// Enters the section, notes it, leaves; returns the thread's id.
TITLE_FUNCTION(0x837E0000, uint32_t, ContendSection, (GuestPtr<Shared> shared));
uint32_t ContendSectionBody(GuestPtr<Shared> shared) {
  rex::kernel::RtlEnterCriticalSection(GuestPtr<rex::kernel::CriticalSection>(shared.address()));
  rex::kernel::test::Poke(shared->entered, 1u);
  rex::kernel::RtlLeaveCriticalSection(GuestPtr<rex::kernel::CriticalSection>(shared.address()));
  return rex::kernel::GetCurrentThreadId();
}
TITLE_ENTRY(ContendSection);

// Waits on the shared event with the shared time-out; returns the wait's result.
TITLE_FUNCTION(0x837E0004, uint32_t, WaitOnEvent, (GuestPtr<Shared> shared));
uint32_t WaitOnEventBody(GuestPtr<Shared> shared) {
  uint32_t result = rex::kernel::WaitForSingleObject(shared->event, shared->timeout);
  if (result == 0) rex::AtomicIncrementBE(shared->wakeups);
  return result;
}
TITLE_ENTRY(WaitOnEvent);

// Sleeps for the shared time-out; returns the ticks that passed.
TITLE_FUNCTION(0x837E0008, uint32_t, SleepAWhile, (GuestPtr<Shared> shared));
uint32_t SleepAWhileBody(GuestPtr<Shared> shared) {
  uint32_t start = rex::kernel::GetTickCount();
  rex::kernel::Sleep(shared->timeout);
  return rex::kernel::GetTickCount() - start;
}
TITLE_ENTRY(SleepAWhile);

}  // namespace kernel_sync_test

namespace rex::kernel {
namespace {

using namespace kernel_sync_test;
using test::Joined;
using test::PollUntil;

class SyncTest : public test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    Register(ContendSection);
    Register(WaitOnEvent);
    Register(SleepAWhile);
    shared_ = AllocRecord<Shared>();
  }
  GuestPtr<CriticalSection> section() const { return GuestPtr<CriticalSection>(shared_.address()); }
  uint32_t ExitCode(uint32_t thread) {
    ThreadInfo info;
    EXPECT_TRUE(QueryThread(thread, &info));
    return info.exit_code;
  }

  GuestPtr<Shared> shared_;
};

TEST_F(SyncTest, CriticalSectionIsRecursiveForItsOwnerAndBlocksOthers) {
  RtlInitializeCriticalSection(section());
  EXPECT_EQ(shared_->section.lock_count.get(), -1);
  RtlEnterCriticalSection(section());
  RtlEnterCriticalSection(section());
  EXPECT_EQ(shared_->section.owning_thread.get(), CurrentThreadId());
  EXPECT_EQ(shared_->section.recursion_count.get(), 2);

  uint32_t thread = CreateGuestThread(ContendSection.address(), shared_.address(), 0, 0);
  ASSERT_NE(thread, 0u);
  // The contender is queued behind the owner's two entries.
  ASSERT_TRUE(PollUntil([&] { return test::Peek(shared_->section.lock_count) == 2; }));
  EXPECT_EQ(test::Peek(shared_->entered), 0u);

  RtlLeaveCriticalSection(section());  // still held once
  EXPECT_EQ(shared_->section.owning_thread.get(), CurrentThreadId());
  EXPECT_EQ(test::Peek(shared_->entered), 0u);

  RtlLeaveCriticalSection(section());
  ASSERT_TRUE(Joined(thread));
  EXPECT_EQ(shared_->entered.get(), 1u);
  EXPECT_NE(ExitCode(thread), CurrentThreadId());
  EXPECT_EQ(shared_->section.owning_thread.get(), 0u);
  EXPECT_EQ(shared_->section.lock_count.get(), -1);
  EXPECT_EQ(RtlTryEnterCriticalSection(section()), 1u);
  RtlLeaveCriticalSection(section());
}

TEST_F(SyncTest, TryEnterFailsWhileAnotherThreadOwnsTheSection) {
  RtlInitializeCriticalSection(section());
  shared_->section.owning_thread = 0x1234;  // held by someone else
  shared_->section.recursion_count = 1;
  shared_->section.lock_count = 0;
  EXPECT_EQ(RtlTryEnterCriticalSection(section()), 0u);
  EXPECT_EQ(shared_->section.lock_count.get(), 0);
}

TEST_F(SyncTest, LeaveByANonOwnerIsRefusedAndLogged) {
  RtlInitializeCriticalSection(section());
  ExpectError("does not own it");
  RtlLeaveCriticalSection(section());
  EXPECT_EQ(shared_->section.lock_count.get(), -1);
  EXPECT_EQ(shared_->section.recursion_count.get(), 0);
}

TEST_F(SyncTest, AutoResetEventWakesExactlyOneWaiter) {
  uint32_t event = CreateEvent(0, 0, 0, nullptr);
  ASSERT_NE(event, 0u);
  shared_->event = event;
  shared_->timeout = 1'000'000;  // long, but timed, so the waiters show on the clock
  uint32_t a = CreateGuestThread(WaitOnEvent.address(), shared_.address(), 0, 0);
  uint32_t b = CreateGuestThread(WaitOnEvent.address(), shared_.address(), 0, 0);
  ASSERT_TRUE(fake_clock().WaitForBlocked(2));

  EXPECT_EQ(SetEventApi(event), 1u);
  ASSERT_TRUE(PollUntil([&] { return test::Peek(shared_->wakeups) == 1u; }));
  // The wake-up took the signal: the event is clear again and the other waiter still waits.
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
  EXPECT_TRUE(fake_clock().WaitForBlocked(1));
  EXPECT_EQ(test::Peek(shared_->wakeups), 1u);

  EXPECT_EQ(SetEventApi(event), 1u);
  ASSERT_TRUE(Joined(a));
  ASSERT_TRUE(Joined(b));
  EXPECT_EQ(shared_->wakeups.get(), 2u);
  EXPECT_EQ(ExitCode(a), 0u);
  EXPECT_EQ(ExitCode(b), 0u);
}

TEST_F(SyncTest, ManualResetEventStaysSignalledUntilReset) {
  uint32_t event = CreateEvent(0, 1, 1, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
  EXPECT_EQ(ResetEventApi(event), 1u);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
}

TEST_F(SyncTest, TimedWaitEndsWithTimeoutOnlyWhenTheClockPassesItsDeadline) {
  shared_->event = CreateEvent(0, 0, 0, nullptr);
  shared_->timeout = 100;
  uint32_t thread = CreateGuestThread(WaitOnEvent.address(), shared_.address(), 0, 0);
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  fake_clock().AdvanceMilliseconds(99);
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  ThreadInfo info;
  ASSERT_TRUE(QueryThread(thread, &info));
  EXPECT_FALSE(info.ended);
  fake_clock().AdvanceMilliseconds(1);
  ASSERT_TRUE(Joined(thread));
  EXPECT_EQ(ExitCode(thread), kWaitTimeout);
}

TEST_F(SyncTest, SleepReturnsWhenTheClockHasMovedOn) {
  shared_->timeout = 20;
  uint32_t thread = CreateGuestThread(SleepAWhile.address(), shared_.address(), 0, 0);
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  fake_clock().AdvanceMilliseconds(15);
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  fake_clock().AdvanceMilliseconds(15);
  ASSERT_TRUE(Joined(thread));
  EXPECT_EQ(ExitCode(thread), 30u);
}

TEST_F(SyncTest, WaitOnSeveralObjects) {
  struct Case {
    const char* what;
    std::vector<bool> signalled;  // before the wait; events 0 and 2 reset automatically, 1 manually
    bool wait_all;
    uint32_t result;
    std::vector<bool> after;
  };
  const Case cases[] = {
      {"any: the first signalled one", {false, true, true}, false, 1, {false, true, true}},
      {"any: an auto-reset one is taken", {false, false, true}, false, 2, {false, false, false}},
      {"any: none signalled", {false, false, false}, false, kWaitTimeout, {false, false, false}},
      {"all: one missing", {true, false, true}, true, kWaitTimeout, {true, false, true}},
      {"all: every one taken", {true, true, true}, true, 0, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuestPtr<be<uint32_t>> handles(Alloc(12));
    for (uint32_t i = 0; i < 3; ++i) handles[i] = CreateEvent(0, i == 1, c.signalled[i], nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, c.wait_all, 0), c.result);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(WaitForSingleObject(handles[i], 0) == kWaitObject0, c.after[i]) << "event " << i;
    }
  }
}

TEST_F(SyncTest, WaitOnSeveralObjectsWakesForTheOneSignalledLater) {
  GuestPtr<be<uint32_t>> handles(Alloc(8));
  handles[0] = CreateEvent(0, 0, 0, nullptr);
  handles[1] = CreateEvent(0, 0, 0, nullptr);
  auto result = std::make_shared<std::atomic<uint32_t>>(0xDEAD);
  std::thread signaller([&] {
    fake_clock().WaitForBlocked(1);
    SignalEvent(handles[1]);
  });
  bool finished = test::RunOnHostThread([handles, result] {
    *result = WaitForMultipleObjects(2, handles, 0, 1'000'000);
  });
  signaller.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(result->load(), 1u);
}

TEST_F(SyncTest, WaitsThatFail) {
  uint32_t event = CreateEvent(0, 0, 0, nullptr);
  GuestPtr<be<uint32_t>> handles(Alloc(8));
  handles[0] = event;
  handles[1] = 0x12345678;
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t wait_all;
    uint32_t error;
  } const cases[] = {
      {"a wrong handle", 2, 0, kErrorInvalidHandle},
      {"no objects", 0, 0, kErrorInvalidParameter},
      {"more than 64 objects", 65, 0, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastErrorCode(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, handles, c.wait_all, 0), kWaitFailed);
    EXPECT_EQ(GetLastError(), c.error);
  }
  handles[1] = event;  // one object twice in a wait for all
  EXPECT_EQ(WaitForMultipleObjects(2, handles, 1, 0), kWaitFailed);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);

  EXPECT_EQ(CloseHandle(event), 1u);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitFailed);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_EQ(CloseHandle(event), 0u);
  EXPECT_EQ(SetEventApi(event), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesToPassItsMaximum) {
  uint32_t semaphore = CreateSemaphore(0, 1, 2, nullptr);
  ASSERT_NE(semaphore, 0u);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), kWaitTimeout);
  GuestPtr<be<int32_t>> previous(Alloc(4));
  EXPECT_EQ(ReleaseSemaphore(semaphore, 3, previous), 0u);
  EXPECT_EQ(GetLastError(), kErrorTooManyPosts);
  EXPECT_EQ(ReleaseSemaphore(semaphore, 2, previous), 1u);
  EXPECT_EQ(previous->get(), 0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), kWaitTimeout);
  EXPECT_EQ(CreateSemaphore(0, 3, 2, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(SyncTest, ClockReadingsFollowTheFakeClock) {
  uint32_t ticks = GetTickCount();
  GuestPtr<be<uint64_t>> counter(Alloc(8));
  GuestPtr<be<uint64_t>> frequency(Alloc(8));
  EXPECT_EQ(QueryPerformanceCounter(counter), 1u);
  uint64_t before = counter->get();
  fake_clock().AdvanceMilliseconds(1500);
  EXPECT_EQ(GetTickCount() - ticks, 1500u);
  EXPECT_EQ(QueryPerformanceCounter(counter), 1u);
  EXPECT_EQ(QueryPerformanceFrequency(frequency), 1u);
  EXPECT_EQ(counter->get() - before, frequency->get() * 3 / 2);
  EXPECT_EQ(QueryPerformanceCounter(nullptr), 0u);
}

TEST_F(SyncTest, FakeClockWakesAHostSleeperOnlyOnceItsDeadlineHasPassed) {
  auto woke = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<FakeClock> clock = fake_clock_;
  std::thread advancer([clock, woke] {
    clock->WaitForBlocked(1);
    clock->AdvanceMilliseconds(9);
    clock->WaitForBlocked(1);
    if (!woke->load()) clock->AdvanceMilliseconds(1);
  });
  bool finished = test::RunOnHostThread([clock, woke] {
    clock->SleepFor(10'000'000);
    woke->store(true);
  });
  advancer.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(fake_clock().Nanoseconds(), 10'000'000u);
}

}  // namespace
}  // namespace rex::kernel
