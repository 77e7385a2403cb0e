// The frame limiter on a fake clock: schedule, catch-up, restart, hitch line, and the present override.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display_sync/display_sync.h"
#include "frame_pacing/frame_pacing.h"
#include "rex/override.h"
#include "rex/gfx/present.h"
#include "support/guest_test.h"

namespace vesk::test {
namespace {

constexpr uint64_t kPeriod = 16'666'666;  // 60 frames per second
constexpr uint64_t kStart = 1'000'000'000;

// A timer that "sleeps" by moving the fake clock to the deadline, and records each wait.
class SteppingTimer final : public rex::platform::WaitableTimer {
 public:
  explicit SteppingTimer(rex::kernel::FakeClock& clock) : clock_(clock) {}
  bool WaitUntil(uint64_t deadline) override {
    waits.push_back(deadline);
    if (deadline > clock_.Nanoseconds()) clock_.Advance(deadline - clock_.Nanoseconds());
    return true;
  }
  std::vector<uint64_t> waits;

 private:
  rex::kernel::FakeClock& clock_;
};

class FrameLimiterTest : public rex::test::GuestTest {
 protected:
  void Frame() { limiter_.Wait(settings_, nullptr); }

  rex::kernel::FakeClock clock_{kStart};
  SteppingTimer timer_{clock_};
  FrameClock limiter_{clock_, &timer_};
  FramePacingSettings settings_{};
};

TEST_F(FrameLimiterTest, TheFirstPresentNeverWaitsNorLogsAHitch) {
  clock_.Advance(5 * kPeriod);
  Frame();
  EXPECT_TRUE(timer_.waits.empty());
  EXPECT_EQ(limiter_.deadline(), kStart + 6 * kPeriod);
  EXPECT_FALSE(Logged("frame hitch"));
}

TEST_F(FrameLimiterTest, AFrameOnTimeWaitsForItsSlot) {
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(timer_.waits, (std::vector<uint64_t>{kStart + kPeriod, kStart + 2 * kPeriod}));
}

TEST_F(FrameLimiterTest, AFrameOneAndAHalfPeriodsLateIsCaughtUpWithoutWaiting) {
  Frame();
  uint64_t due = kStart + kPeriod;
  clock_.Advance(kPeriod + kPeriod * 3 / 2);  // 1.5 periods past its slot
  Frame();
  Frame();  // still behind: released at once
  EXPECT_TRUE(timer_.waits.empty());
  Frame();  // the schedule is met again
  EXPECT_EQ(timer_.waits, (std::vector<uint64_t>{due + 2 * kPeriod}));
}

TEST_F(FrameLimiterTest, AFrameThreePeriodsLateRestartsTheSchedule) {
  Frame();
  clock_.Advance(kPeriod + 3 * kPeriod);
  uint64_t late = clock_.Nanoseconds();
  Frame();
  EXPECT_TRUE(timer_.waits.empty());
  Frame();  // no burst: waits a whole period after the late frame
  EXPECT_EQ(timer_.waits, (std::vector<uint64_t>{late + kPeriod}));
}

TEST_F(FrameLimiterTest, TheLimitIsReadEveryFrame) {
  Frame();
  uint64_t first = limiter_.deadline();
  settings_.frame_limit = 144;
  Frame();
  EXPECT_EQ(limiter_.deadline(), first + 1'000'000'000 / 144);
}

TEST_F(FrameLimiterTest, TheLimitIsHeldToItsRange) {
  const struct {
    int32_t limit;
    uint64_t period;
  } kCases[] = {{30, 1'000'000'000 / 30}, {240, 1'000'000'000 / 240}, {0, 1'000'000'000 / 30},
                {-5, 1'000'000'000 / 30}, {1000, 1'000'000'000 / 240}};
  for (const auto& c : kCases) {
    FrameClock limiter(clock_, &timer_);
    limiter.Wait(FramePacingSettings{c.limit, false}, nullptr);
    EXPECT_EQ(limiter.deadline() - clock_.Nanoseconds(), c.period) << c.limit;
  }
}

TEST_F(FrameLimiterTest, AStallLogsOneHitchAndTheReportShowsIt) {
  settings_.input_trace = true;
  Frame();
  clock_.AdvanceMilliseconds(250);
  Frame();
  EXPECT_TRUE(Logged("Vesk frame hitch: 250 ms"));
  for (int i = 0; i < 600; ++i) Frame();
  EXPECT_TRUE(Logged("(timer limit 60), longest 250 ms"));
}

TEST_F(FrameLimiterTest, DisplayPacedFramesNeverSleep) {
  std::function<bool()> paced = [this] {
    clock_.Advance(kPeriod / 2);
    return true;
  };
  settings_.frame_limit = 30;
  for (int i = 0; i < 5; ++i) limiter_.Wait(settings_, paced);
  EXPECT_TRUE(timer_.waits.empty());
}

// The timer is the only place the limiter sleeps and spins; it must stay idle whenever the display paces
// the frame or the frame is already due.
TEST_F(FrameLimiterTest, NeitherAPacedNorALateFrameArmsTheTimer) {
  const std::function<bool()> paced = [this] {
    clock_.Advance(kPeriod / 2);
    return true;
  };
  const struct {
    const char* name;
    int32_t limit;
    uint64_t late;  // how long after its slot the frame reaches the limiter
    bool display_paces;
  } kCases[] = {
      {"display paces at 30", 30, 0, true},
      {"display paces at 240", 240, 0, true},
      {"display paces a late frame", 60, 5 * kPeriod, true},
      {"exactly due", 60, 0, false},
      {"a little late", 60, 1, false},
      {"1.5 periods late", 60, kPeriod * 3 / 2, false},
      {"3 periods late", 60, 3 * kPeriod, false},
  };
  for (const auto& c : kCases) {
    SteppingTimer timer(clock_);
    FrameClock limiter(clock_, &timer);
    const FramePacingSettings settings{c.limit, false};
    limiter.Wait(settings, nullptr);  // starts the schedule without waiting
    clock_.Advance(limiter.deadline() - clock_.Nanoseconds() + c.late);
    limiter.Wait(settings, c.display_paces ? paced : nullptr);
    EXPECT_TRUE(timer.waits.empty()) << c.name;
  }
}

// The present override: stamps and counts the frame, runs the title's present, first present free. The
// device is not a live one, so the runtime's present only logs.
int g_presents = 0;
const rex::GuestPtr<rex::gfx::Device> kDevice(1);
const rex::GuestPtr<rex::gfx::Texture> kFrontTexture(2);

TEST_F(FrameLimiterTest, ThePresentOverrideCountsTheFrameAndRunsThePresent) {
  auto fake = std::make_shared<rex::kernel::FakeClock>(kStart);
  rex::kernel::SetClock(fake);
  g_presents = 0;
  ASSERT_TRUE(rex::Override<&rex::gfx::GfxPresent>([](auto original, auto... arguments) {
    ++g_presents;
    return original(arguments...);
  }));
  ASSERT_TRUE(InstallFramePacing([] { return FramePacingSettings{}; }));
  ExpectError("GfxPresent: 00000001 is not a live device");
  uint32_t serial = CurrentFrameSerial();
  EXPECT_EQ(rex::gfx::GfxPresent(kDevice, kFrontTexture, 0), rex::gfx::kPresentNoDevice);
  fake->Advance(kPeriod);  // the next frame is due: no wait
  EXPECT_EQ(rex::gfx::GfxPresent(kDevice, kFrontTexture, 0), rex::gfx::kPresentNoDevice);
  EXPECT_EQ(g_presents, 2);
  EXPECT_EQ(CurrentFrameSerial(), serial + 2);
}

}  // namespace
}  // namespace vesk::test
