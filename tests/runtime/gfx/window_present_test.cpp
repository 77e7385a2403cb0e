// A real window on a virtual X display: the presenter draws the presented frame into the window's
// OpenGL context, letterboxed, and a screenshot of the window (its pixels read back) shows that frame
// in the picture rectangle with black bars beside it. Skips only where the virtual display cannot start,
// and never in a CI run (CI set), where scripts/setup has installed it.
#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gfx_test.h"
#include "rex/app/display_settings.h"
#include "rex/gfx/present.h"
#include "rex/gfx/presenter.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

// In a sanitizer build the leak check stays off for this program: the system's OpenGL driver and
// D-Bus client keep a few allocations to the end of the process.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace rex::gfx::test {
namespace {

// An Xvfb server on a display number of its own, ended with the test.
class VirtualDisplay {
 public:
  // Empty when it runs; otherwise why it cannot.
  std::string Start() {
    std::string xvfb;
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
      if (::access((std::string(folder) + "/Xvfb").c_str(), X_OK) == 0) {
        xvfb = std::string(folder) + "/Xvfb";
        break;
      }
    }
    if (xvfb.empty()) return "no Xvfb program is installed (scripts/setup installs it)";
    for (int number = 90; number < 140; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      const std::string display = ":" + std::to_string(number);
      pid_ = ::fork();
      if (pid_ == 0) {
        const char* argv[] = {xvfb.c_str(), display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
      }
      if (pid_ < 0) return "fork failed";
      for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket)) {
          display_ = display;
          return {};
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;  // it ended: perhaps the number was taken meanwhile; try the next
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid_ > 0) {
        Stop();
        return "Xvfb started but opened no display within five seconds";
      }
    }
    return "Xvfb could not open a display";
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~VirtualDisplay() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The window's swap chain, which first reads back what it is about to show: a screenshot of the window
// at each present.
class ScreenshotSwapChain final : public platform::SwapChain {
 public:
  explicit ScreenshotSwapChain(ui::Window& window) : window_(window), inner_(window.native_handle()) {}
  uint64_t window() const override { return inner_.window(); }
  uint32_t width() const override { return inner_.width(); }
  uint32_t height() const override { return inner_.height(); }
  int32_t Present(uint32_t sync_interval, uint32_t flags) override {
    using ReadBuffer = void (*)(unsigned);
    using PixelStorei = void (*)(unsigned, int);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    auto read_buffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto pixel_store = reinterpret_cast<PixelStorei>(SDL_GL_GetProcAddress("glPixelStorei"));
    auto read_pixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    if (read_buffer && pixel_store && read_pixels) {
      SDL_GL_MakeCurrent(window_.native_handle(), window_.gl_context());
      shot_width = static_cast<int>(width());
      shot_height = static_cast<int>(height());
      shot.assign(size_t(shot_width) * shot_height * 4, 0);
      read_buffer(0x0405);  // the back buffer, about to be shown
      pixel_store(0x0D05, 1);
      read_pixels(0, 0, shot_width, shot_height, 0x1908, 0x1401, shot.data());
    }
    return inner_.Present(sync_interval, flags);
  }
  bool LastPresentCount(uint32_t& count) override { return inner_.LastPresentCount(count); }
  bool Statistics(platform::FrameStatistics& statistics) override { return inner_.Statistics(statistics); }

  std::vector<uint8_t> shot;  // rows from the bottom, as OpenGL reads them
  int shot_width = 0;
  int shot_height = 0;

 private:
  ui::Window& window_;
  platform::SdlSwapChain inner_;
};

class WindowPresentTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    const std::string why = display_.Start();
    if (!why.empty()) {
      const char* ci = std::getenv("CI");
      if (ci && *ci) FAIL() << "Xvfb cannot start in a CI run: " << why;
      GTEST_SKIP() << "Xvfb cannot start here: " << why;
    }
    ::setenv("DISPLAY", display_.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(context_.Initialize());
  }
  void TearDown() override {
    present_letterbox.Set(true);
    GraphicsTest::TearDown();
  }

