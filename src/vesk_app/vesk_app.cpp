#include "vesk_app/vesk_app.h"

#include <SDL.h>
#include <fmt/core.h>

#include <cstdlib>
#include <system_error>

#include "display_sync/display_sync.h"
#include "display_sync/sdl_display.h"
#include "frame_capture/frame_capture.h"
#include "generated/function_table.h"
#include "hitch_profiler/hitch_profiler.h"
#include "import_dialog/import_dialog.h"
#include "import_dialog/package_chooser.h"
#include "input_replay/replay_start.h"
#include "rex/app/display_settings.h"
#include "rex/app/embedded_assets.h"
#include "rex/cvar/cvar.h"
#include "rex/gfx/presenter.h"
#include "rex/kernel/clock.h"
#include "rex/log.h"
#include "rex/memory.h"
#include "rex/ui/message_box.h"
#include "vesk_app/host_menu.h"
#include "vesk_app/host_modules.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

bool ReplayConfigured() { return !InputReplayPath().empty(); }

}  // namespace

rex::ImageDescription TitleImage() {
  rex::ImageDescription image;
  image.code_base = rex::guest_map::kCodeBase;
  image.code_size = rex::guest_map::kCodeEnd - rex::guest_map::kCodeBase;
  image.image_base = rex::guest_map::kImageBase;
  image.image_size = rex::guest_map::kImageEnd - rex::guest_map::kImageBase;
  image.functions = generated::TitleFunctionTable();
  return image;
}

void PrepareSettingsFiles(rex::PathConfig& paths, const std::filesystem::path& exe_folder) {
  std::error_code ec;
  std::filesystem::create_directories(paths.user_data_root, ec);
  if (ec) Log().warn("Vesk could not create {}: {}", paths.user_data_root.string(), ec.message());
  const std::filesystem::path settings = paths.user_data_root / kSettingsFileName;
  const std::filesystem::path defaults = exe_folder / kDefaultsFileName;
  if (!std::filesystem::exists(settings, ec) && std::filesystem::exists(defaults, ec)) {
    // copy_file without overwrite refuses an existing file, so a file that appeared meanwhile is kept.
    std::filesystem::copy_file(defaults, settings, std::filesystem::copy_options::none, ec);
  }
  paths.config_file = settings;
}

std::optional<int32_t> ChooseRefreshRate(const std::vector<rex::ui::DisplayMode>& modes, int32_t width,
                                         int32_t height) {
  std::optional<int32_t> best;
  for (const auto& m : modes) {
    if (m.width != width || m.height != height || m.refresh_hz < 60 || m.refresh_hz > 100) continue;
    if (!best || m.refresh_hz > *best) best = m.refresh_hz;
  }
  return best;
}

std::unique_ptr<rex::ui::WindowedApp> VeskApp::Create(rex::ui::WindowedAppContext& context) {
  return std::make_unique<VeskApp>(context);
}

VeskApp::VeskApp(rex::ui::WindowedAppContext& context) : rex::ReXApp(context, kInternalName, TitleImage(), "") {}

VeskApp::~VeskApp() {
  // Members go in reverse order: the workers are stopped and joined by their own destructors.
  input_replay_worker_ = {};
  frame_capture_worker_ = {};
  package_chooser_.reset();
  if (import_dialog_ && imgui_drawer()) imgui_drawer()->RemoveDialog(import_dialog_.get());
  import_dialog_.reset();
  pc_menu_dialog_.reset();
}

void VeskApp::ConfigureRuntime(rex::RuntimeOptions& options) {
  options.gpu_plugin = "xenos";
  options.input_system_factory = CreateInputSystem;
}

void VeskApp::PrepareSettingsFiles(rex::PathConfig& paths) { vesk::PrepareSettingsFiles(paths, rex::ExecutableFolder()); }

