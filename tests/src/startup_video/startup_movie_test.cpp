// The start-up movie as the title's main function plays it, on the real video player, graphics device
// and resolve-and-present, paced by the host's present override on the fake clock: black test frames in
// the video mode's rectangle, the end status after them, and the intro skip by setting and by click
// through the host's overrides.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "display_sync/display_sync.h"
#include "frame_pacing/frame_pacing.h"
#include "rex/gfx/device.h"
#include "rex/gfx/present.h"
#include "rex/gfx/presenter.h"
#include "rex/platform/display.h"
#include "rex/platform/movie_player.h"
#include "runtime/gfx/gfx_test.h"
#include "startup_video/intro_skip.h"

namespace vesk::test {
namespace {

using rex::GuestPtr;
using rex::gfx::Device;
using rex::platform::kMovieEnded;
using rex::platform::MoviePlayer;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint64_t kWindow = 0x52;
constexpr uint64_t kRefresh = 1'000'000'000 / 60;

// What each present showed: the presented frame's pixels (as A8R8G8B8 words) at the left edge and at
// x = 1200 of row 360.
struct Shown {
  uint32_t left;
  uint32_t right;
};
std::vector<Shown> g_shown;
int g_click_at_present = -1;  // a mouse press right after this present (0-based), -1 none

uint32_t PixelAt(const rex::platform::GuestFrameImage& frame, uint32_t x, uint32_t y) {
  const uint8_t* p = frame.pixels.data() + y * frame.stride + x * 4;
  return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// The display the pacing override waits on: each blank moves the fake clock by one refresh and looks at
// the frame the present just handed to the presenter.
class WatchingDisplay final : public rex::platform::Display {
 public:
  explicit WatchingDisplay(rex::kernel::FakeClock& clock) : clock_(clock) {}
  uint64_t monitor() const override { return 1; }
  bool window_visible() const override { return true; }
  std::optional<uint32_t> RefreshHz() override { return 60; }
  bool WaitForVerticalBlank() override {
    rex::platform::GuestFrameImage frame;
    EXPECT_TRUE(rex::gfx::GuestPresenter()->CaptureLastFrame(frame));
    if (frame.width == 1280 && frame.height == 720) {
      g_shown.push_back({PixelAt(frame, 0, 360), PixelAt(frame, 1200, 360)});
    } else {
      ADD_FAILURE() << "a frame of " << frame.width << "x" << frame.height;
    }
    if (static_cast<int>(g_shown.size()) - 1 == g_click_at_present) {
      EXPECT_TRUE(TakeIntroSkipClick());
    }
    clock_.Advance(kRefresh);
    return true;
  }

 private:
  rex::kernel::FakeClock& clock_;
};

// A 4:3 standard-definition console.
void StandardDefinitionMode(rex::PPCContext& ctx, uint8_t* base) {
  std::memset(base + static_cast<uint32_t>(ctx.r[3]), 0, sizeof(rex::platform::VideoMode));
}

class StartupMovieTest : public rex::gfx::test::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    g_shown.clear();
    g_click_at_present = -1;
    skip_setting_ = false;
    ShutdownDisplaySync();
    ApplyDisplaySyncSettings({false});
    ASSERT_TRUE(InstallFramePacing([] { return FramePacingSettings{}; }));
    ASSERT_TRUE(BindDisplaySync(kWindow, true, std::make_shared<WatchingDisplay>(fake_clock())));
    ASSERT_TRUE(InstallIntroSkip([this] { return IntroSettings{skip_setting_}; }));
  }
  void TearDown() override {
    ShutdownDisplaySync();
    GraphicsTest::TearDown();
  }

