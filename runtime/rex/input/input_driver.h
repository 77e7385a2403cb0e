// A source of pad states: the interface every input driver implements, and the keystroke queue the
// drivers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "rex/input/input_records.h"

namespace rex::ui {
class Window;
}

namespace rex::input {

// The operations below are in the order other code relies on: destructor, Setup, EnumerateDevices,
// GetDeviceState, GetDeviceCapabilities, SetDeviceVibration, GetDeviceKeystroke, OnWindowAvailable.
// Records are the console's (big-endian); a driver writes a record only when it returns success.
class InputDriver {
 public:
  InputDriver(ui::Window* window, int32_t z_order) : window_(window), z_order_(z_order) {}
  virtual ~InputDriver() = default;
  InputDriver(const InputDriver&) = delete;
  InputDriver& operator=(const InputDriver&) = delete;

  // 0 when the driver can serve pads; otherwise it is not used.
  virtual uint32_t Setup() = 0;
  // Appends this driver's connected devices.
  virtual void EnumerateDevices(std::vector<DeviceInfo>& devices) = 0;
  virtual uint32_t GetDeviceState(DeviceId device, X_INPUT_STATE* state) = 0;
  virtual uint32_t GetDeviceCapabilities(DeviceId device, uint32_t flags, X_INPUT_CAPABILITIES* caps) = 0;
  virtual uint32_t SetDeviceVibration(DeviceId device, const X_INPUT_VIBRATION* vibration) = 0;
  // 0 with the oldest pending keystroke, kInputEmpty when none is pending (or keystroke is null).
  virtual uint32_t GetDeviceKeystroke(DeviceId device, uint32_t flags, X_INPUT_KEYSTROKE* keystroke) = 0;
  // The window exists now (it may come after the driver was added).
  virtual void OnWindowAvailable(ui::Window* window) { window_ = window; }
  virtual std::string name() const = 0;

  ui::Window* window() const { return window_; }
  int32_t z_order() const { return z_order_; }

  // Whether the driver's input counts now; with no callback installed it always does. An inactive
  // driver reports its devices at rest.
  void set_active_callback(std::function<bool()> callback) { active_callback_ = std::move(callback); }
  const std::function<bool()>& active_callback() const { return active_callback_; }
  bool is_active() const { return !active_callback_ || active_callback_(); }

  // Called by the driver when devices come or go (on whatever thread noticed it, with whatever locks it
  // holds); the input system installs it when the driver is added and rebuilds its device list at the
  // next query.
  void set_devices_changed_callback(std::function<void()> callback) { devices_changed_ = std::move(callback); }

 protected:
  void NotifyDevicesChanged() const {
    if (devices_changed_) devices_changed_();
  }

 private:
  ui::Window* window_;
  int32_t z_order_;
  std::function<bool()> active_callback_;
  std::function<void()> devices_changed_;
};

// Keystrokes of one device, oldest first; past kCapacity the oldest is dropped. Thread-safe.
class KeystrokeQueue {
 public:
  static constexpr size_t kCapacity = 64;

  // Queues the keystrokes of every button that changed between two buttons words.
  void PushButtonChanges(uint16_t before, uint16_t after);
  void Push(uint16_t virtual_key, uint16_t flags);
  // kInputSuccess with the oldest keystroke written (user index 0), kInputEmpty when none is queued
  // or keystroke is null.
  uint32_t Pop(X_INPUT_KEYSTROKE* keystroke);
  void Clear();

 private:
  struct Entry {
    uint16_t virtual_key;
    uint16_t flags;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace rex::input