std::optional<rex::PathConfig> VeskApp::OnFinalizePaths(const rex::PathConfig& paths,
                                                        std::function<void(rex::PathConfig)> resume) {
  // Without a game folder there is nothing to import into; the runtime construction reports it.
  if (paths.game_data_root.empty()) return paths;
  const std::filesystem::path entry = paths.game_data_root / kEntryFileName;
  std::error_code ec;
  if (std::filesystem::exists(entry, ec)) return paths;
  if (ec) {
    // Not a plain "missing": let the runtime construction report it.
    Log().warn("Vesk could not check {}: {}", entry.string(), ec.message());
    return paths;
  }
  RequiredFileTable required;
  try {
    required = RequiredGameFiles();
  } catch (const RequiredFilesError& error) {
    rex::ui::ShowErrorMessageBox(window(), error.what());
    app_context().QuitFromUIThread(1);
    return std::nullopt;
  }
  if (!imgui_drawer()) return paths;
  if (!CanShowImportDialog()) {
    // Nobody could answer the dialog: the runtime construction ends the start-up (exit code 1).
    Log().error(
        "Vesk first-run import: no game files in {}. They must be imported in a window (start the program "
        "with a display) or placed in the game folder.",
        paths.game_data_root.string());
    return paths;
  }
  Log().info("Vesk first-run import: no game files in {}", paths.game_data_root.string());
  // Runs once the game files are in place, from a task of its own after the dialog's frame.
  auto finished = [this, paths, resume = std::move(resume)] {
    if (import_dialog_) {
      if (imgui_drawer()) imgui_drawer()->RemoveDialog(import_dialog_.get());
      import_dialog_.reset();
    }
    resume(paths);
  };
  auto quit = [this] {
    if (window() && window()->IsOpen()) window()->RequestClose();
  };
  auto choose = [this](ImportDialog::ChosenFile chosen) { ChoosePackageFile(std::move(chosen)); };
  package_chooser_.reset();
  import_dialog_.reset();
  import_dialog_ = std::make_unique<ImportDialog>(imgui_drawer(), &app_context(), paths.game_data_root,
                                                std::move(choose), std::move(finished), std::move(quit),
                                                required);
  return std::nullopt;
}

std::shared_ptr<rex::platform::FrameSource> VeskApp::GuestFrameSource() const {
  rex::graphics::GraphicsSystem* graphics = runtime() ? runtime()->graphics_system() : nullptr;
  return graphics ? graphics->presenter() : nullptr;
}

bool VeskApp::CanShowImportDialog() const {
  // Without a drawing context the drawer lays the dialog out but nothing reaches the screen.
  return window() && window()->IsOpen() && window()->has_gl();
}

RequiredFileTable VeskApp::RequiredGameFiles() const {
  return LoadRequiredFiles(rex::ExecutableFolder() / kRequiredFilesFileName);
}

void VeskApp::ChoosePackageFile(std::function<void(std::filesystem::path)> chosen) {
  rex::ui::Window* w = window();
  // One chooser at a time: a second request while one is open chooses nothing.
  if (!w || !imgui_drawer() || package_chooser_) {
    if (chosen) chosen({});
    return;
  }
  w->SetCursorVisibility(rex::ui::CursorVisibility::kVisible);
  std::error_code ec;
  std::filesystem::path start = std::filesystem::current_path(ec);
  if (const char* home = std::getenv("HOME"); home && *home) start = home;
  package_chooser_ = std::make_unique<PackageFileChooser>(
      imgui_drawer(), &app_context(), start, [this, chosen = std::move(chosen)](std::filesystem::path path) {
        // Runs from the chooser's own task after its frame, so the chooser can go here.
        package_chooser_.reset();
        // Until the runtime exists the cursor stays visible for the import dialog.
        if (runtime()) ApplyHostSettings();
        if (chosen) chosen(std::move(path));
      });
}

void VeskApp::OnPostSetup() {
  if (window()) window()->SetTitle(kWindowTitle);
  SetApplyHostSettingsCallback([alive = alive_, app = this] {
    if (!alive->load()) return;
    app->app_context().CallInUIThreadDeferred([alive, app] {
      if (alive->load()) app->ApplyHostSettings();
    });
  });
  SetOpenHostMenuCallback([alive = alive_, app = this](HostMenu page) {
    if (!alive->load()) return;
    app->app_context().CallInUIThreadDeferred([alive, app, page] {
      if (alive->load()) app->OpenHostMenuPage(page);
    });
  });
  // The function table is fresh here and the title has not started: the host's overrides go in now.
  InstallHostOverrides();
}

void VeskApp::LoadGameSettings() {
  if (!runtime()) return;
  const std::filesystem::path settings = runtime()->user_data_root() / kSettingsFileName;
  // The skeleton read the configuration file at start-up; it is this file unless a subclass chose another.
  std::error_code ec;
  const bool already_read = std::filesystem::equivalent(settings, paths().config_file, ec);
  ConfigureGameSettings(settings, runtime(), already_read);
}

