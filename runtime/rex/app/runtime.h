// The runtime that runs the title: folders, the image description, the input and audio systems, the
// achievements and the title's main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "rex/audio/audio_system.h"
#include "rex/function_table.h"
#include "rex/input/input_system.h"
#include "rex/ui/achievements.h"

namespace rex {

class Runtime;
namespace gfx {
class Presenter;
}

// The kit's six folders and files, handed between the skeleton and the application.
struct PathConfig {
  std::filesystem::path game_data_root;
  std::filesystem::path user_data_root;
  std::filesystem::path update_data_root;
  std::filesystem::path cache_root;
  std::filesystem::path metadata_root;
  std::filesystem::path config_file;
};

// Status codes the runtime reports (0 is success).
namespace status {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kInvalidParameter = 0xC000000D;
inline constexpr uint32_t kNoSuchFile = 0xC000000F;
inline constexpr uint32_t kInvalidImageFormat = 0xC000007B;
inline constexpr uint32_t kDeviceError = 0xC0000185;
}  // namespace status

// The translated title: its code and image ranges and its function table.
struct ImageDescription {
  uint32_t code_base = 0;
  uint32_t code_size = 0;
  uint32_t image_base = 0;
  uint32_t image_size = 0;
  std::span<const FunctionTableEntry> functions;
  // Size of the kit's own C-runtime heap in MiB; 0 leaves it off.
  uint32_t crt_heap_size_mb = 0;
  // Extra set-up after the image is loaded; may be empty.
  std::function<void(Runtime&)> setup;
};

namespace graphics {

// A loaded graphics plug-in. The kit's own plug-in shows the guest's frames through the process's
// presenter (rex/gfx/presenter.h), which is also the frame source of screenshots and captures.
class GraphicsSystem {
 public:
  virtual ~GraphicsSystem() = default;
  virtual std::shared_ptr<gfx::Presenter> presenter() const { return nullptr; }
};

}  // namespace graphics

struct RuntimeOptions {
  std::string gpu_plugin = "xenos";
  // headless: true when no window shows the picture.
  std::function<std::unique_ptr<input::InputSystem>(bool headless)> input_system_factory;
  std::function<std::unique_ptr<audio::AudioSystem>()> audio_system_factory;
  std::function<void(Runtime&)> kernel_init;
  // The title's main thread body: runs on a host thread of its own (started suspended, resumed after
  // the application's OnModuleThreadPrepared); its result is the title's exit code. The default runs
  // an empty entry and returns 0.
  std::function<int(Runtime&)> run_title_main;
};

// Fills the kit's defaults: the "xenos" plug-in, the kit's input system (CreateDefaultInputSystem), the
// SDL audio output (the null output when SDL opens no device) and the empty title entry.
RuntimeOptions DefaultRuntimeOptions();

class Runtime {
 public:
  explicit Runtime(PathConfig paths);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Installs the function table and builds the input and audio systems. Returns a status.
  uint32_t Setup(const ImageDescription& image, RuntimeOptions options, bool headless);
  // Checks the executable image: an existing file that starts with "XEX2". The title's code is native,
  // so nothing of the image is loaded or decrypted. Mounts the game folder read-only as "game:" and the
  // title device (platform/storage_data.h) writable on its folder under the user data root.
  uint32_t LoadEntryImage(const std::filesystem::path& path);

  // The title's main thread: created suspended, then resumed; Wait returns its result.
  bool PrepareMainThread();
  void ResumeMainThread();
  int WaitForMainThread();
  bool main_thread_created() const { return main_thread_.joinable(); }
  // Marks the title as terminated (the process is about to end).
  void TerminateTitle() { terminated_ = true; }
  bool terminated() const { return terminated_; }

  const PathConfig& paths() const { return paths_; }
  const std::filesystem::path& user_data_root() const { return paths_.user_data_root; }
  const ImageDescription& image() const { return image_; }
  input::InputSystem* input_system() const { return input_.get(); }
  audio::AudioSystem* audio_system() const { return audio_.get(); }
  graphics::GraphicsSystem* graphics_system() const { return graphics_.get(); }
  system::AchievementManager& achievement_manager() { return achievements_; }

 private:
  void MountTitleDevice();

  PathConfig paths_;
  ImageDescription image_;
  RuntimeOptions options_;
  std::unique_ptr<input::InputSystem> input_;
  std::unique_ptr<audio::AudioSystem> audio_;
  std::unique_ptr<graphics::GraphicsSystem> graphics_;
  system::AchievementManager achievements_;
  std::thread main_thread_;
  std::mutex start_mutex_;
  std::condition_variable start_cv_;
  bool start_ = false;
  std::atomic<int> result_{0};
  std::atomic<bool> terminated_{false};
};

}  // namespace rex
