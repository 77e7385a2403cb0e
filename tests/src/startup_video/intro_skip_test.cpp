// The start-up intro skip: by setting, by one click, only for the start-up movie, and never a hang.
#include <gtest/gtest.h>

#include "rex/calls.h"
#include "rex/platform/movie_player.h"
#include "startup_video/intro_skip.h"
#include "support/guest_test.h"

namespace vesk::test {
namespace {

using rex::GuestPtr;
using rex::platform::kMovieEnded;
using rex::platform::MoviePlayer;
using rex::platform::MoviePlayerCreate;
using rex::platform::MoviePlayerRenderNextFrame;

constexpr uint32_t kOutPlayer = 0x40000010;
constexpr uint32_t kPlayer = 0x40000800;
constexpr uint32_t kOtherPlayer = 0x40000900;
constexpr uint32_t kOtherCallSite = 0x821A0000;

int g_creates = 0;
int g_renders = 0;
int32_t g_create_status = 0;
uint32_t g_created_player = kPlayer;
int32_t g_render_status = 0;
bool g_skip_setting = false;

void CreateDouble(rex::PPCContext& ctx, uint8_t*) {
  ++g_creates;
  if (g_create_status >= 0) rex::Store<uint32_t>(static_cast<uint32_t>(ctx.r[6]), g_created_player);
  ctx.r[3] = static_cast<uint32_t>(g_create_status);
}
// The create call's arguments: a device, an audio engine, the parameters and the word that receives the
// player.
int32_t Create(uint32_t return_address) {
  return MoviePlayerCreate.From({return_address}, GuestPtr<rex::gfx::Device>(1),
                                GuestPtr<rex::audio::AudioEngine>(3), GuestPtr<rex::platform::MoviePlayerParameters>(2),
                                GuestPtr<GuestPtr<MoviePlayer>>(kOutPlayer));
}
void RenderDouble(rex::PPCContext& ctx, uint8_t*) {
  ++g_renders;
  ctx.r[3] = static_cast<uint32_t>(g_render_status);
}

class IntroSkipTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    ASSERT_TRUE(rex::GuestMemory::Get().Commit(0x40000000, 0x1000));
    g_creates = g_renders = 0;
    g_create_status = g_render_status = 0;
    g_created_player = kPlayer;
    g_skip_setting = false;
    rex::FunctionTable::Get().Set(MoviePlayerCreate.address(), &CreateDouble);
    rex::FunctionTable::Get().Set(MoviePlayerRenderNextFrame.address(), &RenderDouble);
    ASSERT_TRUE(InstallIntroSkip([] { return IntroSettings{g_skip_setting}; }));
  }
  void TearDown() override {
    // Leave no movie playing for the next test.
    if (IntroPlaying()) {
      g_skip_setting = true;
      Render(g_created_player);
    }
    GuestTest::TearDown();
  }
  int32_t CreateStartupPlayer() { return Create(kStartupMovieCreateReturn); }
  uint32_t Render(uint32_t player) {
    return static_cast<uint32_t>(MoviePlayerRenderNextFrame(GuestPtr<MoviePlayer>(player), 0, 0));
  }
};

TEST_F(IntroSkipTest, WithTheSettingTheFirstFrameEndsTheMovieUnrendered) {
  g_skip_setting = true;
  ASSERT_EQ(CreateStartupPlayer(), 0);
  EXPECT_EQ(Render(kPlayer), kMovieEnded);
  EXPECT_EQ(g_renders, 0);
  EXPECT_TRUE(Logged("Vesk startup intro skipped (setting)"));
  EXPECT_FALSE(TakeIntroSkipClick());
}

TEST_F(IntroSkipTest, AClickSkipsOnceAtTheNextFrame) {
  ASSERT_EQ(CreateStartupPlayer(), 0);
  EXPECT_EQ(Render(kPlayer), 0u);  // plays on until someone clicks
  EXPECT_EQ(g_renders, 1);
  EXPECT_TRUE(TakeIntroSkipClick());
  EXPECT_EQ(Render(kPlayer), kMovieEnded);
  EXPECT_EQ(g_renders, 1);
  EXPECT_TRUE(Logged("Vesk startup intro skipped (click)"));
  // The movie is over: presses reach the game again.
  EXPECT_FALSE(TakeIntroSkipClick());
}

