#include "rex/input/mnk_input_driver.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cstring>

namespace rex::input {
namespace {

using Input = MnkBinding::Input;
using Target = MnkBinding::Target;
constexpr int32_t kFull = 32767;

constexpr MnkBinding kBindings[] = {
    {Input::kKey, SDLK_UP, Target::kButton, buttons::kDpadUp},
    {Input::kKey, SDLK_DOWN, Target::kButton, buttons::kDpadDown},
    {Input::kKey, SDLK_LEFT, Target::kButton, buttons::kDpadLeft},
    {Input::kKey, SDLK_RIGHT, Target::kButton, buttons::kDpadRight},
    {Input::kKey, SDLK_ESCAPE, Target::kButton, buttons::kStart},
    {Input::kKey, SDLK_TAB, Target::kButton, buttons::kBack},
    {Input::kKey, SDLK_RETURN, Target::kButton, buttons::kA},
    {Input::kKey, SDLK_BACKSPACE, Target::kButton, buttons::kB},
    {Input::kKey, SDLK_q, Target::kButton, buttons::kX},
    {Input::kKey, SDLK_e, Target::kButton, buttons::kY},
    {Input::kKey, SDLK_PAGEUP, Target::kButton, buttons::kLeftShoulder},
    {Input::kKey, SDLK_PAGEDOWN, Target::kButton, buttons::kRightShoulder},
    {Input::kKey, SDLK_z, Target::kLeftTrigger, 255},
    {Input::kKey, SDLK_c, Target::kRightTrigger, 255},
    {Input::kKey, SDLK_w, Target::kLeftY, kFull},
    {Input::kKey, SDLK_s, Target::kLeftY, -kFull},
    {Input::kKey, SDLK_a, Target::kLeftX, -kFull},
    {Input::kKey, SDLK_d, Target::kLeftX, kFull},
    {Input::kKey, SDLK_i, Target::kRightY, kFull},
    {Input::kKey, SDLK_k, Target::kRightY, -kFull},
    {Input::kKey, SDLK_j, Target::kRightX, -kFull},
    {Input::kKey, SDLK_l, Target::kRightX, kFull},
    {Input::kMouseButton, static_cast<int32_t>(ui::MouseEvent::Button::kLeft), Target::kButton, buttons::kA},
    {Input::kMouseButton, static_cast<int32_t>(ui::MouseEvent::Button::kRight), Target::kButton, buttons::kB},
};

const MnkBinding* BindingOf(Input input, int32_t code) {
  for (const MnkBinding& b : kBindings) {
    if (b.input == input && b.code == code) return &b;
  }
  return nullptr;
}

int16_t Clamp(int32_t v) { return static_cast<int16_t>(std::clamp(v, -kFull, kFull)); }

}  // namespace

std::span<const MnkBinding> MnkBindings() { return kBindings; }

MnkInputDriver::MnkInputDriver(ui::Window* window, int32_t z_order) : InputDriver(window, z_order) {}

MnkInputDriver::~MnkInputDriver() {
  if (listening_) listening_->RemoveInputListener(this);
}

void MnkInputDriver::OnWindowAvailable(ui::Window* window) {
  InputDriver::OnWindowAvailable(window);
  if (listening_ == window) return;
  if (listening_) listening_->RemoveInputListener(this);
  listening_ = window;
  if (window) window->AddInputListener(this);
}

void MnkInputDriver::EnumerateDevices(std::vector<DeviceInfo>& devices) {
  DeviceInfo info;
  info.id = kKeyboardMouseDevice;
  info.name = "Keyboard and mouse";
  info.keyboard_mouse = true;
  devices.push_back(std::move(info));
}

X_INPUT_GAMEPAD MnkInputDriver::Compose() const {
  uint16_t pressed = 0;
  int32_t lt = 0, rt = 0, lx = 0, ly = 0, rx = 0, ry = 0;
  for (const Held& h : held_) {
    const MnkBinding* b = BindingOf(h.input, h.code);
    if (!b) continue;
    switch (b->target) {
      case Target::kButton: pressed |= static_cast<uint16_t>(b->value); break;
      case Target::kLeftTrigger: lt = std::max(lt, b->value); break;
      case Target::kRightTrigger: rt = std::max(rt, b->value); break;
      case Target::kLeftX: lx += b->value; break;
      case Target::kLeftY: ly += b->value; break;
      case Target::kRightX: rx += b->value; break;
      case Target::kRightY: ry += b->value; break;
    }
  }
  X_INPUT_GAMEPAD pad{};
  pad.buttons = pressed;
  pad.left_trigger = static_cast<uint8_t>(lt);
  pad.right_trigger = static_cast<uint8_t>(rt);
  pad.left_x = Clamp(lx);
  pad.left_y = Clamp(ly);
  pad.right_x = Clamp(rx);
  pad.right_y = Clamp(ry);
  return pad;
}

uint32_t MnkInputDriver::GetDeviceState(DeviceId device, X_INPUT_STATE* state) {
  if (device != kKeyboardMouseDevice) return kInputNotConnected;
  if (!state) return kInputEmpty;
  std::memset(state, 0, sizeof(*state));
  if (!is_active()) return kInputSuccess;
  std::lock_guard guard(mutex_);
  state->gamepad = Compose();
  return kInputSuccess;
}

uint32_t MnkInputDriver::GetDeviceCapabilities(DeviceId device, uint32_t, X_INPUT_CAPABILITIES* caps) {
  if (device != kKeyboardMouseDevice) return kInputNotConnected;
  if (caps) FillGamepadCapabilities(caps);
  return kInputSuccess;
}

uint32_t MnkInputDriver::SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION*) {
  return device == kKeyboardMouseDevice ? kInputSuccess : kInputNotConnected;
}

uint32_t MnkInputDriver::GetDeviceKeystroke(DeviceId device, uint32_t, X_INPUT_KEYSTROKE* keystroke) {
  if (device != kKeyboardMouseDevice) return kInputNotConnected;
  return keystrokes_.Pop(keystroke);
}

void MnkInputDriver::Change(Held held, bool down) {
  if (!BindingOf(held.input, held.code)) return;
  std::lock_guard guard(mutex_);
  uint16_t before = Compose().buttons;
  auto it = std::find(held_.begin(), held_.end(), held);
  if (down && it == held_.end()) held_.push_back(held);
  if (!down && it != held_.end()) held_.erase(it);
  keystrokes_.PushButtonChanges(before, Compose().buttons);
}

void MnkInputDriver::OnKeyDown(ui::KeyEvent& event) {
  if (!event.repeat) Change({Input::kKey, event.key_code}, true);
}
void MnkInputDriver::OnKeyUp(ui::KeyEvent& event) { Change({Input::kKey, event.key_code}, false); }
void MnkInputDriver::OnMouseDown(ui::MouseEvent& event) {
  Change({Input::kMouseButton, static_cast<int32_t>(event.button)}, true);
}
void MnkInputDriver::OnMouseUp(ui::MouseEvent& event) {
  Change({Input::kMouseButton, static_cast<int32_t>(event.button)}, false);
}

}  // namespace rex::input
