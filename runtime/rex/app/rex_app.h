// The application skeleton: folders and logging, the window and its overlays, the runtime and the
// title's main thread, in a fixed order of virtual steps that an application overrides where it
// needs to.
//
// Start-up (OnInitialize, UI thread): SetupEnvironment (folders, OnEnvironmentPrepared, configuration
// file, logging), SetupPresentation (ConfigureRuntime, graphics plug-in, window, ImGui and
// the kit's overlays on F3, Backtick, F4 and F7), then
// OnFinalizePaths: paths given back continue at once with ConstructRuntime (runtime, image check,
// OnPostSetup) and LaunchModule; no paths hold the start-up until the application calls the resume
// callback. The module launch runs on the UI thread's queue: CreateAchievementNotifier,
// OnBeforeModuleLaunch, the title's main thread created suspended, OnModuleThreadPrepared, resumed;
// when it ends, "Execution complete" and the UI loop quits. Closing the window ends the process at
// once with exit code 0; a title that leaves (platform::XLaunchNewImage) closes the window.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "rex/app/runtime.h"
#include "rex/ui/achievements.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/kit_overlays.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex {

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

class ReXApp : public ui::WindowedApp, public ui::WindowListener, public ui::WindowInputListener {
 public:
  ReXApp(ui::WindowedAppContext& context, std::string name, ImageDescription image, std::string usage = {});
  ~ReXApp() override;

  bool OnInitialize() override;
  void OnDestroy() override;

  ui::Window* window() const { return window_.get(); }
  Runtime* runtime() const { return runtime_.get(); }
  ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_.get(); }
  ui::ImmediateDrawer* immediate_drawer() const { return immediate_drawer_.get(); }
  ui::KitOverlays* kit_overlays() const { return kit_overlays_.get(); }
  ui::AchievementNotificationDialog* achievement_notifier() const { return achievement_notifier_.get(); }
  const PathConfig& paths() const { return paths_; }
  const RuntimeOptions& runtime_options() const { return options_; }
  bool closing() const { return closing_; }

  // How the window-close path ends the process (tests replace it).
  void set_exit_function(std::function<void(int)> exit) { exit_ = std::move(exit); }

  void OnClosing(ui::Window& window) override;

 protected:
  virtual void ConfigureRuntime(RuntimeOptions& options) { (void)options; }
  // The entry image; "game:\" stands for the game data folder.
  virtual std::string GetEntryImagePath() { return "game:\\default.xex"; }
  virtual void OnPostSetup() {}
  virtual void OnOverlaysReady() {}
  virtual void OnShutdown() {}
  virtual void OnEnvironmentPrepared(PathConfig& paths) { (void)paths; }
  virtual std::optional<PathConfig> OnFinalizePaths(const PathConfig& paths,
                                                    std::function<void(PathConfig)> resume) {
    (void)resume;
    return paths;
  }
  virtual void OnRuntimeCreated() {}
  virtual void OnRuntimeSetUp() {}
  virtual void OnLoggingStarted() {}
  virtual void OnImageLoaded() {}
  virtual void OnBeforeModuleLaunch() {}
  virtual void OnModuleThreadPrepared(Runtime& runtime) { (void)runtime; }
  virtual void OnModuleThreadEnded(int exit_code) { (void)exit_code; }
  virtual std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawerWithoutGraphics() { return nullptr; }
  virtual std::unique_ptr<ui::ImGuiDialog> CreateAchievementsOverlay() { return nullptr; }
  virtual std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementNotifier() { return nullptr; }

  virtual bool SetupEnvironment();
  virtual bool ConstructRuntime(const PathConfig& paths);
  virtual bool SetupPresentation();
  virtual void LaunchModule();

 private:
  void RunModuleLaunch();

  ImageDescription image_;
  RuntimeOptions options_;
  PathConfig paths_;
  std::shared_ptr<std::atomic<bool>> kit_alive_ = std::make_shared<std::atomic<bool>>(true);
  std::unique_ptr<ui::Window> window_;
  std::unique_ptr<ui::ImGuiDrawer> imgui_drawer_;
  std::unique_ptr<ui::ImmediateDrawer> immediate_drawer_;
  std::unique_ptr<ui::ImGuiDialog> achievements_overlay_;
  std::unique_ptr<ui::KitOverlays> kit_overlays_;
  std::unique_ptr<ui::AchievementNotificationDialog> achievement_notifier_;
  std::unique_ptr<Runtime> runtime_;
  std::thread waiter_;
  std::atomic<bool> closing_{false};
  bool shutting_down_ = false;
  std::function<void(int)> exit_;
};

}  // namespace rex
