#include "rex/app/rex_app.h"

#include <fmt/core.h>

#include <cstdlib>
#include <system_error>

#include "rex/app/display_settings.h"
#include "rex/cvar/cvar.h"
#include "rex/gfx/presenter.h"
#include "rex/log.h"
#include "rex/platform/system.h"
#include "rex/platform/system_dialogs.h"
#include "rex/ui/message_box.h"

namespace rex {
namespace {

cvar::Var<std::string> game_data_root("game_data_root", "", "Storage", "Folder of the game files (default.xex)",
                                      cvar::Lifecycle::kRequiresRestart);
cvar::Var<std::string> user_data_root("user_data_root", "", "Storage",
                                      "Folder of saves, settings and logs (default: the user's data folder)",
                                      cvar::Lifecycle::kRequiresRestart);
cvar::Var<std::string> update_data_root("update_data_root", "", "Storage", "Folder of title updates",
                                        cvar::Lifecycle::kRequiresRestart);
cvar::Var<std::string> cache_root("cache_root", "", "Storage", "Cache folder (default: cache in the user folder)",
                                  cvar::Lifecycle::kRequiresRestart);
cvar::Var<std::string> metadata_root("metadata_root", "", "Storage", "Folder of title metadata",
                                     cvar::Lifecycle::kRequiresRestart);

}  // namespace

cvar::Var<bool> fullscreen("fullscreen", false, "Display", "Start in full screen",
                           cvar::Lifecycle::kRequiresRestart);
cvar::Var<int32_t> window_width("window_width", 0, "Display", "Full-screen width (0: the window's size)");
cvar::Var<int32_t> window_height("window_height", 0, "Display", "Full-screen height (0: the window's size)");
cvar::Var<bool> present_letterbox("present_letterbox", true, "Display",
                                  "Keep the game picture 16:9, centred in the window");
cvar::Var<bool> d3d12_allow_variable_refresh_rate_and_tearing(
    "d3d12_allow_variable_refresh_rate_and_tearing", false, "Display",
    "Allow tearing and variable refresh rate when presenting");
cvar::Var<bool> host_present_from_non_ui_thread("host_present_from_non_ui_thread", false, "Display",
                                                "Present from the title's thread instead of the UI thread");

namespace {

cvar::Var<int32_t> crt_heap_size_mb("rexcrt_heap_size_mb", 0, "Memory",
                                    "Size of the kit's C-runtime heap in MiB (titles that use it)",
                                    cvar::Lifecycle::kRequiresRestart);

std::filesystem::path UserFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
  return std::filesystem::current_path();
}

}  // namespace

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

ReXApp::ReXApp(ui::WindowedAppContext& context, std::string name, ImageDescription image, std::string usage)
    : ui::WindowedApp(context, std::move(name), std::move(usage)),
      image_(std::move(image)),
      exit_([](int code) { std::_Exit(code); }) {}

ReXApp::~ReXApp() {
  kit_alive_->store(false);
  platform::SetTitleExitHandler(nullptr);
  platform::SetSystemDialogDrawer(nullptr);  // cancels an open system dialog before the drawer goes
  if (runtime_) runtime_->achievement_manager().SetCallback(nullptr);
  if (waiter_.joinable()) waiter_.join();
  achievement_notifier_.reset();
  achievements_overlay_.reset();
  kit_overlays_.reset();  // out of the drawer, the window's listeners and the log sinks
  runtime_.reset();
  imgui_drawer_.reset();
  immediate_drawer_.reset();
  if (window_) {
    window_->RemoveListener(this);
    window_->RemoveInputListener(this);
  }
  window_.reset();
}

