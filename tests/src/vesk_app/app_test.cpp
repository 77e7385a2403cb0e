// The application's start-up, module launch and shutdown on a headless UI thread.
#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "app_support.h"
#include "support/golden_image.h"
#include "rex/app/embedded_assets.h"
#include "rex/gfx/device.h"
#include "rex/gfx/present.h"
#include "rex/gfx/presenter.h"
#include "rex/gfx/resource.h"
#include "rex/heaps/physical_heap.h"
#include "vesk_app/host_menu.h"
#include "frame_capture/frame_capture.h"
#include "import_dialog/import_dialog.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test {
namespace {

// Records every override the skeleton calls, and the title's main thread.
class RecordingApp final : public VeskApp {
 public:
  using VeskApp::VeskApp;

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int Count(const std::string& call) {
    auto calls = Calls();
    return int(std::count(calls.begin(), calls.end(), call));
  }
  // Work handed to the UI thread while shutdown runs.
  bool request_during_shutdown = false;
  // What the title's main thread does after recording itself (default: return 0).
  std::function<int()> title_body;

 protected:
  void OnEnvironmentPrepared(rex::PathConfig& paths) override {
    Record("PrepareSettingsFiles");
    VeskApp::OnEnvironmentPrepared(paths);
  }
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    Record("ConfigureRuntime");
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [this](rex::Runtime&) {
      Record("TitleMain");
      return title_body ? title_body() : 0;
    };
  }
  std::optional<rex::PathConfig> OnFinalizePaths(const rex::PathConfig& paths,
                                                 std::function<void(rex::PathConfig)> resume) override {
    Record("OnFinalizePaths");
    return VeskApp::OnFinalizePaths(paths, std::move(resume));
  }
  void OnPostSetup() override {
    Record(std::string("OnPostSetup, main thread ") + (runtime()->main_thread_created() ? "exists" : "absent"));
    VeskApp::OnPostSetup();
  }
  std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementNotifier() override {
    Record("CreateAchievementNotifier");
    return VeskApp::CreateAchievementNotifier();
  }
  void OnBeforeModuleLaunch() override {
    Record("LoadGameSettings");
    VeskApp::OnBeforeModuleLaunch();
  }
  void OnModuleThreadPrepared(rex::Runtime& runtime) override {
    Record(std::string("OnModuleThreadPrepared, main thread ") + (runtime.main_thread_created() ? "exists" : "absent"));
    VeskApp::OnModuleThreadPrepared(runtime);
  }
  void OnModuleThreadEnded(int code) override { Record("OnModuleThreadEnded " + std::to_string(code)); }
  // The tests draw the import dialog's frames and answer it themselves.
  bool CanShowImportDialog() const override { return true; }
  void OnShutdown() override {
    Record("OnShutdown");
    if (request_during_shutdown) {
      RequestApplyHostSettings();
      OpenHostMenu(HostMenu::kCheats);
    }
    VeskApp::OnShutdown();
  }

 private:
  void Record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The application with a presenter that has a 2 x 2 picture, and a title main that asks for a
// screenshot (as F12 does) and waits until a file appears in `watched`.
class PictureApp final : public VeskApp {
 public:
  class Picture final : public rex::platform::FrameSource {
   public:
    bool CaptureLastFrame(rex::platform::GuestFrameImage& image) override {
      image.width = image.height = 2;
      image.stride = 8;
      image.pixels.assign(16, 0x80);
      return true;
    }
  };
  PictureApp(rex::ui::WindowedAppContext& context, std::filesystem::path watched)
      : VeskApp(context), watched_(std::move(watched)) {}

 protected:
  std::shared_ptr<rex::platform::FrameSource> GuestFrameSource() const override { return std::make_shared<Picture>(); }
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [this](rex::Runtime&) {
      RequestScreenshot();
      for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_empty(watched_, ec) && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return 0;
    };
  }

 private:
  std::filesystem::path watched_;
};

// The application whose title draws a scene through the graphics runtime's entries and presents it,
// then presses F12, asks for one guest frame capture and waits until both files exist.
class SceneApp final : public VeskApp {
 public:
  SceneApp(rex::ui::WindowedAppContext& context, std::filesystem::path screenshots, std::filesystem::path capture)
      : VeskApp(context), screenshots_(std::move(screenshots)), capture_(std::move(capture)) {}