void VeskApp::OnModuleThreadPrepared(rex::Runtime& runtime) {
  ApplyDiagnosticsSettings();
  // A worker already running is stopped and joined before its successor starts.
  frame_capture_worker_ = {};
  input_replay_worker_ = {};
  frame_capture_worker_ = StartFrameCapture(GuestFrameSource(), CurrentFrameCaptureSettings(),
                                            ScreenshotFolder(runtime.user_data_root()));
  // The replay loader comes with the input bridge; until then a configured replay starts nothing.
  input_replay_worker_ = StartInputReplay(InputReplayLoader{});
}

void VeskApp::OnFocusChanged(bool focused) {
  if (focused || ReplayConfigured()) return;
  SubmitMousePosition(CanvasPoint{});
  ResetMouseForFocusLoss();
}

std::unique_ptr<rex::ui::AchievementNotificationDialog> VeskApp::CreateAchievementNotifier() {
  if (!imgui_drawer() || !immediate_drawer() || !runtime()) return nullptr;
  return std::make_unique<AchievementToast>(imgui_drawer(), immediate_drawer(), runtime(), &app_context());
}

void VeskApp::OnShutdown() {
  StopHitchProfiler();
  alive_->exchange(false);
  SetApplyHostSettingsCallback({});
  SetOpenHostMenuCallback({});
  pc_menu_dialog_.reset();
  package_chooser_.reset();
  if (import_dialog_) {
    if (imgui_drawer()) imgui_drawer()->RemoveDialog(import_dialog_.get());
    import_dialog_.reset();
  }
  if (!changed_display_device_.empty()) {
    if (window()) window()->RestoreDisplayMode();
    changed_display_device_.clear();
  }
  input_replay_worker_ = {};
  frame_capture_worker_ = {};
  SubmitMousePosition(CanvasPoint{});
  ShutdownDisplaySync();
}

void VeskApp::ApplyHostSettings() {
  rex::ui::Window* w = window();
  if (!w) return;
  if (!icon_applied_) {
    if (auto icon = rex::FindEmbeddedMetadataAsset("icons/app.ico")) w->SetIcon(icon->data(), icon->size());
    icon_applied_ = true;
  }
  const bool cursor = IsHostMenuOpen() || SystemCursorWanted();
  w->SetCursorVisibility(cursor ? rex::ui::CursorVisibility::kVisible : rex::ui::CursorVisibility::kHidden);

  const bool vsync = vesk_vsync.Get();
  if (!vsync_applied_ || vsync != applied_vsync_) {
    rex::d3d12_allow_variable_refresh_rate_and_tearing.Set(!vsync);
    rex::host_present_from_non_ui_thread.Set(true);
    rex::graphics::GraphicsSystem* graphics = runtime() ? runtime()->graphics_system() : nullptr;
    std::shared_ptr<rex::gfx::Presenter> presenter = graphics ? graphics->presenter() : nullptr;
    SDL_Window* native = w->native_handle();
    const bool bound = native && BindDisplaySync(SDL_GetWindowID(native), vsync,
                                                 std::make_shared<SdlDisplay>(native, rex::kernel::CurrentClock()));
    if (presenter) {
      // Every present of the window goes through the present policy; attaching the presenter again
      // sets presentation up anew with the new options.
      presenter->SetPresentFilter(PresentWithPolicy);
      w->SetPresenter(nullptr);
      w->SetPresenter(presenter.get());
    }
    if (!bound || !presenter) Log().warn("Vesk DXGI synchronization binding unavailable for this presenter");
    applied_vsync_ = vsync;
    vsync_applied_ = true;
    std::string paced_by =
        vsync ? std::string("display refresh") : fmt::format("{} FPS timer", vesk_frame_limit.Get());
    Log().info("Vesk display synchronization: {} (DXGI tearing {}, frames paced by {})", vsync, !vsync, paced_by);
  }

  const std::string mode = vesk_display_mode.Get();
  if (mode != applied_display_mode_) {
    if (!changed_display_device_.empty()) {
      w->RestoreDisplayMode();
      changed_display_device_.clear();
    }
    if (mode == "fullscreen") {
      bool changed = false;
      const std::string device = w->DisplayName();
      if (!device.empty()) {
        int32_t width = rex::window_width.Get();
        int32_t height = rex::window_height.Get();
        if (width == 0 || height == 0) {
          width = w->IsOpen() ? w->client_width() : 0;
          height = w->IsOpen() ? w->client_height() : 0;
        }
        auto refresh = ChooseRefreshRate(w->ListDisplayModes(), width, height);
        if (w->SetExclusiveDisplayMode({width, height, refresh.value_or(0)})) {
          changed_display_device_ = device;
          changed = true;
        }
      }
      if (!changed) w->SetFullscreen(true);
    } else if (mode == "windowed") {
      w->SetFullscreen(false);
    } else {
      w->SetFullscreen(true);
    }
    applied_display_mode_ = mode;
  }
}

