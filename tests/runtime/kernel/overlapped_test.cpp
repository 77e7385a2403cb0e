// Asynchronous requests over the 28-byte overlapped record.
#include <atomic>
#include <functional>

#include "kernel_test.h"

namespace rex::kernel {
namespace {

using test::PollUntil;

class OverlappedTest : public test::KernelTest {
 protected:
  // The request's work waits for the test to let it finish.
  std::function<RequestResult()> GatedWork(RequestResult result) {
    return [this, result] {
      PollUntil([this] { return release_.load(); });
      return result;
    };
  }
  void TearDown() override {
    release_ = true;  // never leave the worker stuck, whatever failed
    KernelTest::TearDown();
  }
  std::atomic<bool> release_{false};
};

TEST_F(OverlappedTest, PendingRequestCompletesWithItsStatusAndSignalsItsEvent) {
  auto overlapped = AllocRecord<XOverlapped>();
  uint32_t event = CreateEvent(0, 1, 0, nullptr);
  overlapped->event = event;
  GuestPtr<be<uint32_t>> result(Alloc(4));

  EXPECT_EQ(StartAsyncRequest(overlapped, GatedWork({0, 42, 0})), kErrorIoPending);
  EXPECT_EQ(overlapped->status.get(), kErrorIoPending);
  EXPECT_EQ(XGetOverlappedResult(overlapped, result, 0), kErrorIoIncomplete);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);

  release_ = true;
  EXPECT_EQ(XGetOverlappedResult(overlapped, result, 1), 0u);
  EXPECT_EQ(result->get(), 42u);
  EXPECT_EQ(overlapped->status.get(), 0u);
  EXPECT_EQ(overlapped->length.get(), 42u);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
}

TEST_F(OverlappedTest, FailedRequestReportsItsStatusAndExtendedError) {
  auto overlapped = AllocRecord<XOverlapped>();
  release_ = true;
  EXPECT_EQ(StartAsyncRequest(overlapped, GatedWork({1627, 0, 0x80070652})), kErrorIoPending);
  ASSERT_TRUE(PollUntil([&] { return test::Peek(overlapped->status) != kErrorIoPending; }));
  EXPECT_EQ(XGetOverlappedResult(overlapped, nullptr, 0), 1627u);
  EXPECT_EQ(XGetOverlappedExtendedError(overlapped), 0x80070652u);
}

TEST_F(OverlappedTest, ZeroedRecordCountsAsACompletedRequest) {
  auto overlapped = AllocRecord<XOverlapped>();
  GuestPtr<be<uint32_t>> result(Alloc(4));
  result->set(99);
  EXPECT_EQ(XGetOverlappedResult(overlapped, result, 1), 0u);
  EXPECT_EQ(result->get(), 0u);
}

TEST_F(OverlappedTest, ServiceCompletesARecordItBeganItself) {
  auto overlapped = AllocRecord<XOverlapped>();
  overlapped->event = CreateEvent(0, 0, 0, nullptr);
  EXPECT_EQ(BeginRequest(overlapped), kErrorIoPending);
  EXPECT_EQ(XGetOverlappedResult(overlapped, nullptr, 0), kErrorIoIncomplete);
  CompleteRequest(overlapped, {18, 3, 0});
  EXPECT_EQ(XGetOverlappedResult(overlapped, nullptr, 0), 18u);
  EXPECT_EQ(WaitForSingleObject(overlapped->event, 0), kWaitObject0);
}

TEST_F(OverlappedTest, ShutdownDropsRequestsNotYetStarted) {
  auto first = AllocRecord<XOverlapped>();
  auto second = AllocRecord<XOverlapped>();
  std::atomic<bool> started{false};
  StartAsyncRequest(first, [&]() -> RequestResult {
    started = true;
    PollUntil([&] { return release_.load(); });
    return {};
  });
  StartAsyncRequest(second, [] { return RequestResult{}; });
  ASSERT_TRUE(PollUntil([&] { return started.load(); }));
  std::thread stopper([] { StopRequestWorker(); });
  release_ = true;
  stopper.join();
  EXPECT_EQ(first->status.get(), 0u);
  // The second either ran before the stop or was dropped; it never completes afterwards.
  uint32_t second_status = second->status.get();
  EXPECT_TRUE(second_status == 0 || second_status == kErrorIoPending);
}

}  // namespace
}  // namespace rex::kernel