 protected:
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [this](rex::Runtime&) {
      DrawAndPresentScene();
      // F12 reaches the window like a key of the player's.
      SDL_Event key{};
      key.type = SDL_KEYDOWN;
      key.key.windowID = window() ? SDL_GetWindowID(window()->native_handle()) : 0;
      key.key.keysym.sym = SDLK_F12;
      SDL_PushEvent(&key);
      RequestGuestFrameCapture(1);
      for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (std::filesystem::exists(capture_, ec) && !std::filesystem::is_empty(screenshots_, ec) && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return 0;
    };
  }

 private:
  template <typename T>
  static rex::GuestPtr<T> Scratch(uint32_t size = sizeof(T)) {
    const uint32_t address = rex::SystemHeapAlloc(size);
    std::memset(rex::GuestToHost(address), 0, size);
    return rex::GuestPtr<T>(address);
  }
  // A 320 x 180 frame: dark blue, an orange band, a green triangle and a white square.
  static void DrawAndPresentScene() {
    using namespace rex::gfx;
    const auto parameters = Scratch<DeviceParameters>();
    parameters->back_buffer_width = 320;
    parameters->back_buffer_height = 180;
    parameters->back_buffer_format = kTextureFormatArgb8888;
    const auto out = Scratch<rex::GuestPtr<Device>>();
    if (GfxCreateDevice(0, 1, 0, 1, parameters, out) != kDeviceCreated) return;
    const rex::GuestPtr<Device> device = *out;
    const auto elements = Scratch<VertexElementRecord>(4 * sizeof(VertexElementRecord));
    const uint32_t types[] = {0x1A23A6, 0x182886, 0x2A23B9};
    const uint8_t usages[] = {0, 10, 5};
    const uint16_t offsets[] = {0, 16, 20};
    for (int i = 0; i < 3; ++i) {
      elements[i].offset = offsets[i];
      elements[i].type = types[i];
      elements[i].usage = usages[i];
    }
    elements[3].stream = kVertexElementEndStream;
    elements[3].type = 0xFFFFFFFF;
    GfxSetState2ED8(device, GfxCreateVertexDeclaration(elements));
    GfxBindShaderB(device, GfxCreateResourceB2(rex::GuestPtr<uint8_t>(0x8206D0C0u)));  // screen pixels
    GfxBindShaderA(device, GfxCreateResourceA(rex::GuestPtr<uint8_t>(0x8206D460u)));  // vertex colour
    GfxClear(device, 0, nullptr, 1, 0xFF102040, 1.0f, 0);
    const auto draw = [&](uint32_t type, std::initializer_list<std::array<float, 2>> points, uint32_t argb) {
      const auto vertices = Scratch<uint8_t>(uint32_t(points.size()) * 32);
      uint32_t i = 0;
      for (const auto& point : points) {
        auto* v = reinterpret_cast<rex::be<float>*>(vertices.get() + 32 * i);
        v[0] = point[0];
        v[1] = point[1];
        v[2] = 0.0f;
        v[3] = 1.0f;
        *reinterpret_cast<rex::be<uint32_t>*>(vertices.get() + 32 * i + 16) = argb;
        ++i;
      }
      GfxDrawPrimitiveUp(device, type, uint32_t(points.size()), vertices, 32);
    };
    draw(6, {{0, 60}, {320, 60}, {0, 90}, {320, 90}}, 0xFFFF8000);
    draw(4, {{40, 170}, {100, 20}, {160, 170}}, 0xFF20C040);
    draw(6, {{220, 110}, {280, 110}, {220, 170}, {280, 170}}, 0xFFFFFFFF);
    GfxResolveAndPresent(device);
  }

  std::filesystem::path screenshots_;
  std::filesystem::path capture_;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessSdl();
    root_ = MakeTempFolder("vesk-app");
    game_ = root_ / "game";
    std::filesystem::create_directory(game_);
    settings_.Set("game_data_root", game_.string());
    settings_.Set("user_data_root", (root_ / "user").string());
    ASSERT_TRUE(context_.Initialize());
    ResetMouseQueueForTesting();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Runs the UI loop until the application quits it (at most a few seconds).
  bool RunUntilQuit() {
    for (int i = 0; i < 500 && !context_.HasQuitFromUIThread(); ++i) context_.PumpOnce(10);
    return context_.HasQuitFromUIThread();
  }
  // What the import worker does when the game files are in place.
  static void ReportImportDone(VeskApp& app) {
    ASSERT_NE(app.import_dialog(), nullptr);
    auto& state = *app.import_dialog()->state();
    std::lock_guard lock(state.mutex);
    state.phase = ImportPhase::kReady;
  }
  void ShutDown(VeskApp& app) {
    context_.ExecutePendingFunctionsFromUIThread();
    app.OnDestroy();
    context_.ExecutePendingFunctionsFromUIThread();
  }

