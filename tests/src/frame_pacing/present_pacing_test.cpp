// Real presents through the pacing override on the fake clock: timer pacing with frame serials, the
// present policy on the presenter's presents (simulated swap chain), the frames' ready stamps in the
// present trace, and the start-up movie's loop paced through the resolve-and-present entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "display_sync/display_sync.h"
#include "frame_pacing/frame_pacing.h"
#include "rex/gfx/device.h"
#include "rex/gfx/present.h"
#include "rex/gfx/presenter.h"
#include "rex/gfx/resource.h"
#include "rex/heaps/physical_heap.h"
#include "support/guest_test.h"

namespace vesk::test {
namespace {

using rex::GuestPtr;
using rex::gfx::Device;
using rex::gfx::Texture;
using rex::platform::SimulatedSwapChain;

constexpr uint64_t kWindow = 0x51;
constexpr uint64_t kRefresh = 1'000'000'000 / 60;

// A display whose blanks move the fake clock forward by one refresh each.
class SteppingDisplay final : public rex::platform::Display {
 public:
  explicit SteppingDisplay(rex::kernel::FakeClock& clock) : clock_(clock) {}
  uint64_t monitor() const override { return 1; }
  bool window_visible() const override { return true; }
  std::optional<uint32_t> RefreshHz() override { return 60; }
  bool WaitForVerticalBlank() override {
    clock_.Advance(kRefresh);
    return true;
  }

 private:
  rex::kernel::FakeClock& clock_;
};

class PresentPacingTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    ShutdownDisplaySync();
    ApplyDisplaySyncSettings({false});
    TakePublishedQueueDepth();
    const uint32_t parameters = rex::SystemHeapAlloc(sizeof(rex::gfx::DeviceParameters));
    std::memset(rex::GuestToHost(parameters), 0, sizeof(rex::gfx::DeviceParameters));
    GuestPtr<rex::gfx::DeviceParameters> p(parameters);
    p->back_buffer_width = 320;
    p->back_buffer_height = 180;
    p->back_buffer_format = rex::gfx::kTextureFormatArgb8888;
    const GuestPtr<GuestPtr<Device>> out(rex::SystemHeapAlloc(4));
    ASSERT_EQ(rex::gfx::GfxCreateDevice(0, 1, 0, 1, p, out), rex::gfx::kDeviceCreated);
    device_ = *out;
    texture_ = rex::gfx::GfxCreateTexture(320, 180, 1, 1, 0, rex::gfx::kTextureFormatArgb8888, 0, 0);
    std::memset(texture_->header.texels.get(), 0xFF, texture_->header.size.get());
    auto chain = std::make_unique<SimulatedSwapChain>(kWindow, 320, 180);
    chain_ = chain.get();
    presenter_->AttachSwapChain(std::move(chain));
    ASSERT_TRUE(InstallFramePacing([this] { return settings_; }));
  }
  void TearDown() override {
    ShutdownDisplaySync();
    ApplyDisplaySyncSettings({false});
    GuestTest::TearDown();
  }
  void BindVsync() {
    ASSERT_TRUE(BindDisplaySync(kWindow, true, std::make_shared<SteppingDisplay>(fake_clock())));
    presenter_->SetPresentFilter(PresentWithPolicy);
  }

  FramePacingSettings settings_{};
  GuestPtr<Device> device_ = nullptr;
  GuestPtr<Texture> texture_ = nullptr;
  std::shared_ptr<rex::gfx::Presenter> presenter_ = rex::gfx::GuestPresenter();
  SimulatedSwapChain* chain_ = nullptr;
};