bool ReXApp::OnInitialize() {
  if (!SetupEnvironment()) return false;
  if (!SetupPresentation()) return false;
  auto used = std::make_shared<bool>(false);
  auto alive = kit_alive_;
  auto resume = [this, used, alive](PathConfig paths) {
    // Start-up continues once, and not while the application is closing or gone.
    if (!alive->load() || *used) return;
    *used = true;
    if (closing_ || shutting_down_) return;
    if (!ConstructRuntime(paths)) {
      app_context().QuitFromUIThread(1);  // start-up failed
      return;
    }
    LaunchModule();
  };
  std::optional<PathConfig> final_paths = OnFinalizePaths(paths_, resume);
  if (!final_paths) return true;
  *used = true;
  if (!ConstructRuntime(*final_paths)) return false;
  LaunchModule();
  return true;
}

bool ReXApp::SetupEnvironment() {
  PathConfig paths;
  paths.game_data_root = game_data_root.Get();
  std::string user = user_data_root.Get();
  paths.user_data_root = user.empty() ? UserFolder() / name() : std::filesystem::path(user);
  paths.update_data_root = update_data_root.Get();
  std::string cache = cache_root.Get();
  paths.cache_root = cache.empty() ? paths.user_data_root / "cache" : std::filesystem::path(cache);
  paths.metadata_root = metadata_root.Get();
  paths.config_file = ExecutableFolder() / (name() + ".toml");
  OnEnvironmentPrepared(paths);
  paths_ = paths;
  std::error_code ec;
  if (std::filesystem::exists(paths_.config_file, ec)) cvar::LoadConfig(paths_.config_file);
  StartLogging(paths_.user_data_root / (name() + ".log"));
  OnLoggingStarted();
  RuntimeLog().info("{} starting", name());
  RuntimeLog().info("Folders: game {}, user {}, update {}, cache {}, metadata {}; configuration {}",
                    paths_.game_data_root.string(), paths_.user_data_root.string(),
                    paths_.update_data_root.string(), paths_.cache_root.string(), paths_.metadata_root.string(),
                    paths_.config_file.string());
  return true;
}

bool ReXApp::SetupPresentation() {
  options_ = DefaultRuntimeOptions();
  ConfigureRuntime(options_);
  // The kit's own plug-in presents through the window; it is the only one there is.
  if (options_.gpu_plugin != "xenos") {
    ui::ShowErrorMessageBox(nullptr,
                            fmt::format("Failed to load GPU plugin '{}'. See log for details.", options_.gpu_plugin));
    return false;
  }
  auto* sdl_context = dynamic_cast<ui::SDLWindowedAppContext*>(&app_context());
  if (sdl_context) {
    window_ = std::make_unique<ui::Window>(*sdl_context, name(), 1280, 720);
    window_->AddListener(this);
    window_->AddInputListener(this);
    if (fullscreen.Get()) window_->SetFullscreen(true);
  }
  if (!window_ || !window_->Open()) {
    RuntimeLog().error("Failed to create window");
    return false;
  }
  immediate_drawer_ = std::make_unique<ui::ImmediateDrawer>(window_.get());
  imgui_drawer_ = std::make_unique<ui::ImGuiDrawer>(window_.get());
  ui::KitOverlays::Sources sources;
  sources.function_count = [this]() -> size_t { return runtime_ ? runtime_->image().functions.size() : 0; };
  sources.achievements = [this]() -> system::AchievementManager* {
    return runtime_ ? &runtime_->achievement_manager() : nullptr;
  };
  kit_overlays_ = std::make_unique<ui::KitOverlays>(imgui_drawer_.get(), window_.get(), std::move(sources));
  // Without a display the system dialogs answer at once.
  if (!ui::SDLWindowedAppContext::IsHeadless()) platform::SetSystemDialogDrawer(imgui_drawer_.get());
  achievements_overlay_ = CreateAchievementsOverlay();
  OnOverlaysReady();
  return true;
}