  LogCapture log_;
  SettingsScope settings_;
  rex::ui::SDLWindowedAppContext context_;
  std::filesystem::path root_, game_;
  std::vector<int> exits_;
};

TEST_F(AppTest, OverridesRunInTheSkeletonsOrderAndNothingRunsOnceShutdownBegan) {
  WriteStubImage(game_ / "default.xex");
  RecordingApp app(context_);
  app.set_exit_function([this](int code) { exits_.push_back(code); });
  ASSERT_TRUE(app.OnInitialize());
  ASSERT_TRUE(RunUntilQuit());
  EXPECT_TRUE(log_.Has("vesk-console-edition starting"));
  EXPECT_TRUE(log_.Has("Execution complete"));
  EXPECT_EQ(app.window()->title(), "Veskfall - Console Edition");

  // Requests that reach the UI thread after shutdown began do nothing.
  settings_.Set("vesk_vsync", "false");
  app.request_during_shutdown = true;
  ShutDown(app);
  EXPECT_FALSE(log_.Has("Vesk host menu opened"));
  EXPECT_FALSE(log_.Has("Vesk display synchronization: false"));
  EXPECT_EQ(app.pc_menu_dialog(), nullptr);
  OpenHostMenu(HostMenu::kCheats);  // the callbacks are gone
  RequestApplyHostSettings();
  context_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(app.pc_menu_dialog(), nullptr);

  EXPECT_EQ(app.Calls(), (std::vector<std::string>{
                             "PrepareSettingsFiles",
                             "ConfigureRuntime",
                             "OnFinalizePaths",
                             "OnPostSetup, main thread absent",
                             "CreateAchievementNotifier",
                             "LoadGameSettings",
                             "OnModuleThreadPrepared, main thread exists",
                             "TitleMain",
                             "OnModuleThreadEnded 0",
                             "OnShutdown",
                         }));
  EXPECT_TRUE(exits_.empty());
}

TEST_F(AppTest, ClosingTheWindowWhileTheTitleRunsEndsTheProcessWithoutShutdown) {
  WriteStubImage(game_ / "default.xex");
  RecordingApp app(context_);
  std::atomic<bool> release{false};
  app.title_body = [&] {
    for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  };
  app.set_exit_function([this](int code) { exits_.push_back(code); });
  ASSERT_TRUE(app.OnInitialize());
  for (int i = 0; i < 500 && app.Count("TitleMain") == 0; ++i) context_.PumpOnce(1);
  ASSERT_EQ(app.Count("TitleMain"), 1);

  app.window()->RequestClose();
  context_.PumpOnce(1);
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(app.runtime()->terminated());
  EXPECT_TRUE(log_.Has("Window closing, shutting down..."));
  EXPECT_TRUE(log_.Has("Title terminated; hard-exiting process."));
  EXPECT_EQ(app.Count("OnShutdown"), 0);
  release = true;
  ShutDown(app);
}

TEST_F(AppTest, AScreenshotLandsInAFolderMadeForItUnderTheUserDataFolder) {
  WriteStubImage(game_ / "default.xex");
  const std::filesystem::path folder = root_ / "user" / "screenshots";
  PictureApp app(context_, folder);
  ASSERT_TRUE(app.OnInitialize());
  EXPECT_FALSE(std::filesystem::exists(folder));  // not made before it is needed
  ASSERT_TRUE(RunUntilQuit());
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".png");
  // The saving thread writes the file first and its log line after it.
  const std::string saved = "Vesk screenshot 2x2 saved to " + files[0].string();
  for (int i = 0; i < 500 && !log_.Has(saved); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(log_.Has(saved));
  ShutDown(app);
}