void VeskApp::OpenHostMenuPage(HostMenu page) {
  if (page == HostMenu::kQuit) {
    if (window() && window()->IsOpen()) window()->RequestClose();
    return;
  }
  if (!pc_menu_dialog_) {
    pc_menu_dialog_ = std::make_unique<PcMenuDialog>(
        imgui_drawer(), runtime() ? &runtime()->achievement_manager() : nullptr,
        rex::ui::AchievementIconCache(immediate_drawer(), runtime()));
  }
  pc_menu_dialog_->Open(static_cast<int32_t>(page));
  SetHostMenuOpen(true);
  SubmitMousePosition(CanvasPoint{});
  RequestApplyHostSettings();
  Log().info("Vesk host menu opened: {}", page == HostMenu::kAchievements ? "Achievements" : "Cheats");
}

CanvasPoint VeskApp::MapToCanvas(const rex::ui::MouseEvent& event) {
  if (ReplayConfigured()) return {};
  rex::ui::Window* w = window();
  if (!w || !w->IsOpen() || !w->IsActive() ||
      (imgui_drawer() && imgui_drawer()->dialog_count() > 0 && imgui_drawer()->WantsMouse())) {
    SubmitMousePosition(CanvasPoint{});
    return {};
  }
  const float cw = float(vesk_mouse_canvas_width.Get());
  const float ch = float(vesk_mouse_canvas_height.Get());
  const bool letterbox = rex::present_letterbox.Get();
  CanvasPoint point = MapWindowToCanvas(event.x, event.y, w->client_width(), w->client_height(), cw, ch, letterbox);
  SubmitMousePosition(point);
  return point;
}

void VeskApp::SubmitButton(const rex::ui::MouseEvent& event, bool down) {
  CanvasPoint point = MapToCanvas(event);
  if (!point.valid || !vesk_mouse_cursor.Get()) return;
  int32_t click = 0;
  switch (event.button) {
    case rex::ui::MouseEvent::Button::kLeft: click = 1; break;
    case rex::ui::MouseEvent::Button::kRight: click = -1; break;
    case rex::ui::MouseEvent::Button::kMiddle: click = 2; break;
    default: return;
  }
  SubmitMouseButton(point, click, down);
}

void VeskApp::OnMouseDown(rex::ui::MouseEvent& event) { SubmitButton(event, true); }
void VeskApp::OnMouseUp(rex::ui::MouseEvent& event) { SubmitButton(event, false); }
void VeskApp::OnMouseMove(rex::ui::MouseEvent& event) { MapToCanvas(event); }

void VeskApp::OnKeyDown(rex::ui::KeyEvent& event) {
  if (event.key_code == SDLK_F12 && !event.repeat) RequestScreenshot();
  rex::ReXApp::OnKeyDown(event);
}

void VeskApp::OnMouseWheel(rex::ui::MouseEvent& event) {
  CanvasPoint point = MapToCanvas(event);
  if (point.valid) SubmitMouseWheel(point, event.scroll_y);
}

int RunProcess(int argc, char** argv) {
  std::vector<std::string> args = rex::cvar::Init(argc, argv);
  rex::cvar::ApplyEnvironment();
  rex::InitLoggingEarly();
  auto context = std::make_unique<rex::ui::SDLWindowedAppContext>();
  if (!context->Initialize()) return 1;
  std::unique_ptr<rex::ui::WindowedApp> app = VeskApp::Create(*context);
  app->SetPositionalOptions(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  int code = 1;
  if (app->OnInitialize()) code = context->RunMainMessageLoop();
  context->ExecutePendingFunctionsFromUIThread();
  app->OnDestroy();
  app.reset();
  context.reset();
  rex::FlushLogs();
  return code;
}

}  // namespace vesk