bool ReXApp::ConstructRuntime(const PathConfig& paths) {
  if (paths.game_data_root.empty()) {
    ui::ShowErrorMessageBox(window_.get(), "--game_data_root was not provided.");
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(paths.game_data_root, ec)) {
    ui::ShowErrorMessageBox(window_.get(),
                            fmt::format("--game_data_root does not exist: {}", paths.game_data_root.string()));
    return false;
  }
  paths_ = paths;
  runtime_ = std::make_unique<Runtime>(paths);
  OnRuntimeCreated();
  if (uint32_t status = runtime_->Setup(image_, options_, ui::SDLWindowedAppContext::IsHeadless())) {
    RuntimeLog().error("Runtime setup failed: {:08X}", status);
    runtime_.reset();
    return false;
  }
  // The input system was built without a window; its drivers get it now.
  if (runtime_->input_system()) runtime_->input_system()->AttachWindow(window_.get());
  OnRuntimeSetUp();
  // The window shows the guest's frames from now on.
  if (graphics::GraphicsSystem* graphics = runtime_->graphics_system(); graphics && window_) {
    if (std::shared_ptr<gfx::Presenter> presenter = graphics->presenter()) window_->SetPresenter(presenter.get());
  }
  std::string entry = GetEntryImagePath();
  std::filesystem::path entry_path;
  if (entry.rfind("game:\\", 0) == 0) {
    std::string rest = entry.substr(6);
    for (char& c : rest) c = c == '\\' ? '/' : c;
    entry_path = paths.game_data_root / rest;
  } else {
    entry_path = entry;
  }
  if (!std::filesystem::is_regular_file(entry_path, ec)) {
    ui::ShowErrorMessageBox(window_.get(), fmt::format("Entrypoint XEX not found: {}", entry_path.string()));
    runtime_.reset();
    return false;
  }
  if (uint32_t status = runtime_->LoadEntryImage(entry_path)) {
    ui::ShowErrorMessageBox(window_.get(), fmt::format("Failed to load XEX ({}): {:08X}", entry_path.string(), status));
    runtime_.reset();
    return false;
  }
  OnImageLoaded();
  OnPostSetup();
  return true;
}

void ReXApp::LaunchModule() {
  auto alive = kit_alive_;
  app_context().CallInUIThreadDeferred([this, alive] {
    if (alive->load()) RunModuleLaunch();
  });
}

void ReXApp::RunModuleLaunch() {
  if (!runtime_ || closing_ || shutting_down_) return;
  if (!achievement_notifier_) achievement_notifier_ = CreateAchievementNotifier();
  runtime_->achievement_manager().SetCallback([notifier = achievement_notifier_.get()](const auto& event) {
    if (notifier) notifier->Push(event);
  });
  OnBeforeModuleLaunch();
  if (!runtime_->PrepareMainThread()) {
    RuntimeLog().error("Failed to launch module");
    app_context().QuitFromUIThread(1);
    return;
  }
  OnModuleThreadPrepared(*runtime_);
  auto alive = kit_alive_;
  // A title that leaves ends the program as the host's quit does: the window closes.
  platform::SetTitleExitHandler([this, alive] {
    app_context().CallInUIThreadDeferred([this, alive] {
      if (!alive->load() || closing_) return;
      if (window_ && window_->IsOpen()) {
        window_->RequestClose();
      } else {
        app_context().QuitFromUIThread();
      }
    });
  });
  runtime_->ResumeMainThread();
  waiter_ = std::thread([this, alive] {
    int code = runtime_->WaitForMainThread();
    app_context().CallInUIThreadDeferred([this, alive, code] {
      if (!alive->load()) return;
      OnModuleThreadEnded(code);
      RuntimeLog().info("Execution complete");
      if (!closing_) app_context().QuitFromUIThread();
    });
  });
}

void ReXApp::OnDestroy() {
  shutting_down_ = true;
  OnShutdown();
  if (runtime_) runtime_->achievement_manager().SetCallback(nullptr);
  if (waiter_.joinable()) waiter_.join();
  FlushLogs();
}

void ReXApp::OnClosing(ui::Window&) {
  RuntimeLog().info("Window closing, shutting down...");
  closing_ = true;
  kit_overlays_.reset();
  if (runtime_) runtime_->TerminateTitle();
  RuntimeLog().info("Title terminated; hard-exiting process.");
  FlushLogs();
  exit_(0);
}

}  // namespace rex