TEST_F(AppTest, AHeadlessRunShowsTheTitlesSceneToCapturesAndScreenshotsAlike) {
  WriteStubImage(game_ / "default.xex");
  const std::filesystem::path screenshots = root_ / "user" / "screenshots";
  const std::filesystem::path capture = root_ / "frame.ppm";
  settings_.Set("vesk_capture_frame", capture.string());
  settings_.Set("vesk_capture_delay", "180");  // only the requested capture
  SceneApp app(context_, screenshots, root_ / "frame-r1.ppm");
  ASSERT_TRUE(app.OnInitialize());
  ASSERT_TRUE(RunUntilQuit());
  ASSERT_EQ(app.window()->presenter(), app.runtime()->graphics_system()->presenter().get());

  // The frame the presenter shows.
  rex::platform::GuestFrameImage frame;
  ASSERT_TRUE(app.runtime()->graphics_system()->presenter()->CaptureLastFrame(frame));
  rex::test::RgbaImage shown{frame.width, frame.height, frame.pixels};
  EXPECT_TRUE(rex::test::MatchesGolden("headless_scene", shown));
  EXPECT_GE(app.runtime()->graphics_system()->presenter()->counters().presents, 1u);

  // The F12 screenshot.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(screenshots)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  rex::test::RgbaImage png;
  ASSERT_TRUE(rex::test::ReadPng(files[0], png));
  EXPECT_TRUE(rex::test::MatchesGolden("headless_scene", png));

  // The requested PPM capture.
  std::ifstream in(root_ / "frame-r1.ppm", std::ios::binary);
  std::string magic;
  uint32_t width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(maximum, 255u);
  rex::test::RgbaImage ppm{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0xFF)};
  for (size_t i = 0; i < size_t{width} * height; ++i) in.read(reinterpret_cast<char*>(&ppm.pixels[4 * i]), 3);
  ASSERT_TRUE(in.good());
  EXPECT_TRUE(rex::test::MatchesGolden("headless_scene", ppm));
  ShutDown(app);
}

TEST_F(AppTest, AchievementsOfTheRuntimeReachTheToast) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  ASSERT_TRUE(RunUntilQuit());
  auto* toast = app.achievement_notifier();
  ASSERT_NE(toast, nullptr);
  EXPECT_FALSE(app.imgui_drawer()->HasDialog(toast));
  app.runtime()->achievement_manager().Register({3, "Sprout", "Planted", "Plant something", 10, false});
  std::thread title([&] { app.runtime()->achievement_manager().Unlock(3); });
  title.join();
  context_.ExecutePendingFunctionsFromUIThread();
  EXPECT_TRUE(app.imgui_drawer()->HasDialog(toast));
  ShutDown(app);
}

TEST_F(AppTest, MissingEntryImageHoldsStartUpUntilTheImportResumesItOnce) {
  RecordingApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  EXPECT_TRUE(log_.Has("Vesk first-run import: no game files in " + game_.string()));
  EXPECT_EQ(app.runtime(), nullptr);
  ASSERT_NE(app.import_dialog(), nullptr);
  for (int i = 0; i < 3; ++i) context_.PumpOnce(1);  // the dialog draws; nothing else happens
  EXPECT_EQ(app.Count("OnPostSetup, main thread absent"), 0);
  EXPECT_EQ(app.Calls().back(), "OnFinalizePaths");

  WriteStubImage(game_ / "default.xex");
  ReportImportDone(app);
  app.imgui_drawer()->Draw();
  ReportImportDone(app);  // a second report before the first resume ran
  app.imgui_drawer()->Draw();
  ASSERT_TRUE(RunUntilQuit());
  EXPECT_EQ(app.import_dialog(), nullptr);
  EXPECT_EQ(app.Count("OnPostSetup, main thread absent"), 1);
  EXPECT_EQ(app.Count("TitleMain"), 1);
  EXPECT_EQ(app.imgui_drawer()->dialog_count(), 0u);
  ShutDown(app);
}

TEST_F(AppTest, MissingEntryImageWithoutAVisibleWindowEndsStartUpWithTheReason) {
  VeskApp app(context_);  // headless: the window is never drawn on a display
  EXPECT_FALSE(app.OnInitialize());
  EXPECT_TRUE(log_.Has("Vesk first-run import: no game files in " + game_.string() +
                       ". They must be imported in a window (start the program with a display) or placed in the "
                       "game folder."));
  EXPECT_TRUE(log_.Has("Entrypoint XEX not found: " + (game_ / "default.xex").string()));
  EXPECT_EQ(app.import_dialog(), nullptr);
  EXPECT_EQ(app.runtime(), nullptr);
  ShutDown(app);
}

