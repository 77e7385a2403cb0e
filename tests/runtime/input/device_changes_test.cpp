// Controllers coming and going under a driver that wraps the game controller driver and guards its
// own bookkeeping with a mutex, as a host's observing driver does. SDL hands out controller events
// while it holds its joystick lock, and such a wrapper may call into SDL (a vibration) while it holds
// its mutex; if the device list were rebuilt inside SDL's event handling, the wrapper's mutex would be
// taken under SDL's lock on one thread and the other way round on another. The list is rebuilt by the
// next query instead.
#include <SDL2/SDL.h>

#include <atomic>

#include "input_test.h"
#include "rex/input/sdl_input_driver.h"

namespace rex::input {
namespace {

class WrappingDriver final : public InputDriver {
 public:
  explicit WrappingDriver(std::unique_ptr<InputDriver> inner) : InputDriver(nullptr, 0), inner_(std::move(inner)) {
    inner_->set_devices_changed_callback([this] { NotifyDevicesChanged(); });
  }
  uint32_t Setup() override { return inner_->Setup(); }
  void EnumerateDevices(std::vector<DeviceInfo>& devices) override {
    std::lock_guard guard(mutex_);
    if (inside_sdl.load()) ++listed_inside_sdl;
    inner_->EnumerateDevices(devices);
  }
  uint32_t GetDeviceState(DeviceId device, X_INPUT_STATE* state) override {
    return inner_->GetDeviceState(device, state);
  }
  uint32_t GetDeviceCapabilities(DeviceId device, uint32_t flags, X_INPUT_CAPABILITIES* caps) override {
    return inner_->GetDeviceCapabilities(device, flags, caps);
  }
  uint32_t SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) override {
    std::lock_guard guard(mutex_);  // held while SDL is called
    return inner_->SetDeviceVibration(device, vibration);
  }
  uint32_t GetDeviceKeystroke(DeviceId device, uint32_t flags, X_INPUT_KEYSTROKE* keystroke) override {
    return inner_->GetDeviceKeystroke(device, flags, keystroke);
  }
  std::string name() const override { return "wrapping"; }

  // Set by the test while SDL handles joystick events.
  std::atomic<bool> inside_sdl{false};
  int listed_inside_sdl = 0;

 private:
  std::unique_ptr<InputDriver> inner_;
  std::mutex mutex_;
};

class DeviceChanges : public test::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    auto driver = std::make_unique<WrappingDriver>(std::make_unique<SDLInputDriver>(nullptr, 0));
    ASSERT_EQ(driver->Setup(), kInputSuccess);
    wrapper_ = driver.get();
    system_->AddDriver(std::move(driver));
  }

  SDL_Joystick* Attach() {
    wrapper_->inside_sdl = true;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "wrapped pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    SDL_GameControllerUpdate();
    wrapper_->inside_sdl = false;
    return joystick;
  }
  void Detach(SDL_Joystick* joystick) {
    wrapper_->inside_sdl = true;
    SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    SDL_GameControllerUpdate();
    wrapper_->inside_sdl = false;
  }

  WrappingDriver* wrapper_ = nullptr;
};

TEST_F(DeviceChanges, TheDeviceListIsRebuiltByTheNextQueryNotInsideSdlsEventHandling) {
  SDL_Joystick* joystick = Attach();
  ASSERT_NE(joystick, nullptr) << SDL_GetError();
  EXPECT_EQ(wrapper_->listed_inside_sdl, 0);

  // The title's next poll finds the new controller; a vibration through the wrapper reaches it.
  auto state = Record<X_INPUT_STATE>();
  EXPECT_EQ(XInputGetState(0, state), kInputSuccess);
  ASSERT_EQ(system_->devices().size(), 1u);
  auto vibration = Record<X_INPUT_VIBRATION>();
  vibration->left_motor_speed = uint16_t{0};
  vibration->right_motor_speed = uint16_t{0};
  EXPECT_EQ(XInputSetState(0, vibration), kInputSuccess);

  Detach(joystick);
  EXPECT_EQ(wrapper_->listed_inside_sdl, 0);
  EXPECT_EQ(XInputGetState(0, state), kInputNotConnected);
  EXPECT_TRUE(system_->devices().empty());
}

}  // namespace
}  // namespace rex::input
