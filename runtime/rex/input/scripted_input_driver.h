// A driver whose devices and states a test sets: the pad back end of the test fixtures.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "rex/input/input_driver.h"

namespace rex::input {

class ScriptedInputDriver final : public InputDriver {
 public:
  // A pad's state in host order.
  struct Pad {
    uint16_t buttons = 0;
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
  };

  explicit ScriptedInputDriver(int32_t z_order = 0) : InputDriver(nullptr, z_order) {}

  uint32_t Setup() override { return setup_result_; }
  void EnumerateDevices(std::vector<DeviceInfo>& devices) override;
  uint32_t GetDeviceState(DeviceId device, X_INPUT_STATE* state) override;
  uint32_t GetDeviceCapabilities(DeviceId device, uint32_t flags, X_INPUT_CAPABILITIES* caps) override;
  uint32_t SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) override;
  uint32_t GetDeviceKeystroke(DeviceId device, uint32_t flags, X_INPUT_KEYSTROKE* keystroke) override;
  std::string name() const override { return "scripted"; }

  void set_setup_result(uint32_t result) { setup_result_ = result; }
  // Connects a device (reporting the change), or removes it.
  void Connect(DeviceInfo info);
  void Disconnect(DeviceId device);
  // Sets a connected device's state; button changes queue keystrokes.
  void SetPad(DeviceId device, const Pad& pad);
  // The last motor speeds a device was given (left, right).
  std::optional<std::pair<uint16_t, uint16_t>> Vibration(DeviceId device) const;

 private:
  struct Device {
    DeviceInfo info;
    Pad pad;
    std::optional<std::pair<uint16_t, uint16_t>> vibration;
    std::shared_ptr<KeystrokeQueue> keystrokes = std::make_shared<KeystrokeQueue>();
  };
  uint32_t setup_result_ = kInputSuccess;
  mutable std::mutex mutex_;
  std::vector<Device> devices_;
  Device* Find(DeviceId device);
};

}  // namespace rex::input
