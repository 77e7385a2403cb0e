// Present policy on the simulated swap chain, the queue depth sample and the display refresh clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "display_sync/display_sync.h"
#include "support/guest_test.h"
#include "support/log_capture.h"

namespace vesk::test {
namespace {

using rex::platform::SimulatedSwapChain;
using rex::platform::kPresentAllowTearing;
using rex::platform::kPresentRestart;

constexpr uint64_t kWindow = 0x51;
constexpr uint32_t kOtherFlag = 0x8;

// A display whose blanks move a fake clock forward by one refresh each.
class SteppingDisplay final : public rex::platform::Display {
 public:
  SteppingDisplay(rex::kernel::FakeClock& clock, uint32_t hz) : clock_(clock), hz_(hz) {}
  uint64_t monitor() const override { return monitor_; }
  bool window_visible() const override { return visible_; }
  std::optional<uint32_t> RefreshHz() override { return hz_; }
  bool WaitForVerticalBlank() override {
    ++blanks;
    clock_.Advance(1'000'000'000 / hz_);
    return true;
  }
  uint32_t blanks = 0;
  uint64_t monitor_ = 1;
  bool visible_ = true;

 private:
  rex::kernel::FakeClock& clock_;
  uint32_t hz_;
};

class PresentPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace();
  }
  void TearDown() override {
    ShutdownDisplaySync();
    TakePublishedQueueDepth();
    log_.reset();
  }
  void Bind(bool vsync) { ASSERT_TRUE(BindDisplaySync(kWindow, vsync, display_)); }
  size_t LinesWith(const std::string& text) {
    size_t n = 0;
    for (const rex::test::LogLine& line : log_->Lines()) n += line.text.find(text) != std::string::npos;
    return n;
  }

  rex::kernel::FakeClock clock_{5'000'000'000};
  std::shared_ptr<SteppingDisplay> display_ = std::make_shared<SteppingDisplay>(clock_, 60);
  std::optional<rex::test::LogCapture> log_;
};

TEST_F(PresentPolicyTest, VsyncPresentsANewFrameOnARefreshAndARepeatAtOnceWithoutTearing) {
  Bind(true);
  SimulatedSwapChain chain(kWindow, 1280, 720);
  uint32_t flags = kPresentAllowTearing | kPresentRestart | kOtherFlag;
  NextFrameSerial();
  EXPECT_EQ(PresentWithPolicy(chain, 0, flags), 0);
  EXPECT_EQ(PresentWithPolicy(chain, 3, flags), 0);
  NextFrameSerial();
  PresentWithPolicy(chain, 0, flags);
  auto calls = chain.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].sync_interval, 1u);
  EXPECT_EQ(calls[1].sync_interval, 0u);
  EXPECT_EQ(calls[2].sync_interval, 1u);
  for (const auto& call : calls) EXPECT_EQ(call.flags, kOtherFlag);
}

TEST_F(PresentPolicyTest, WithoutVsyncEveryPresentGoesAtOnceWithTheCallersFlags) {
  Bind(false);
  SimulatedSwapChain chain(kWindow, 1280, 720);
  uint32_t flags = kPresentAllowTearing | kPresentRestart;
  NextFrameSerial();
  PresentWithPolicy(chain, 1, flags);
  PresentWithPolicy(chain, 2, flags);
  for (const auto& call : chain.calls()) {
    EXPECT_EQ(call.sync_interval, 0u);
    EXPECT_EQ(call.flags, flags);
  }
}

TEST_F(PresentPolicyTest, OtherWindowsAndAnUnboundPresenterPassThrough) {
  SimulatedSwapChain other(kWindow + 1, 640, 480);
  SimulatedSwapChain game(kWindow, 640, 480);
  PresentWithPolicy(game, 2, kPresentAllowTearing);  // not bound yet
  Bind(true);
  PresentWithPolicy(other, 2, kPresentAllowTearing);
  ASSERT_EQ(other.calls().size(), 1u);
  EXPECT_EQ(other.calls()[0].sync_interval, 2u);
  EXPECT_EQ(other.calls()[0].flags, kPresentAllowTearing);
  EXPECT_EQ(game.calls()[0].sync_interval, 2u);
  EXPECT_EQ(game.calls()[0].flags, kPresentAllowTearing);
}

