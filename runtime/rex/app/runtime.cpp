#include "rex/app/runtime.h"

#include <fstream>

#include "rex/gfx/presenter.h"
#include "rex/image.h"
#include "rex/kernel/vfs.h"
#include "rex/log.h"
#include "rex/memory.h"
#include "rex/platform/content.h"
#include "rex/platform/storage_data.h"
#include "rex/platform/users.h"
#include "rex/system/kernel_state.h"
#include "rex/title_main.h"

namespace rex {

RuntimeOptions DefaultRuntimeOptions() {
  RuntimeOptions options;
  options.gpu_plugin = "xenos";
  options.input_system_factory = input::CreateDefaultInputSystem;
  options.audio_system_factory = [] { return std::make_unique<audio::SdlAudioSystem>(); };
  options.run_title_main = [](Runtime&) { return static_cast<int>(RunTitleMainThread(EmptyProgramMain.address())); };
  return options;
}

Runtime::Runtime(PathConfig paths) : paths_(std::move(paths)) {}

Runtime::~Runtime() {
  if (main_thread_.joinable()) {
    {
      // A main thread that was never resumed ends without running the title.
      std::lock_guard lock(start_mutex_);
      if (!start_) terminated_ = true;
    }
    ResumeMainThread();
    main_thread_.join();
  }
  platform::UserServices::Get().Configure({}, nullptr);
  platform::ContentServices::Get().Configure({});
  if (input::ActiveInputSystem() == input_.get()) input::SetActiveInputSystem(nullptr);
  if (system::kernel_state()->audio_system() == audio_.get()) system::kernel_state()->set_audio_system(nullptr);
}

namespace {

// The kit's graphics plug-in: the guest's frames go to the process's presenter.
class KitGraphicsSystem final : public graphics::GraphicsSystem {
 public:
  std::shared_ptr<gfx::Presenter> presenter() const override { return gfx::GuestPresenter(); }
};

}  // namespace

uint32_t Runtime::Setup(const ImageDescription& image, RuntimeOptions options, bool headless) {
  image_ = image;
  graphics_ = std::make_unique<KitGraphicsSystem>();
  options_ = std::move(options);
  if (!image_.functions.empty()) FunctionTable::Get().Install(image_.functions);
  if (options_.input_system_factory) input_ = options_.input_system_factory(headless);
  if (!input_) input_ = std::make_unique<input::InputSystem>();
  input::SetActiveInputSystem(input_.get());
  if (options_.audio_system_factory) audio_ = options_.audio_system_factory();
  if (!audio_) audio_ = std::make_unique<audio::AudioSystem>();
  system::kernel_state()->set_audio_system(audio_.get());
  platform::UserServices::Get().Configure(paths_.user_data_root, &achievements_);
  platform::ContentServices::Get().Configure(paths_.user_data_root);
  if (options_.kernel_init) options_.kernel_init(*this);
  RuntimeLog().info("Runtime set up: code {:08X}+{:X}, image {:08X}+{:X}, {} title functions, audio device {}",
                    image_.code_base, image_.code_size, image_.image_base, image_.image_size,
                    image_.functions.size(), audio_->device_name());
  return status::kSuccess;
}

uint32_t Runtime::LoadEntryImage(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return status::kNoSuchFile;
  char magic[4] = {};
  file.read(magic, 4);
  if (file.gcount() != 4) return status::kInvalidImageFormat;
  if (std::string_view(magic, 4) != "XEX2") return status::kInvalidImageFormat;
  RuntimeLog().info("Entry image {} checked; the title's code is native, so the image's code is not loaded",
                    path.string());
  // The title's data at its addresses, and its game folder as the console's game device.
  GuestMemory::InstallFaultHandler();
  if (!image::Load()) return status::kInvalidImageFormat;
  if (!kernel::VirtualFileSystem::Get().Mount("game", paths_.game_data_root, false)) {
    RuntimeLog().error("cannot mount the game folder {}", paths_.game_data_root.string());
    return status::kNoSuchFile;
  }
  MountTitleDevice();
  if (image_.setup) image_.setup(*this);
  return status::kSuccess;
}

void Runtime::MountTitleDevice() {
  // The files the title writes outside its saves; without a user data root the title writes nothing.
  if (paths_.user_data_root.empty()) {
    RuntimeLog().warn("no user data folder: the title device {}: is not mounted", platform::data::kTitleDevice);
    return;
  }
  const std::filesystem::path folder = paths_.user_data_root / platform::data::kTitleDeviceFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !kernel::VirtualFileSystem::Get().Mount(platform::data::kTitleDevice, folder, true)) {
    RuntimeLog().error("cannot mount the title device on {}: {}", folder.string(),
                       ec ? ec.message() : std::string("not a folder"));
  }
}

bool Runtime::PrepareMainThread() {
  if (main_thread_.joinable() || !options_.run_title_main) return false;
  main_thread_ = std::thread([this] {
    {
      std::unique_lock lock(start_mutex_);
      start_cv_.wait(lock, [this] { return start_; });
    }
    if (terminated_) return;
    result_ = options_.run_title_main(*this);
  });
  return true;
}

void Runtime::ResumeMainThread() {
  std::lock_guard lock(start_mutex_);
  start_ = true;
  start_cv_.notify_all();
}

int Runtime::WaitForMainThread() {
  if (main_thread_.joinable()) main_thread_.join();
  return result_;
}

}  // namespace rex