  VirtualDisplay display_;
  ui::SDLWindowedAppContext context_;
};

TEST_F(WindowPresentTest, AWindowScreenshotShowsThePresentedFrameInThePictureRectangle) {
  ASSERT_FALSE(ui::SDLWindowedAppContext::IsHeadless());
  present_letterbox.Set(true);
  ui::Window window(context_, "present", 400, 180);
  ASSERT_TRUE(window.Open());
  ASSERT_TRUE(window.has_gl()) << "no OpenGL context on the virtual display";
  ui::ImGuiDrawer drawer(&window);
  const std::shared_ptr<Presenter> presenter = GuestPresenter();
  window.SetPresenter(presenter.get());
  ASSERT_NE(dynamic_cast<platform::SdlSwapChain*>(presenter->swap_chain()), nullptr);
  auto screenshots = std::make_unique<ScreenshotSwapChain>(window);
  ScreenshotSwapChain& camera = *screenshots;
  presenter->AttachSwapChain(std::move(screenshots));

  // A 1280 x 720 back buffer scaled to no size here: a 320 x 180 device instead, so the picture maps
  // pixel for pixel into the 400 x 180 window (320 wide, with 40-pixel bars).
  const GuestPtr<Device> device = NewDevice(320, 180, kArgbTiled);
  GfxClear(device, 0, nullptr, 1, 0xFF3060C0, 1.0f, 0);
  GfxResolveAndPresent(device);
  GuestPtr<Texture> front = ResolveFrontTexture(device);
  ASSERT_TRUE(front);
  // A marker in the top left corner, written as software drawing does, so that a picture upside down
  // or shifted shows.
  for (uint32_t y = 0; y < 10; ++y) {
    auto* row = reinterpret_cast<be<uint32_t>*>(front->header.texels.get() + y * front->header.pitch.get());
    for (uint32_t x = 0; x < 20; ++x) row[x] = 0xFFFFFF00;
  }
  GfxPresent(device, front, 0);
  context_.PumpOnce(0);
  context_.PumpOnce(0);

  platform::GuestFrameImage frame;
  ASSERT_TRUE(presenter->CaptureLastFrame(frame));
  ASSERT_EQ(frame.width, 320u);

  const int width = camera.shot_width, height = camera.shot_height;
  ASSERT_EQ(width, 400);
  ASSERT_EQ(height, 180);
  const std::vector<uint8_t>& shot = camera.shot;

  // The rows of the screenshot count from the bottom.
  const auto at = [&](int x, int y) { return shot.data() + (size_t(height - 1 - y) * width + x) * 4; };
  size_t differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* got = at(x, y);
      uint8_t want[3] = {0, 0, 0};
      if (x >= 40 && x < 360) {
        const uint8_t* pixel = frame.pixels.data() + y * frame.stride + (x - 40) * 4;
        want[0] = pixel[0];
        want[1] = pixel[1];
        want[2] = pixel[2];
      }
      if (std::abs(got[0] - want[0]) > 1 || std::abs(got[1] - want[1]) > 1 || std::abs(got[2] - want[2]) > 1) {
        if (differing++ < 5) {
          ADD_FAILURE() << "window pixel " << x << "," << y << " is " << int(got[0]) << " " << int(got[1]) << " "
                        << int(got[2]) << ", the frame has " << int(want[0]) << " " << int(want[1]) << " "
                        << int(want[2]);
        }
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(at(45, 5)[0], 0xFF);  // the marker, top left of the picture
  EXPECT_EQ(at(45, 5)[2], 0x00);
  EXPECT_GE(presenter->counters().presents, 2u);
  window.SetPresenter(nullptr);
}

}  // namespace
}  // namespace rex::gfx::test
