// The input system: the drivers, the device list, which devices feed which user, and the pad queries
// of the title's entries (pad_entries.h), which merge the states of every device of a user.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rex/input/input_driver.h"

namespace rex::input {

// Which devices feed which user. The operations are in the order other code relies on: destructor,
// UpdateDevices, DevicesForUser.
class DeviceAssignment {
 public:
  virtual ~DeviceAssignment() = default;
  // The devices now connected, in driver order.
  virtual void UpdateDevices(const std::vector<DeviceInfo>& devices) = 0;
  // Empties devices, then fills it with the devices of user.
  virtual void DevicesForUser(uint32_t user, std::vector<DeviceId>& devices) = 0;
};

// The kit's own assignment: user n gets the n-th connected pad; user 0 also the keyboard and mouse.
class DefaultDeviceAssignment final : public DeviceAssignment {
 public:
  void UpdateDevices(const std::vector<DeviceInfo>& devices) override;
  void DevicesForUser(uint32_t user, std::vector<DeviceId>& devices) override;

 private:
  std::mutex mutex_;
  std::vector<DeviceInfo> devices_;
};

class InputSystem {
 public:
  // Built without a window; AttachWindow hands it over once it exists.
  InputSystem();
  ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // Adds a driver that has been set up; it is asked for devices at once.
  void AddDriver(std::unique_ptr<InputDriver> driver);
  // Replaces the assignment (null brings back the kit's own) and gives it the device list.
  void SetDeviceAssignment(std::unique_ptr<DeviceAssignment> assignment);
  // The window exists: every driver's OnWindowAvailable, in driver order (UI thread).
  void AttachWindow(ui::Window* window);
  ui::Window* window() const { return window_; }
  const std::vector<std::unique_ptr<InputDriver>>& drivers() const { return drivers_; }

  // Asks every driver for its devices and hands the list to the assignment.
  void RefreshDevices();
  // The device list, refreshed first when a driver reported a change.
  std::vector<DeviceInfo> devices();

  // The title's queries for a user (below kUserCount), records not null; the entries check both.
  // State: every device of the user that answers is merged (buttons or-ed, the larger trigger, each
  // stick the one further from centre); the packet number grows only when the merged state changes.
  uint32_t GetState(uint32_t user, X_INPUT_STATE* state);
  // Vibration goes to every device of the user: success when one took it.
  uint32_t SetVibration(uint32_t user, const X_INPUT_VIBRATION* vibration);
  // The first device of the user that answers.
  uint32_t GetCapabilities(uint32_t user, uint32_t flags, X_INPUT_CAPABILITIES* caps);
  // The first pending keystroke of the user's devices, in assignment order, with the user's index.
  uint32_t GetKeystroke(uint32_t user, uint32_t flags, X_INPUT_KEYSTROKE* keystroke);

 private:
  // The user's devices with their drivers; ids no driver lists are skipped.
  std::vector<std::pair<DeviceId, InputDriver*>> Route(uint32_t user);
  // A driver reports devices coming or going on whatever thread noticed it, often inside its own
  // back end's locks (SDL holds its joystick lock while it hands out controller events). The list is
  // therefore not rebuilt there but marked stale, and rebuilt by the next query, outside those locks.
  void RefreshIfStale();

  struct UserState {
    bool valid = false;
    X_INPUT_GAMEPAD last{};
    uint32_t packet_number = 0;
  };

  ui::Window* window_ = nullptr;
  std::vector<std::unique_ptr<InputDriver>> drivers_;
  // Guards the assignment, the device list and the user states; held while drivers list their devices,
  // never while a driver answers a query.
  mutable std::mutex mutex_;
  std::unique_ptr<DeviceAssignment> assignment_;
  std::vector<DeviceInfo> devices_;
  std::unordered_map<DeviceId, InputDriver*> owners_;
  std::array<UserState, kUserCount> users_{};
  std::atomic<bool> devices_stale_{false};
};

// The input system the title's entries use (the runtime sets it; null: no pads).
void SetActiveInputSystem(InputSystem* system);
InputSystem* ActiveInputSystem();

}  // namespace rex::input

namespace rex::input {

// The kit's input system: unless headless, the game controller driver that the input_backend setting
// names and the keyboard-and-mouse pad; always the no-op driver; the kit's own assignment.
std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool headless);

}  // namespace rex::input
