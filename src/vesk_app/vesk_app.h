// The Vesk application: the kit's skeleton with the host's settings files, first-run check, host
// settings, window mouse input, host menu and achievement toast.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "import_dialog/import_data.h"
#include "rex/app/rex_app.h"
#include "rex/platform/frame_source.h"
#include "vesk_app/host_services.h"
#include "vesk_app/mouse_queue.h"

namespace vesk {

class PcMenuDialog;
class ImportDialog;
class PackageFileChooser;

inline constexpr const char* kInternalName = "vesk-console-edition";
inline constexpr const char* kWindowTitle = "Veskfall - Console Edition";
inline constexpr const char* kSettingsFileName = "vesk.toml";
inline constexpr const char* kDefaultsFileName = "pc_defaults.toml";
inline constexpr const char* kEntryFileName = "default.xex";

// The translated title's image description.
rex::ImageDescription TitleImage();

// Creates the user data folder, seeds the settings file there from the defaults file of exe_folder
// (never overwriting it) and makes it the configuration file.
void PrepareSettingsFiles(rex::PathConfig& paths, const std::filesystem::path& exe_folder);

// The refresh rate to ask for a width x height full-screen mode: the highest from 60 to 100 Hz among
// the modes of that size (the first of equal ones); none when there is no such mode.
std::optional<int32_t> ChooseRefreshRate(const std::vector<rex::ui::DisplayMode>& modes, int32_t width,
                                         int32_t height);

// The process: settings from the command line and the environment, the UI thread, the application.
// Returns the exit code.
int RunProcess(int argc, char** argv);

class VeskApp : public rex::ReXApp {
 public:
  static std::unique_ptr<rex::ui::WindowedApp> Create(rex::ui::WindowedAppContext& context);
  explicit VeskApp(rex::ui::WindowedAppContext& context);
  ~VeskApp() override;

  // Brings the window and presentation in line with the host settings; acts only on what changed.
  void ApplyHostSettings();
  void OpenHostMenuPage(HostMenu page);
  // Maps a window mouse position onto the game's canvas and hands it to the mouse event queue.
  CanvasPoint MapToCanvas(const rex::ui::MouseEvent& event);

  void OnMouseDown(rex::ui::MouseEvent& event) override;
  void OnMouseMove(rex::ui::MouseEvent& event) override;
  void OnMouseUp(rex::ui::MouseEvent& event) override;
  void OnMouseWheel(rex::ui::MouseEvent& event) override;
  // F12 asks for a screenshot.
  void OnKeyDown(rex::ui::KeyEvent& event) override;
  void OnFocusChanged(bool focused) override;

  PcMenuDialog* pc_menu_dialog() const { return pc_menu_dialog_.get(); }
  ImportDialog* import_dialog() const { return import_dialog_.get(); }
  PackageFileChooser* package_chooser() const { return package_chooser_.get(); }
  bool is_alive() const { return alive_->load(); }

  void PrepareSettingsFiles(rex::PathConfig& paths);
  void LoadGameSettings();

  // Asks the user for the game package or a disc image in a chooser over the game window; `chosen`
  // gets the file, or an empty path when nothing was chosen (cancelled, no window, or a chooser is
  // already open), on the UI thread.
  void ChoosePackageFile(std::function<void(std::filesystem::path)> chosen);

 protected:
  void ConfigureRuntime(rex::RuntimeOptions& options) override;
  void OnPostSetup() override;
  void OnShutdown() override;
  void OnEnvironmentPrepared(rex::PathConfig& paths) override { PrepareSettingsFiles(paths); }
  std::optional<rex::PathConfig> OnFinalizePaths(const rex::PathConfig& paths,
                                                 std::function<void(rex::PathConfig)> resume) override;
  void OnBeforeModuleLaunch() override { LoadGameSettings(); }
  void OnModuleThreadPrepared(rex::Runtime& runtime) override;
  std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementNotifier() override;
  // The game version the first-run import accepts: the list of game files beside the program.
  // Throws RequiredFilesError.
  virtual RequiredFileTable RequiredGameFiles() const;
  // Whether the first-run import dialog can be seen and answered: the window is open and drawn on a
  // display (not under a headless video driver).
  virtual bool CanShowImportDialog() const;
  // The picture screenshots and frame captures are taken from: the runtime's presenter (none before
  // the runtime exists).
  virtual std::shared_ptr<rex::platform::FrameSource> GuestFrameSource() const;

 private:
  void SubmitButton(const rex::ui::MouseEvent& event, bool down);

  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::string applied_display_mode_;
  std::string changed_display_device_;
  bool applied_vsync_ = false;
  bool vsync_applied_ = false;
  bool icon_applied_ = false;
  std::unique_ptr<PcMenuDialog> pc_menu_dialog_;
  std::unique_ptr<ImportDialog> import_dialog_;
  std::unique_ptr<PackageFileChooser> package_chooser_;
  std::jthread frame_capture_worker_;
  std::jthread input_replay_worker_;
};

}  // namespace vesk
