#include "rex/input/sdl_input_driver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "rex/log.h"
#include "rex/platform/notifications.h"

namespace rex::input {
namespace {

struct ButtonMapping {
  SDL_GameControllerButton sdl;
  uint16_t mask;
};
// SDL's controller buttons as the console's buttons word has them.
constexpr ButtonMapping kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, buttons::kDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, buttons::kDpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, buttons::kDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, buttons::kDpadRight},
    {SDL_CONTROLLER_BUTTON_START, buttons::kStart},
    {SDL_CONTROLLER_BUTTON_BACK, buttons::kBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, buttons::kLeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, buttons::kRightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, buttons::kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, buttons::kRightShoulder},
    {SDL_CONTROLLER_BUTTON_GUIDE, buttons::kGuide},
    {SDL_CONTROLLER_BUTTON_A, buttons::kA},
    {SDL_CONTROLLER_BUTTON_B, buttons::kB},
    {SDL_CONTROLLER_BUTTON_X, buttons::kX},
    {SDL_CONTROLLER_BUTTON_Y, buttons::kY},
};

uint64_t NowMs() { return SDL_GetTicks64(); }

}  // namespace

uint16_t SdlButtonMask(int sdl_button) {
  for (const ButtonMapping& b : kButtons) {
    if (b.sdl == sdl_button) return b.mask;
  }
  return 0;
}

uint8_t SdlTriggerToPad(int16_t value) {
  if (value <= 0) return 0;
  return static_cast<uint8_t>(int32_t{value} * 255 / 32767);
}

int16_t SdlStickYToPad(int16_t value) { return value == -32768 ? int16_t{32767} : static_cast<int16_t>(-value); }

struct SDLInputDriver::Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
  DeviceInfo info;
  X_INPUT_GAMEPAD state{};
  uint16_t left_motor = 0;
  uint16_t right_motor = 0;
  uint64_t rumble_sent_ms = 0;
  KeystrokeQueue keystrokes;
};

SDLInputDriver::SDLInputDriver(ui::Window* window, int32_t z_order) : InputDriver(window, z_order) {}

SDLInputDriver::~SDLInputDriver() {
  if (!set_up_) return;
  SDL_DelEventWatch(&SDLInputDriver::EventWatch, this);
  SDL_LockJoysticks();
  {
    std::lock_guard guard(mutex_);
    for (auto& pad : pads_) SDL_GameControllerClose(pad->controller);
    pads_.clear();
  }
  SDL_UnlockJoysticks();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

uint32_t SDLInputDriver::Setup() {
  if (set_up_) return kInputSuccess;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    RuntimeLog().warn("game controllers unavailable: {}", SDL_GetError());
    return kInputNotConnected;
  }
  set_up_ = true;
  SDL_LockJoysticks();
  for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
  SDL_UnlockJoysticks();
  SDL_AddEventWatch(&SDLInputDriver::EventWatch, this);
  return kInputSuccess;
}

int SDLInputDriver::EventWatch(void* self, SDL_Event* event) {
  static_cast<SDLInputDriver*>(self)->HandleEvent(*event);
  return 0;
}

void SDLInputDriver::HandleEvent(const SDL_Event& event) {
  // SDL's joystick lock comes before mutex_ on every thread (SDL holds it while it pumps).
  struct JoystickLock {
    JoystickLock() { SDL_LockJoysticks(); }
    ~JoystickLock() { SDL_UnlockJoysticks(); }
  } lock;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Open(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      Close(event.cdevice.which);
      break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      SDL_JoystickID instance = event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which;
      std::lock_guard guard(mutex_);
      for (auto& pad : pads_) {
        if (pad->instance == instance) Refresh(*pad);
      }
      break;
    }
    default:
      break;
  }
}

void SDLInputDriver::Open(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device_index);
  {
    std::lock_guard guard(mutex_);
    for (auto& pad : pads_) {
      if (pad->instance == instance) return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) {
      RuntimeLog().warn("cannot open game controller {}: {}", device_index, SDL_GetError());
      return;
    }
    auto pad = std::make_unique<Pad>();
    pad->controller = controller;
    pad->instance = instance;
    pad->info.id = kSdlDeviceIdBase + static_cast<uint32_t>(instance) + 1;
    const char* name = SDL_GameControllerName(controller);
    pad->info.name = name ? name : "";
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller)), guid, sizeof(guid));
    pad->info.identifier = guid;
    Refresh(*pad);
    RuntimeLog().info("game controller connected: {} ({})", pad->info.name, pad->info.identifier);
    pads_.push_back(std::move(pad));
  }
  NotifyDevicesChanged();
  platform::PostNotification(platform::kNotifyInputDevicesChanged, 0);
}

