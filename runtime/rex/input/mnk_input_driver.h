// The keyboard and mouse as one pad: held keys and mouse buttons give buttons, triggers and full stick
// deflections through one key table; key and button transitions queue keystrokes. It listens to the
// window's input once the window is available.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "rex/input/input_driver.h"
#include "rex/ui/window.h"

namespace rex::input {

// What a key or mouse button gives while held.
struct MnkBinding {
  enum class Input { kKey, kMouseButton };
  enum class Target { kButton, kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger };
  Input input;
  int32_t code;     // an SDL key code, or a ui::MouseEvent::Button value
  Target target;
  int32_t value;    // the button's mask, a stick deflection or a trigger value
};

// The kit's key table (Escape gives Start).
std::span<const MnkBinding> MnkBindings();

class MnkInputDriver : public InputDriver, public ui::WindowInputListener {
 public:
  MnkInputDriver(ui::Window* window, int32_t z_order);
  ~MnkInputDriver() override;

  uint32_t Setup() override { return kInputSuccess; }
  void EnumerateDevices(std::vector<DeviceInfo>& devices) override;
  uint32_t GetDeviceState(DeviceId device, X_INPUT_STATE* state) override;
  uint32_t GetDeviceCapabilities(DeviceId device, uint32_t flags, X_INPUT_CAPABILITIES* caps) override;
  uint32_t SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) override;
  uint32_t GetDeviceKeystroke(DeviceId device, uint32_t flags, X_INPUT_KEYSTROKE* keystroke) override;
  // Listens to the window's input from now on.
  void OnWindowAvailable(ui::Window* window) override;
  std::string name() const override { return "mnk"; }

  void OnKeyDown(ui::KeyEvent& event) override;
  void OnKeyUp(ui::KeyEvent& event) override;
  void OnMouseDown(ui::MouseEvent& event) override;
  void OnMouseUp(ui::MouseEvent& event) override;

 private:
  struct Held {
    MnkBinding::Input input;
    int32_t code;
    bool operator==(const Held&) const = default;
  };
  void Change(Held held, bool down);
  X_INPUT_GAMEPAD Compose() const;  // mutex_ held

  ui::Window* listening_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Held> held_;
  KeystrokeQueue keystrokes_;
};

}  // namespace rex::input