TEST_F(AppTest, AResumedStartUpThatFailsEndsTheLoopWithExitCodeOne) {
  RecordingApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  ASSERT_NE(app.import_dialog(), nullptr);
  ReportImportDone(app);  // but default.xex is still missing
  ASSERT_TRUE(RunUntilQuit());
  EXPECT_EQ(context_.RunMainMessageLoop(), 1);
  EXPECT_TRUE(log_.Has("Entrypoint XEX not found: " + (game_ / "default.xex").string()));
  EXPECT_EQ(app.runtime(), nullptr);
  EXPECT_EQ(app.Count("TitleMain"), 0);
  ShutDown(app);
}

TEST_F(AppTest, ApplyingHostSettingsActsOnlyOnWhatChanged) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  rex::ui::Window* window = app.window();

  for (const char* name : {"icons/app.ico", "icons/game.png"}) {
    auto asset = rex::FindEmbeddedMetadataAsset(name);
    ASSERT_TRUE(asset.has_value()) << name;
    EXPECT_TRUE(window->SetIcon(asset->data(), asset->size())) << name;
  }

  log_.Clear();
  app.ApplyHostSettings();
  EXPECT_TRUE(log_.Has("Vesk display synchronization: true (DXGI tearing false, frames paced by display refresh)"));
  // The runtime's presenter shows the window's picture and takes the present policy.
  EXPECT_FALSE(log_.Has("Vesk DXGI synchronization binding unavailable for this presenter"));
  EXPECT_EQ(window->presenter(), app.runtime()->graphics_system()->presenter().get());
  EXPECT_EQ(rex::cvar::GetFlagText("d3d12_allow_variable_refresh_rate_and_tearing"), "false");
  EXPECT_EQ(rex::cvar::GetFlagText("host_present_from_non_ui_thread"), "true");
  EXPECT_FALSE(window->IsFullscreen());

  log_.Clear();
  app.ApplyHostSettings();
  EXPECT_EQ(log_.Size(), 0u);

  settings_.Set("vesk_vsync", "false");
  settings_.Set("vesk_frame_limit", "144");
  app.ApplyHostSettings();
  EXPECT_TRUE(log_.Has("Vesk display synchronization: false (DXGI tearing true, frames paced by 144 FPS timer)"));
  EXPECT_EQ(rex::cvar::GetFlagText("d3d12_allow_variable_refresh_rate_and_tearing"), "true");

  // "fullscreen" changes the display mode when the display has the size; "borderless" gives the mode
  // back first and stays full screen on the desktop's mode.
  auto exclusive = [&] {
    return (SDL_GetWindowFlags(window->native_handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
  };
  auto modes = window->ListDisplayModes();
  ASSERT_FALSE(modes.empty());
  settings_.Set("window_width", std::to_string(modes[0].width));
  settings_.Set("window_height", std::to_string(modes[0].height));
  settings_.Set("vesk_display_mode", "fullscreen");
  app.ApplyHostSettings();
  EXPECT_TRUE(window->IsFullscreen());
  EXPECT_TRUE(exclusive());
  settings_.Set("vesk_display_mode", "borderless");
  app.ApplyHostSettings();
  EXPECT_TRUE(window->IsFullscreen());
  EXPECT_FALSE(exclusive());
  settings_.Set("vesk_display_mode", "windowed");
  app.ApplyHostSettings();
  EXPECT_FALSE(window->IsFullscreen());

  // The system cursor: hidden while the mouse drives the game without owning the pointer yet, shown
  // while the host menu is open whatever the mouse settings.
  settings_.Set("vesk_mouse_cursor", "true");
  app.ApplyHostSettings();
  EXPECT_EQ(window->cursor_visibility(), rex::ui::CursorVisibility::kHidden);
  SetHostMenuOpen(true);
  app.ApplyHostSettings();
  EXPECT_EQ(window->cursor_visibility(), rex::ui::CursorVisibility::kVisible);
  SetHostMenuOpen(false);
  ShutDown(app);
}

TEST_F(AppTest, HostMenuPagesReuseTheDialogAndQuitClosesTheWindow) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  app.set_exit_function([this](int code) { exits_.push_back(code); });
  ASSERT_TRUE(app.OnInitialize());

  app.OpenHostMenuPage(HostMenu::kCheats);
  PcMenuDialog* dialog = app.pc_menu_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsHostMenuOpen());
  EXPECT_EQ(dialog->page(), 1);
  PostHostMenuInput(kHostMenuDown);
  app.imgui_drawer()->Draw();
  EXPECT_EQ(dialog->selected_cheat(), 1u);

  app.OpenHostMenuPage(HostMenu::kAchievements);
  EXPECT_EQ(app.pc_menu_dialog(), dialog);
  EXPECT_EQ(dialog->page(), 0);
  EXPECT_EQ(dialog->selected_cheat(), 0u);
  EXPECT_EQ(log_.Count("Vesk host menu opened: Cheats"), 1);
  EXPECT_EQ(log_.Count("Vesk host menu opened: Achievements"), 1);

  app.OpenHostMenuPage(HostMenu::kQuit);
  context_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(log_.Has("Window closing, shutting down..."));
  ShutDown(app);
  EXPECT_FALSE(IsHostMenuOpen());
}

