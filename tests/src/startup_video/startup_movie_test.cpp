// The start-up movie as the title's main function plays it, on the real video player and graphics
// device: black test frames in the video mode's rectangle, the end status after them, and the intro
// skip by setting and by click through the host's overrides.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rex/gfx/device.h"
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
// The title's resolve-and-present entry: the test stands in for it and looks at the back buffer.
TITLE_IMPORT(0x822B2798, void, ResolveAndPresent, (GuestPtr<Device> device));

// What each present showed: the back buffer's texels at the left edge and at x = 1200 of row 360.
struct Shown {
  uint32_t left;
  uint32_t right;
};
std::vector<Shown> g_shown;
GuestPtr<Device> g_device;
int g_click_at_present = -1;  // a mouse press right after this present (0-based), -1 none

uint32_t TexelAt(uint32_t x, uint32_t y) {
  const rex::gfx::Resource& buffer = g_device->back_buffer->header;
  return rex::LoadBE<uint32_t>(buffer.texels.get() + y * buffer.pitch.get() + x * 4);
}
void PresentDouble(rex::PPCContext& ctx, uint8_t*) {
  EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), g_device.address());
  g_shown.push_back({TexelAt(0, 360), TexelAt(1200, 360)});
  if (static_cast<int>(g_shown.size()) - 1 == g_click_at_present) {
    EXPECT_TRUE(TakeIntroSkipClick());
  }
}
// A 4:3 standard-definition console.
void StandardDefinitionMode(rex::PPCContext& ctx, uint8_t* base) {
  std::memset(base + static_cast<uint32_t>(ctx.r[3]), 0, sizeof(rex::platform::VideoMode));
}

class StartupMovieTest : public rex::gfx::test::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    g_shown.clear();
    g_device = device_;
    g_click_at_present = -1;
    skip_setting_ = false;
    rex::FunctionTable::Get().Set(ResolveAndPresent.address(), &PresentDouble);
    ASSERT_TRUE(InstallIntroSkip([this] { return IntroSettings{skip_setting_}; }));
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
      ResolveAndPresent(device_);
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
    EXPECT_EQ(static_cast<uint32_t>(PlayStartupMovie()), kMovieEnded);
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
