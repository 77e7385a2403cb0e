// Guest threads: creation suspended or running, placement, exit codes, stacks, escaping exceptions and
// the kernel's shutdown of threads that are still there.
#include <functional>
#include <stdexcept>

#include "kernel_test.h"
#include "rex/title_function.h"

namespace kernel_thread_test {

using rex::GuestPtr;
using rex::be;

struct Seen {
  be<uint32_t> ran;
  be<uint32_t> r1;
  be<uint32_t> thread_id;
  be<uint32_t> event;  // waited on without end by WaitForever
};

TITLE_FUNCTION(0x837E1000, uint32_t, NoteAndReturn, (GuestPtr<Seen> seen));
uint32_t NoteAndReturnBody(GuestPtr<Seen> seen) {
  rex::kernel::test::Poke(seen->ran, 1u);
  seen->r1 = static_cast<uint32_t>(rex::ActiveContext()->r[1]);
  seen->thread_id = rex::kernel::GetCurrentThreadId();
  return 0x1234;
}
TITLE_ENTRY(NoteAndReturn);

TITLE_FUNCTION(0x837E1004, uint32_t, Throw, (GuestPtr<Seen> seen));
uint32_t ThrowBody(GuestPtr<Seen>) { throw std::runtime_error("the routine gave up"); }
TITLE_ENTRY(Throw);

TITLE_FUNCTION(0x837E1008, uint32_t, WaitForever, (GuestPtr<Seen> seen));
uint32_t WaitForeverBody(GuestPtr<Seen> seen) {
  rex::kernel::WaitForSingleObject(seen->event, rex::kernel::kInfinite);
  rex::kernel::test::Poke(seen->ran, 1u);
  return 0;
}
TITLE_ENTRY(WaitForever);

// Sleeps on the runtime clock for an hour, as a frame limiter would for a frame.
TITLE_FUNCTION(0x837E1010, uint32_t, ClockSleep, (GuestPtr<Seen> seen));
uint32_t ClockSleepBody(GuestPtr<Seen> seen) {
  rex::kernel::CurrentClock().SleepFor(3'600'000'000'000ull);
  rex::kernel::test::Poke(seen->ran, 1u);
  return 0;
}
TITLE_ENTRY(ClockSleep);

// Suspends itself (its own handle is in seen->event), then notes that it ran on.
TITLE_FUNCTION(0x837E100C, uint32_t, SuspendSelf, (GuestPtr<Seen> seen));
uint32_t SuspendSelfBody(GuestPtr<Seen> seen) {
  rex::kernel::SuspendThread(seen->event);
  rex::kernel::test::Poke(seen->ran, 1u);
  return 0;
}
TITLE_ENTRY(SuspendSelf);

}  // namespace kernel_thread_test

namespace rex::kernel {
namespace {

using namespace kernel_thread_test;
using test::Joined;

class ThreadTest : public test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    Register(NoteAndReturn);
    Register(Throw);
    Register(WaitForever);
    Register(SuspendSelf);
    Register(ClockSleep);
    seen_ = AllocRecord<Seen>();
  }
  GuestPtr<Seen> seen_;
};

TEST_F(ThreadTest, SuspendedThreadRunsOnItsProcessorOnceResumed) {
  GuestPtr<be<uint32_t>> id(Alloc(4));
  uint32_t thread = CreateThread(0, 0x100000, NoteAndReturn.address(), seen_.address(), kCreateSuspended, id);
  ASSERT_NE(thread, 0u);
  EXPECT_NE(id->get(), 0u);
  EXPECT_EQ(SetThreadProcessor(thread, 5), 0u);  // the previous placement
  EXPECT_EQ(SetThreadPriority(thread, 2), 1u);

  ThreadInfo info;
  ASSERT_TRUE(QueryThread(thread, &info));
  EXPECT_EQ(info.processor, 5u);
  EXPECT_EQ(info.priority, 2);
  EXPECT_EQ(info.suspend_count, 1u);
  EXPECT_EQ(info.exit_code, kStillActive);
  EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitTimeout);
  GuestPtr<be<uint32_t>> code(Alloc(4));
  EXPECT_EQ(GetExitCodeThread(thread, code), 1u);
  EXPECT_EQ(code->get(), kStillActive);
  EXPECT_EQ(seen_->ran.get(), 0u);

  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_TRUE(Joined(thread));
  EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitObject0);  // an ended thread stays signalled
  EXPECT_EQ(GetExitCodeThread(thread, code), 1u);
  EXPECT_EQ(code->get(), 0x1234u);
  EXPECT_EQ(seen_->ran.get(), 1u);
  EXPECT_EQ(seen_->thread_id.get(), id->get());
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_EQ(CloseHandle(thread), 1u);
}