  // The main function's movie steps: create the player from its call site, choose the rectangle by the
  // video mode, then clear white, render and present until the end or a failure, and release.
  int32_t PlayStartupMovie() {
    auto parameters = Scratch<rex::platform::MoviePlayerParameters>();
    parameters->source_kind = rex::platform::kMovieSourceMemory;
    parameters->buffer = Scratch<uint8_t>(4096).address();
    parameters->size = 4000;
    auto out = Scratch<GuestPtr<MoviePlayer>>();
    int32_t status = rex::platform::MoviePlayerCreate.From({kStartupMovieCreateReturn}, device_,
                                                           GuestPtr<rex::audio::AudioEngine>(), parameters, out);
    if (status < 0) return status;
    auto mode = Scratch<rex::platform::VideoMode>();
    rex::platform::XGetVideoMode(mode);
    auto rectangle = Scratch<rex::platform::MovieRectangle>();
    const bool standard = mode->wide_screen.get() == 0 && mode->high_definition.get() == 0;
    rectangle->left = standard ? -162 : 0;
    rectangle->right = standard ? 1122 : 1280;
    rectangle->bottom = 720;
    rex::platform::MoviePlayerSetRectangle(*out, rectangle);
    do {
      rex::gfx::GfxClear(device_, 0, GuestPtr<void>(), 63, kWhite, 1.0f, 0);
      status = rex::platform::MoviePlayerRenderNextFrame(*out, 0, 0);
      const uint64_t before = fake_clock().Nanoseconds();
      EXPECT_EQ(rex::gfx::GfxResolveAndPresent(device_), rex::gfx::kPresentDone);
      EXPECT_EQ(fake_clock().Nanoseconds() - before, kRefresh);  // paced to the display's refresh
    } while (status >= 0 && static_cast<uint32_t>(status) != kMovieEnded);
    rex::platform::MoviePlayerRelease(*out);
    *out = GuestPtr<MoviePlayer>();
    return status;
  }

  bool skip_setting_ = false;
};

TEST_F(StartupMovieTest, TestFramesPlayInTheVideoModesRectangleThenTheMovieEnds) {
  struct Case {
    const char* what;
    bool standard_definition;
    uint32_t right_while_playing;  // x = 1200 lies outside the 4:3 picture
  };
  for (const Case& c : {Case{"high definition", false, kBlack}, Case{"standard definition", true, kWhite}}) {
    SCOPED_TRACE(c.what);
    g_shown.clear();
    if (c.standard_definition) {
      rex::FunctionTable::Get().Set(rex::platform::XGetVideoMode.address(), &StandardDefinitionMode);
    }
    rex::platform::SetMovieFramesForTesting(3);
    const uint32_t first_serial = CurrentFrameSerial();
    EXPECT_EQ(static_cast<uint32_t>(PlayStartupMovie()), kMovieEnded);
    EXPECT_EQ(CurrentFrameSerial() - first_serial, 4u);  // every pass is a frame to the pacing
    // Three frames, then the pass that got the end status is presented too (cleared white, no frame).
    ASSERT_EQ(g_shown.size(), 4u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(g_shown[i].left, kBlack) << i;
      EXPECT_EQ(g_shown[i].right, c.right_while_playing) << i;
    }
    EXPECT_EQ(g_shown[3].left, kWhite);
    EXPECT_FALSE(IntroPlaying());
    EXPECT_FALSE(TakeIntroSkipClick());  // presses reach the game after the movie
  }
}

TEST_F(StartupMovieTest, WithoutTestFramesTheMovieEndsAtTheFirstPass) {
  EXPECT_EQ(static_cast<uint32_t>(PlayStartupMovie()), kMovieEnded);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].left, kWhite);
  EXPECT_FALSE(IntroPlaying());
}

TEST_F(StartupMovieTest, TheSettingSkipsTheMovieBeforeItsFirstFrame) {
  skip_setting_ = true;
  rex::platform::SetMovieFramesForTesting(5);
  EXPECT_EQ(static_cast<uint32_t>(PlayStartupMovie()), kMovieEnded);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].left, kWhite);  // no frame was drawn
  EXPECT_TRUE(Logged("Vesk startup intro skipped (setting)"));
  EXPECT_FALSE(IntroPlaying());
}

TEST_F(StartupMovieTest, AClickEndsTheMovieAtTheNextFrame) {
  rex::platform::SetMovieFramesForTesting(5);
  g_click_at_present = 1;  // a press while the second frame is on screen
  EXPECT_EQ(static_cast<uint32_t>(PlayStartupMovie()), kMovieEnded);
  ASSERT_EQ(g_shown.size(), 3u);
  EXPECT_EQ(g_shown[0].left, kBlack);
  EXPECT_EQ(g_shown[1].left, kBlack);
  EXPECT_EQ(g_shown[2].left, kWhite);
  EXPECT_TRUE(Logged("Vesk startup intro skipped (click)"));
  EXPECT_FALSE(TakeIntroSkipClick());
}

}  // namespace
}  // namespace vesk::test
