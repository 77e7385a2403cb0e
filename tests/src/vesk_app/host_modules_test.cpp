// The host modules as the shell wires them: F12, the intro-skip press, and settings reaching their
// modules.
#include <SDL.h>

#include <filesystem>
#include <iterator>
#include <memory>

#include "app_support.h"
#include "frame_capture/frame_capture.h"
#include "hitch_profiler/hitch_profiler.h"
#include "input_replay/replay_start.h"
#include "rex/calls.h"
#include "rex/platform/movie_player.h"
#include "startup_video/intro_skip.h"
#include "support/guest_test.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test {
namespace {

// Counts the worker's attempts to copy a frame; has none to give.
class CountingFrameSource final : public rex::platform::FrameSource {
 public:
  bool CaptureLastFrame(rex::platform::GuestFrameImage&) override {
    ++captures;
    return false;
  }
  int captures = 0;
};

TEST(HostModulesTest, F12AsksTheCaptureWorkerForOneScreenshot) {
  UseHeadlessSdl();
  rex::ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  VeskApp app(context);
  auto source = std::make_shared<CountingFrameSource>();
  std::filesystem::path folder = MakeTempFolder("vesk-shots");
  FrameCaptureWorker worker(source, FrameCaptureSettings{}, rex::kernel::CurrentClock(), folder);

  rex::ui::KeyEvent other{nullptr, SDLK_F11, false, false};
  app.OnKeyDown(other);
  worker.Pass();
  EXPECT_EQ(source->captures, 0);

  rex::ui::KeyEvent f12{nullptr, SDLK_F12, false, false};
  app.OnKeyDown(f12);
  worker.Pass();
  worker.Pass();
  EXPECT_EQ(source->captures, 1);
  std::filesystem::remove_all(folder);
}

size_t ProcessThreads() {
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

TEST(HostModulesTest, DiagnosticsSettingsReachTheirModules) {
  SettingsScope settings;
  settings.Set("vesk_input_replay", "runs/one.csv");
  EXPECT_EQ(InputReplayPath(), "runs/one.csv");

  // The stall profiler starts its sampler at a present only while the setting is on. It starts once per
  // process, so a repeated run can only see that the setting off starts nothing.
  static bool sampler_started = false;
  const size_t threads = ProcessThreads();
  NoteHitchPresent();
  EXPECT_EQ(ProcessThreads(), threads);
  settings.Set("vesk_hitch_profile", "true");
  NoteHitchPresent();
  if (!sampler_started) {
    EXPECT_EQ(ProcessThreads(), threads + 1);
  }
  sampler_started = true;
  StopHitchProfiler();
}

using rex::platform::MoviePlayerCreate;
using rex::platform::MoviePlayerRenderNextFrame;

constexpr uint32_t kOutPlayer = 0x40000010;
constexpr uint32_t kPlayer = 0x40000800;

void CreatePlayer(rex::PPCContext& ctx, uint8_t*) {
  rex::Store<uint32_t>(static_cast<uint32_t>(ctx.r[6]), kPlayer);
  ctx.r[3] = 0;
}
void RenderFrame(rex::PPCContext& ctx, uint8_t*) { ctx.r[3] = 0; }
int32_t CreateStartupPlayer() {
  return MoviePlayerCreate.From({kStartupMovieCreateReturn}, rex::GuestPtr<rex::gfx::Device>(1),
                                rex::GuestPtr<rex::audio::AudioEngine>(3),
                                rex::GuestPtr<rex::platform::MoviePlayerParameters>(2),
                                rex::GuestPtr<rex::GuestPtr<rex::platform::MoviePlayer>>(kOutPlayer));
}
uint32_t RenderStartupFrame() {
  return static_cast<uint32_t>(MoviePlayerRenderNextFrame(rex::GuestPtr<rex::platform::MoviePlayer>(kPlayer), 0, 0));
}

class IntroPressTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    ASSERT_TRUE(rex::GuestMemory::Get().Commit(0x40000000, 0x1000));
    rex::FunctionTable::Get().Set(MoviePlayerCreate.address(), &CreatePlayer);
    rex::FunctionTable::Get().Set(MoviePlayerRenderNextFrame.address(), &RenderFrame);
    ASSERT_TRUE(InstallIntroSkip([] { return IntroSettings{}; }));
    settings_.Set("vesk_mouse_cursor", "true");
    ResetMouseQueueForTesting();
  }
  void TearDown() override {
    ResetMouseQueueForTesting();
    GuestTest::TearDown();
  }
  std::vector<int32_t> QueuedPresses() {
    std::vector<int32_t> clicks;
    for (const MouseEvent& e : TakeMouseEvents()) {
      if (e.kind == MouseEventKind::kButton && e.down) clicks.push_back(e.click);
    }
    return clicks;
  }
  SettingsScope settings_;
  CanvasPoint point_{100, 100, true};
};

TEST_F(IntroPressTest, ALeftOrRightPressDuringTheIntroSkipsItAndStaysOutOfTheQueue) {
  ASSERT_EQ(CreateStartupPlayer(), 0);
  SubmitMouseButton(point_, 2, true);  // the middle button never skips
  SubmitMouseButton(point_, 1, true);
  EXPECT_EQ(QueuedPresses(), (std::vector<int32_t>{2}));
  EXPECT_EQ(RenderStartupFrame(), rex::platform::kMovieEnded);
  SubmitMouseButton(point_, 1, true);  // the movie is over: presses reach the game
  EXPECT_EQ(QueuedPresses(), (std::vector<int32_t>{1}));

  ASSERT_EQ(CreateStartupPlayer(), 0);
  SubmitMouseButton(point_, -1, true);
  EXPECT_TRUE(QueuedPresses().empty());
  EXPECT_EQ(RenderStartupFrame(), rex::platform::kMovieEnded);
}

}  // namespace
}  // namespace vesk::test
