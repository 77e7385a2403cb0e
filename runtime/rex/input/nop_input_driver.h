// A driver with no devices: every query reports no device.
#pragma once

#include "rex/input/input_driver.h"

namespace rex::input {

class NopInputDriver final : public InputDriver {
 public:
  NopInputDriver(ui::Window* window, int32_t z_order) : InputDriver(window, z_order) {}
  uint32_t Setup() override { return kInputSuccess; }
  void EnumerateDevices(std::vector<DeviceInfo>&) override {}
  uint32_t GetDeviceState(DeviceId, X_INPUT_STATE*) override { return kInputNotConnected; }
  uint32_t GetDeviceCapabilities(DeviceId, uint32_t, X_INPUT_CAPABILITIES*) override { return kInputNotConnected; }
  uint32_t SetDeviceVibration(DeviceId, const X_INPUT_VIBRATION*) override { return kInputNotConnected; }
  uint32_t GetDeviceKeystroke(DeviceId, uint32_t, X_INPUT_KEYSTROKE*) override { return kInputNotConnected; }
  std::string name() const override { return "nop"; }
};

}  // namespace rex::input