TEST_F(IntroSkipTest, TheMovieEndingByItselfReleasesPresses) {
  ASSERT_EQ(CreateStartupPlayer(), 0);
  g_render_status = static_cast<int32_t>(kMovieEnded);
  EXPECT_EQ(Render(kPlayer), kMovieEnded);
  EXPECT_FALSE(TakeIntroSkipClick());
}

TEST_F(IntroSkipTest, TheStartupPlayerIsReadFromTheFourthArgumentRegister) {
  // The title's call as it arrives: device, audio engine, a real parameter record (first word 3) and the
  // out word in r3..r6.
  constexpr uint32_t kParameters = 0x40000100;
  rex::Store<uint32_t>(kParameters, rex::platform::kMovieSourceMemory);
  rex::PPCContext call = ctx_;
  call.r[3] = 1;
  call.r[4] = 3;
  call.r[5] = kParameters;
  call.r[6] = kOutPlayer;
  call.lr = kStartupMovieCreateReturn;
  rex::FunctionTable::Get().Lookup(MoviePlayerCreate.address())(call, base_);
  ASSERT_EQ(static_cast<int32_t>(call.r[3]), 0);
  ASSERT_EQ(rex::Load<uint32_t>(kOutPlayer), kPlayer);

  EXPECT_TRUE(TakeIntroSkipClick());
  EXPECT_EQ(Render(kPlayer), kMovieEnded);  // the player the title got is the one skipped
  EXPECT_EQ(g_renders, 0);
}

TEST_F(IntroSkipTest, OtherCallSitesAndOtherPlayersPassThrough) {
  g_skip_setting = true;
  g_created_player = kOtherPlayer;
  ASSERT_EQ(Create(kOtherCallSite), 0);
  EXPECT_EQ(g_creates, 1);
  EXPECT_FALSE(IntroPlaying());
  EXPECT_EQ(Render(kOtherPlayer), 0u);
  EXPECT_EQ(g_renders, 1);

  g_created_player = kPlayer;
  ASSERT_EQ(CreateStartupPlayer(), 0);
  EXPECT_EQ(Render(kOtherPlayer), 0u);  // another movie while the intro plays
  EXPECT_EQ(g_renders, 2);
}

TEST_F(IntroSkipTest, FailuresDoNotLeavePressesSwallowed) {
  g_create_status = -1;
  EXPECT_EQ(CreateStartupPlayer(), -1);
  EXPECT_FALSE(TakeIntroSkipClick());

  g_create_status = 0;
  ASSERT_EQ(CreateStartupPlayer(), 0);
  g_render_status = -5;
  EXPECT_EQ(static_cast<int32_t>(Render(kPlayer)), -5);
  EXPECT_FALSE(TakeIntroSkipClick());
}

TEST_F(IntroSkipTest, AMissingPlayerEndsTheMovieInsteadOfHangingTheTitle) {
  g_created_player = 0;
  ASSERT_EQ(CreateStartupPlayer(), 0);
  EXPECT_EQ(Render(0), kMovieEnded);
  EXPECT_EQ(g_renders, 0);
  EXPECT_FALSE(IntroPlaying());

  // No video player at all: the render slot is empty.
  g_created_player = kPlayer;
  ASSERT_EQ(CreateStartupPlayer(), 0);
  rex::FunctionTable::Get().Reset();
  rex::FunctionTable::Get().Set(MoviePlayerCreate.address(), &CreateDouble);
  ASSERT_TRUE(InstallIntroSkip([] { return IntroSettings{}; }));
  EXPECT_EQ(Render(kPlayer), kMovieEnded);
  EXPECT_FALSE(IntroPlaying());
}

TEST(IntroSkipButton, OnlyLeftAndRightPressesSkip) {
  EXPECT_TRUE(IntroSkipButton(1));
  EXPECT_TRUE(IntroSkipButton(-1));
  EXPECT_FALSE(IntroSkipButton(2));
}

}  // namespace
}  // namespace vesk::test