TEST_F(PresentPolicyTest, ThePolicyIsLoggedOnlyWhenVsyncChanges) {
  SimulatedSwapChain chain(kWindow, 640, 480);
  Bind(false);
  PresentWithPolicy(chain, 0, 0);
  Bind(true);
  PresentWithPolicy(chain, 0, 0);
  PresentWithPolicy(chain, 0, 0);
  EXPECT_EQ(LinesWith("Vesk DXGI Present policy: new frame interval 1, repeated frame interval 0, flags 0"), 1u);
}

TEST_F(PresentPolicyTest, TheQueueDepthPublishedIsTheSmallestOfThirtyTwoPresents) {
  Bind(false);
  SimulatedSwapChain chain(kWindow, 640, 480);
  chain.set_queued(3);
  // Line up with a sample: earlier presents of the process may have started one.
  for (int i = 0; i < 64 && TakePublishedQueueDepth() == 0; ++i) PresentWithPolicy(chain, 0, 0);
  for (int i = 0; i < 32; ++i) PresentWithPolicy(chain, 0, 0);
  EXPECT_EQ(TakePublishedQueueDepth(), 3u);
  EXPECT_EQ(TakePublishedQueueDepth(), 0u);
  for (int i = 0; i < 32; ++i) {
    chain.set_queued(i == 10 ? 1 : 3);
    PresentWithPolicy(chain, 0, 0);
  }
  EXPECT_EQ(TakePublishedQueueDepth(), 1u);
}

TEST_F(PresentPolicyTest, TheTraceWithoutStatisticsPrintsMinusOneAndNoLatency) {
  auto clock = std::make_shared<rex::kernel::FakeClock>(7'000'000'000);
  rex::kernel::SetClock(clock);
  ApplyDisplaySyncSettings({true});
  Bind(true);
  SimulatedSwapChain chain(kWindow, 800, 600);
  chain.set_statistics_available(false);
  NextFrameSerial();
  PresentWithPolicy(chain, 0, 0);
  PresentWithPolicy(chain, 0, 0);
  clock->AdvanceMilliseconds(2000);
  NextFrameSerial();
  PresentWithPolicy(chain, 0, 0);
  ApplyDisplaySyncSettings({false});
  EXPECT_EQ(LinesWith("800x600: 3 presents, 2 new frames; -1 refreshes, -1 presents shown; ready to screen 0.0 ms, "
                      "max 0.0"),
            1u);
}

TEST(RefreshesPerFrame, KeepTheGameAtOrBelowOneHundredFramesPerSecond) {
  const struct {
    uint32_t hz;
    uint32_t refreshes;
  } kCases[] = {{60, 1}, {75, 1}, {100, 1}, {120, 2}, {144, 2}, {165, 2}, {240, 3}};
  for (const auto& c : kCases) EXPECT_EQ(RefreshesPerFrame(c.hz), c.refreshes) << c.hz << " Hz";
}

TEST_F(PresentPolicyTest, TheDisplayClockWaitsItsRefreshesAndOneMoreForADeepQueue) {
  auto display = std::make_shared<SteppingDisplay>(clock_, 144);
  ASSERT_TRUE(BindDisplaySync(kWindow, true, display));
  DisplayClock clock(clock_);
  EXPECT_TRUE(clock.Update());
  EXPECT_EQ(display->blanks, 2u);
  EXPECT_EQ(LinesWith("Vesk frame pacing: 144 Hz display, a frame every 2 refresh(es)"), 1u);

  SimulatedSwapChain chain(kWindow, 640, 480);
  chain.set_queued(5);
  for (int i = 0; i < 64 && TakePublishedQueueDepth() == 0; ++i) PresentWithPolicy(chain, 0, 0);
  for (int i = 0; i < 32; ++i) PresentWithPolicy(chain, 0, 0);
  EXPECT_TRUE(clock.Update());
  EXPECT_EQ(display->blanks, 5u);
  EXPECT_TRUE(clock.Update());
  EXPECT_EQ(display->blanks, 7u);
}

TEST_F(PresentPolicyTest, TheDisplayClockLeavesPacingToTheCallerWhenItCannotPace) {
  DisplayClock clock(clock_);
  EXPECT_FALSE(clock.Update());  // nothing bound
  Bind(false);
  EXPECT_FALSE(clock.Update());
  Bind(true);
  display_->visible_ = false;
  EXPECT_FALSE(clock.Update());
  EXPECT_EQ(display_->blanks, 0u);
  display_->visible_ = true;
  EXPECT_TRUE(clock.Update());
}

}  // namespace
}  // namespace vesk::test
