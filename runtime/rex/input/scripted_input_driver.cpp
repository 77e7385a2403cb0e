#include "rex/input/scripted_input_driver.h"

#include <algorithm>
#include <cstring>

namespace rex::input {

ScriptedInputDriver::Device* ScriptedInputDriver::Find(DeviceId device) {
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.info.id == device; });
  return it == devices_.end() ? nullptr : &*it;
}

void ScriptedInputDriver::EnumerateDevices(std::vector<DeviceInfo>& devices) {
  std::lock_guard guard(mutex_);
  for (const Device& d : devices_) devices.push_back(d.info);
}

uint32_t ScriptedInputDriver::GetDeviceState(DeviceId device, X_INPUT_STATE* state) {
  std::lock_guard guard(mutex_);
  Device* d = Find(device);
  if (!d) return kInputNotConnected;
  if (!state) return kInputEmpty;
  std::memset(state, 0, sizeof(*state));
  if (!is_active()) return kInputSuccess;
  state->gamepad.buttons = d->pad.buttons;
  state->gamepad.left_trigger = d->pad.left_trigger;
  state->gamepad.right_trigger = d->pad.right_trigger;
  state->gamepad.left_x = d->pad.left_x;
  state->gamepad.left_y = d->pad.left_y;
  state->gamepad.right_x = d->pad.right_x;
  state->gamepad.right_y = d->pad.right_y;
  return kInputSuccess;
}

uint32_t ScriptedInputDriver::GetDeviceCapabilities(DeviceId device, uint32_t, X_INPUT_CAPABILITIES* caps) {
  std::lock_guard guard(mutex_);
  if (!Find(device)) return kInputNotConnected;
  if (caps) FillGamepadCapabilities(caps);
  return kInputSuccess;
}

uint32_t ScriptedInputDriver::SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) {
  std::lock_guard guard(mutex_);
  Device* d = Find(device);
  if (!d) return kInputNotConnected;
  if (vibration) d->vibration = std::make_pair(vibration->left_motor_speed.get(), vibration->right_motor_speed.get());
  return kInputSuccess;
}

uint32_t ScriptedInputDriver::GetDeviceKeystroke(DeviceId device, uint32_t, X_INPUT_KEYSTROKE* keystroke) {
  std::shared_ptr<KeystrokeQueue> queue;
  {
    std::lock_guard guard(mutex_);
    Device* d = Find(device);
    if (!d) return kInputNotConnected;
    queue = d->keystrokes;
  }
  return queue->Pop(keystroke);
}

void ScriptedInputDriver::Connect(DeviceInfo info) {
  {
    std::lock_guard guard(mutex_);
    if (Device* d = Find(info.id)) {
      d->info = std::move(info);
    } else {
      devices_.push_back(Device{std::move(info)});
    }
  }
  NotifyDevicesChanged();
}

void ScriptedInputDriver::Disconnect(DeviceId device) {
  {
    std::lock_guard guard(mutex_);
    std::erase_if(devices_, [&](const Device& d) { return d.info.id == device; });
  }
  NotifyDevicesChanged();
}

void ScriptedInputDriver::SetPad(DeviceId device, const Pad& pad) {
  std::lock_guard guard(mutex_);
  Device* d = Find(device);
  if (!d) return;
  d->keystrokes->PushButtonChanges(d->pad.buttons, pad.buttons);
  d->pad = pad;
}

std::optional<std::pair<uint16_t, uint16_t>> ScriptedInputDriver::Vibration(DeviceId device) const {
  std::lock_guard guard(mutex_);
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.info.id == device; });
  return it == devices_.end() ? std::nullopt : it->vibration;
}

}  // namespace rex::input