TEST_F(AppTest, QuitPageNeverCreatesTheMenu) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  app.set_exit_function([this](int code) { exits_.push_back(code); });
  ASSERT_TRUE(app.OnInitialize());
  app.OpenHostMenuPage(HostMenu::kQuit);
  context_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(app.pc_menu_dialog(), nullptr);
  EXPECT_EQ(exits_, std::vector<int>{0});
  ShutDown(app);
}

TEST_F(AppTest, WindowClicksMapOntoTheLetterboxedCanvas) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  settings_.Set("vesk_mouse_cursor", "true");
  SDL_SetWindowSize(app.window()->native_handle(), 1280, 800);  // 40-pixel bars above and below
  for (int i = 0; i < 5; ++i) context_.PumpOnce(1);
  ASSERT_EQ(app.window()->client_height(), 800);
  TakeMouseEvents();

  rex::ui::MouseEvent in_bar{app.window(), rex::ui::MouseEvent::Button::kLeft, 640, 20};
  app.OnMouseDown(in_bar);
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, MouseEventKind::kReset);
  EXPECT_EQ(events[0].cancel, kResetPointerGone);

  rex::ui::MouseEvent centre{app.window(), rex::ui::MouseEvent::Button::kRight, 640, 400};
  app.OnMouseDown(centre);
  events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 2u);  // the pointer move, then the button
  EXPECT_EQ(events[1].kind, MouseEventKind::kButton);
  EXPECT_EQ(events[1].click, -1);
  EXPECT_NEAR(events[1].point.x, 400, 0.01);
  EXPECT_NEAR(events[1].point.y, 300, 0.01);

  rex::ui::MouseEvent wheel{app.window(), rex::ui::MouseEvent::Button::kNone, 640, 400, 0, -240};
  app.OnMouseWheel(wheel);
  events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].delta, -240);
  ShutDown(app);
}

TEST_F(AppTest, ClicksOnAnOverlayThatWantsTheMouseResetThePointer) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  settings_.Set("vesk_mouse_cursor", "true");
  app.OpenHostMenuPage(HostMenu::kCheats);
  ImGui::SetCurrentContext(app.imgui_drawer()->context());
  ImGui::GetIO().MousePos = ImVec2(640, 360);  // over the menu, centred in the window
  app.imgui_drawer()->Draw();
  app.imgui_drawer()->Draw();
  ASSERT_TRUE(app.imgui_drawer()->WantsMouse());
  TakeMouseEvents();

  rex::ui::MouseEvent click{app.window(), rex::ui::MouseEvent::Button::kLeft, 640, 360};
  app.OnMouseDown(click);
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, MouseEventKind::kReset);
  EXPECT_EQ(events[0].cancel, kResetPointerGone);
  ShutDown(app);
}

TEST_F(AppTest, FocusLossResetsTheMouseUnlessAReplayRuns) {
  WriteStubImage(game_ / "default.xex");
  VeskApp app(context_);
  ASSERT_TRUE(app.OnInitialize());
  settings_.Set("vesk_mouse_cursor", "true");

  settings_.Set("vesk_input_replay", "replay.csv");
  app.OnFocusChanged(false);
  EXPECT_TRUE(TakeMouseEvents().empty());

  settings_.Set("vesk_input_replay", "");
  app.OnFocusChanged(false);
  auto events = TakeMouseEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, MouseEventKind::kReset);
  EXPECT_EQ(events.back().cancel, kResetFocusLost);
  EXPECT_TRUE(TakeFocusLostMarker());
  ShutDown(app);
}

}  // namespace
}  // namespace vesk::test