void SDLInputDriver::Close(int32_t instance) {
  {
    std::lock_guard guard(mutex_);
    auto it = std::find_if(pads_.begin(), pads_.end(), [&](const auto& pad) { return pad->instance == instance; });
    if (it == pads_.end()) return;
    RuntimeLog().info("game controller disconnected: {}", (*it)->info.name);
    SDL_GameControllerClose((*it)->controller);
    pads_.erase(it);
  }
  NotifyDevicesChanged();
  platform::PostNotification(platform::kNotifyInputDevicesChanged, 0);
}

void SDLInputDriver::Refresh(Pad& pad) {
  uint16_t pressed = 0;
  for (const ButtonMapping& b : kButtons) {
    if (SDL_GameControllerGetButton(pad.controller, b.sdl)) pressed |= b.mask;
  }
  pad.keystrokes.PushButtonChanges(pad.state.buttons, pressed);
  auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad.controller, a); };
  pad.state.buttons = pressed;
  pad.state.left_trigger = SdlTriggerToPad(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  pad.state.right_trigger = SdlTriggerToPad(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  pad.state.left_x = axis(SDL_CONTROLLER_AXIS_LEFTX);
  pad.state.left_y = SdlStickYToPad(axis(SDL_CONTROLLER_AXIS_LEFTY));
  pad.state.right_x = axis(SDL_CONTROLLER_AXIS_RIGHTX);
  pad.state.right_y = SdlStickYToPad(axis(SDL_CONTROLLER_AXIS_RIGHTY));
}

SDLInputDriver::Pad* SDLInputDriver::Find(DeviceId device) {
  for (auto& pad : pads_) {
    if (pad->info.id == device) return pad.get();
  }
  return nullptr;
}

void SDLInputDriver::EnumerateDevices(std::vector<DeviceInfo>& devices) {
  std::lock_guard guard(mutex_);
  for (auto& pad : pads_) devices.push_back(pad->info);
}

uint32_t SDLInputDriver::GetDeviceState(DeviceId device, X_INPUT_STATE* state) {
  bool renew = false;
  {
    std::lock_guard guard(mutex_);
    Pad* pad = Find(device);
    if (!pad) return kInputNotConnected;
    if (!state) return kInputEmpty;
    std::memset(state, 0, sizeof(*state));
    if (is_active()) state->gamepad = pad->state;
    renew = (pad->left_motor || pad->right_motor) && NowMs() - pad->rumble_sent_ms >= kRumbleDurationMs / 2;
  }
  if (renew) {
    SDL_LockJoysticks();
    {
      std::lock_guard guard(mutex_);
      if (Pad* pad = Find(device)) Rumble(*pad, NowMs());
    }
    SDL_UnlockJoysticks();
  }
  return kInputSuccess;
}

uint32_t SDLInputDriver::GetDeviceCapabilities(DeviceId device, uint32_t, X_INPUT_CAPABILITIES* caps) {
  std::lock_guard guard(mutex_);
  if (!Find(device)) return kInputNotConnected;
  if (caps) FillGamepadCapabilities(caps);
  return kInputSuccess;
}

void SDLInputDriver::Rumble(Pad& pad, uint64_t now_ms) {
  pad.rumble_sent_ms = now_ms;
  uint32_t duration = (pad.left_motor || pad.right_motor) ? kRumbleDurationMs : 0;
  SDL_GameControllerRumble(pad.controller, pad.left_motor, pad.right_motor, duration);
}

uint32_t SDLInputDriver::SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) {
  // SDL's joystick lock comes first, as on the thread that pumps events.
  SDL_LockJoysticks();
  uint32_t result = kInputNotConnected;
  {
    std::lock_guard guard(mutex_);
    if (Pad* pad = Find(device)) {
      result = kInputSuccess;
      if (vibration) {
        pad->left_motor = vibration->left_motor_speed;
        pad->right_motor = vibration->right_motor_speed;
        Rumble(*pad, NowMs());
      }
    }
  }
  SDL_UnlockJoysticks();
  return result;
}

uint32_t SDLInputDriver::GetDeviceKeystroke(DeviceId device, uint32_t, X_INPUT_KEYSTROKE* keystroke) {
  std::lock_guard guard(mutex_);
  Pad* pad = Find(device);
  if (!pad) return kInputNotConnected;
  return pad->keystrokes.Pop(keystroke);
}

}  // namespace rex::input