TEST_F(PresentPacingTest, WithoutVsyncPresentsAreReleasedOnTheFrameLimitSchedule) {
  settings_.frame_limit = 50;
  constexpr uint64_t kFramePeriod = 20'000'000;
  // A clock of its own, which only the presenting thread sleeps on. While it sleeps, a helper moves the
  // clock to the next whole period from the start and lets it wake before looking again.
  auto clock = std::make_shared<rex::kernel::FakeClock>(3'000'000'000);
  rex::kernel::SetClock(clock);
  const uint64_t start = clock->Nanoseconds();
  std::atomic<bool> done{false};
  std::thread stepper([&] {
    while (!done.load()) {
      if (!clock->WaitForBlocked(1, std::chrono::milliseconds(5))) continue;
      clock->Advance(kFramePeriod - (clock->Nanoseconds() - start) % kFramePeriod);
      for (int i = 0; i < 10000 && clock->blocked() > 0; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  const uint32_t first_serial = CurrentFrameSerial();
  std::vector<uint64_t> released;
  std::vector<uint32_t> serials;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rex::gfx::GfxPresent(device_, texture_, 0), rex::gfx::kPresentDone);
    released.push_back(clock->Nanoseconds() - start);
    serials.push_back(CurrentFrameSerial() - first_serial);
  }
  done = true;
  stepper.join();
  EXPECT_EQ(released, (std::vector<uint64_t>{0, 20'000'000, 40'000'000, 60'000'000}));
  EXPECT_EQ(serials, (std::vector<uint32_t>{1, 2, 3, 4}));
  const rex::gfx::PresenterCounters counters = presenter_->counters();
  EXPECT_EQ(counters.frames_handed_over, 4u);
  EXPECT_EQ(counters.frames_replaced, 3u);  // nobody painted in between
}

TEST_F(PresentPacingTest, WithVsyncANewFrameWaitsARefreshARepeatGoesAtOnceAndTheQueueIsSampled) {
  BindVsync();
  chain_->set_queued(3);
  std::vector<uint64_t> released;
  uint32_t published = 0;
  for (int frame = 0; frame < 20; ++frame) {
    rex::gfx::GfxPresent(device_, texture_, 0);
    released.push_back(fake_clock().Nanoseconds());
    presenter_->Paint(nullptr, nullptr);  // the new frame
    presenter_->Paint(nullptr, nullptr);  // the same frame again
    if (uint32_t depth = TakePublishedQueueDepth()) published = depth;
  }
  const auto calls = chain_->calls();
  ASSERT_EQ(calls.size(), 40u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].sync_interval, i % 2 == 0 ? 1u : 0u) << "present " << i;
    EXPECT_EQ(calls[i].flags, 0u) << "present " << i;
  }
  EXPECT_EQ(published, 3u);
  // The display clock paces the presenting thread: one refresh per frame.
  for (size_t i = 1; i < released.size(); ++i) EXPECT_EQ(released[i] - released[i - 1], kRefresh) << i;
  EXPECT_EQ(presenter_->counters().frames_shown, 20u);
}

TEST_F(PresentPacingTest, EachFramesReadyStampReachesThePresentTrace) {
  ApplyDisplaySyncSettings({true});
  BindVsync();
  // A frame is ready when the title presents it; it is shown 5 ms after the refresh the display clock
  // waited for: 21.7 ms later.
  for (int frame = 0; frame < 100; ++frame) {
    rex::gfx::GfxPresent(device_, texture_, 0);
    fake_clock().AdvanceMilliseconds(5);
    presenter_->Paint(nullptr, nullptr);
    presenter_->Paint(nullptr, nullptr);
  }
  size_t lines = 0;
  for (const rex::test::LogLine& line : LogLines()) {
    if (line.text.find("Vesk present trace:") == std::string::npos) continue;
    ++lines;
    EXPECT_NE(line.text.find("320x180: "), std::string::npos) << line.text;
    EXPECT_NE(line.text.find("ready to screen 21.7 ms, max 21.7"), std::string::npos) << line.text;
  }
  EXPECT_EQ(lines, 1u);
}

TEST_F(PresentPacingTest, TheStartUpMovieLoopIsPacedThroughResolveAndPresent) {
  BindVsync();
  const uint32_t first_serial = CurrentFrameSerial();
  std::vector<uint64_t> released;
  for (int pass = 0; pass < 10; ++pass) {
    rex::gfx::GfxClear(device_, 0, nullptr, 63, 0xFFFFFFFF, 1.0f, 0);
    EXPECT_EQ(rex::gfx::GfxResolveAndPresent(device_), rex::gfx::kPresentDone);
    released.push_back(fake_clock().Nanoseconds());
  }
  for (size_t i = 1; i < released.size(); ++i) EXPECT_EQ(released[i] - released[i - 1], kRefresh) << i;
  EXPECT_EQ(CurrentFrameSerial() - first_serial, 10u);
  presenter_->Paint(nullptr, nullptr);
  rex::platform::GuestFrameImage image;
  ASSERT_TRUE(presenter_->CaptureLastFrame(image));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 180u);
  EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace vesk::test