TEST_F(ThreadTest, EachThreadRunsOnAStackOfItsOwnWithAGuardPageBelow) {
  uint32_t a = CreateGuestThread(NoteAndReturn.address(), seen_.address(), 0x100000, kCreateSuspended);
  uint32_t b = CreateGuestThread(NoteAndReturn.address(), seen_.address(), 0x40000, kCreateSuspended);
  ThreadInfo ia, ib;
  ASSERT_TRUE(QueryThread(a, &ia));
  ASSERT_TRUE(QueryThread(b, &ib));
  // Placed from the top of the stack range down, deterministically.
  EXPECT_EQ(ia.stack_top, 0x80000000u);
  EXPECT_GE(ia.stack_top - ia.stack_base, 0x100000u);
  EXPECT_GE(ib.stack_top - ib.stack_base, 0x40000u);
  EXPECT_GE(ia.stack_base - GuestMemory::kPageSize, ib.stack_top);  // a's guard page lies between them
  EXPECT_GE(ib.stack_base - GuestMemory::kPageSize, 0x70000000u);
  EXPECT_NE(ia.id, ib.id);

  ResumeThread(b);
  ASSERT_TRUE(Joined(b));
  EXPECT_GT(seen_->r1.get(), ib.stack_base);
  EXPECT_LT(seen_->r1.get(), ib.stack_top);
  ResumeThread(a);
  ASSERT_TRUE(Joined(a));
}

TEST_F(ThreadTest, AnEscapingExceptionEndsOnlyItsThread) {
  ExpectError("ended by an exception: the routine gave up");
  uint32_t thread = CreateGuestThread(Throw.address(), seen_.address(), 0, 0);
  ASSERT_TRUE(Joined(thread));
  EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitObject0);
  ThreadInfo info;
  ASSERT_TRUE(QueryThread(thread, &info));
  EXPECT_NE(info.exit_code, kStillActive);
}

TEST_F(ThreadTest, ThreadCallsWithWrongArguments) {
  uint32_t thread = CreateGuestThread(NoteAndReturn.address(), seen_.address(), 0, kCreateSuspended);
  uint32_t event = CreateEvent(0, 0, 0, nullptr);
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t result;
    uint32_t error;
  };
  const Case cases[] = {
      {"resume a wrong handle", [&] { return ResumeThread(0x1234); }, 0xFFFFFFFF, kErrorInvalidHandle},
      {"resume an event", [&] { return ResumeThread(event); }, 0xFFFFFFFF, kErrorInvalidHandle},
      {"place on processor 6", [&] { return SetThreadProcessor(thread, 6); }, 0xFFFFFFFF, kErrorInvalidParameter},
      {"place a wrong handle", [&] { return SetThreadProcessor(0, 1); }, 0xFFFFFFFF, kErrorInvalidHandle},
      {"priority out of range", [&] { return SetThreadPriority(thread, 16); }, 0, kErrorInvalidParameter},
      {"exit code of a wrong handle",
       [&] { return GetExitCodeThread(event, GuestPtr<be<uint32_t>>(Alloc(4))); }, 0, kErrorInvalidHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastErrorCode(0);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(GetLastError(), c.error);
  }
  ThreadInfo info;
  ASSERT_TRUE(QueryThread(thread, &info));
  EXPECT_EQ(info.processor, 0u);
  EXPECT_EQ(info.priority, 0);
}

TEST_F(ThreadTest, ThreadThatSuspendsItselfWaitsForResume) {
  uint32_t thread = CreateGuestThread(SuspendSelf.address(), seen_.address(), 0, kCreateSuspended);
  seen_->event = thread;
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_TRUE(test::PollUntil([&] {
    ThreadInfo info;
    return QueryThread(thread, &info) && info.suspend_count == 1;
  }));
  EXPECT_EQ(seen_->ran.get(), 0u);
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_TRUE(Joined(thread));
  EXPECT_EQ(seen_->ran.get(), 1u);
}

TEST_F(ThreadTest, ClosingTheHandleLeavesTheThreadRunning) {
  seen_->event = CreateEvent(0, 1, 0, nullptr);
  uint32_t thread = CreateGuestThread(WaitForever.address(), seen_.address(), 0, 0);
  EXPECT_EQ(CloseHandle(thread), 1u);
  SignalEvent(seen_->event);
  EXPECT_TRUE(test::PollUntil([&] { return test::Peek(seen_->ran) == 1u; }));
}

TEST_F(ThreadTest, ShutdownEndsBlockedAndNeverResumedThreads) {
  seen_->event = CreateEvent(0, 1, 0, nullptr);
  uint32_t blocked = CreateGuestThread(WaitForever.address(), seen_.address(), 0, 0);
  uint32_t suspended = CreateGuestThread(NoteAndReturn.address(), seen_.address(), 0, kCreateSuspended);
  uint32_t sleeping = CreateGuestThread(ClockSleep.address(), seen_.address(), 0, 0);
  ASSERT_NE(blocked, 0u);
  ASSERT_NE(suspended, 0u);
  ASSERT_NE(sleeping, 0u);
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  EXPECT_TRUE(ShutdownKernel());
  EXPECT_EQ(seen_->ran.get(), 0u);  // no routine got past its start, its wait or its sleep
  EXPECT_EQ(HandleTable::Get().size(), 0u);
}

}  // namespace
}  // namespace rex::kernel
