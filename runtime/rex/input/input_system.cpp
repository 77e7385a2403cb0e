#include "rex/input/input_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace rex::input {
namespace {

std::atomic<InputSystem*> active_system{nullptr};

int64_t Reach(int16_t x, int16_t y) { return int64_t{x} * x + int64_t{y} * y; }

// Merges one more device's pad into merged.
void MergeInto(X_INPUT_GAMEPAD& merged, const X_INPUT_GAMEPAD& pad) {
  merged.buttons = static_cast<uint16_t>(merged.buttons | pad.buttons);
  merged.left_trigger = std::max(merged.left_trigger, pad.left_trigger);
  merged.right_trigger = std::max(merged.right_trigger, pad.right_trigger);
  if (Reach(pad.left_x, pad.left_y) > Reach(merged.left_x, merged.left_y)) {
    merged.left_x = pad.left_x.get();
    merged.left_y = pad.left_y.get();
  }
  if (Reach(pad.right_x, pad.right_y) > Reach(merged.right_x, merged.right_y)) {
    merged.right_x = pad.right_x.get();
    merged.right_y = pad.right_y.get();
  }
}

}  // namespace

void DefaultDeviceAssignment::UpdateDevices(const std::vector<DeviceInfo>& devices) {
  std::lock_guard guard(mutex_);
  devices_ = devices;
}

void DefaultDeviceAssignment::DevicesForUser(uint32_t user, std::vector<DeviceId>& devices) {
  devices.clear();
  std::lock_guard guard(mutex_);
  uint32_t pad = 0;
  for (const DeviceInfo& d : devices_) {
    if (d.keyboard_mouse) {
      if (user == 0) devices.push_back(d.id);
    } else if (d.id != kNoDevice && pad++ == user) {
      devices.push_back(d.id);
    }
  }
}

InputSystem::InputSystem() : assignment_(std::make_unique<DefaultDeviceAssignment>()) {}

InputSystem::~InputSystem() {
  InputSystem* self = this;
  active_system.compare_exchange_strong(self, nullptr);
  // Drivers may still report device changes while they are destroyed; they find no system then.
  for (auto& driver : drivers_) driver->set_devices_changed_callback(nullptr);
}

void InputSystem::AddDriver(std::unique_ptr<InputDriver> driver) {
  if (!driver) return;
  driver->set_devices_changed_callback([this] { devices_stale_.store(true); });
  InputDriver* added = driver.get();
  {
    // A query on a title thread may be rebuilding the device list from drivers_.
    std::lock_guard guard(mutex_);
    drivers_.push_back(std::move(driver));
  }
  if (window_) added->OnWindowAvailable(window_);
  RefreshDevices();
}

void InputSystem::SetDeviceAssignment(std::unique_ptr<DeviceAssignment> assignment) {
  {
    std::lock_guard guard(mutex_);
    assignment_ = assignment ? std::move(assignment) : std::make_unique<DefaultDeviceAssignment>();
  }
  RefreshDevices();
}

void InputSystem::AttachWindow(ui::Window* window) {
  window_ = window;
  for (auto& driver : drivers_) driver->OnWindowAvailable(window);
}

void InputSystem::RefreshDevices() {
  std::lock_guard guard(mutex_);
  devices_stale_.store(false);
  std::vector<DeviceInfo> devices;
  owners_.clear();
  for (auto& driver : drivers_) {
    size_t first = devices.size();
    driver->EnumerateDevices(devices);
    for (size_t i = first; i < devices.size(); ++i) owners_.emplace(devices[i].id, driver.get());
  }
  devices_ = std::move(devices);
  assignment_->UpdateDevices(devices_);
}

void InputSystem::RefreshIfStale() {
  if (devices_stale_.load()) RefreshDevices();
}

std::vector<DeviceInfo> InputSystem::devices() {
  RefreshIfStale();
  std::lock_guard guard(mutex_);
  return devices_;
}

std::vector<std::pair<DeviceId, InputDriver*>> InputSystem::Route(uint32_t user) {
  std::vector<DeviceId> ids;
  std::vector<std::pair<DeviceId, InputDriver*>> routes;
  RefreshIfStale();
  std::lock_guard guard(mutex_);
  assignment_->DevicesForUser(user, ids);
  for (DeviceId id : ids) {
    auto it = owners_.find(id);
    if (it != owners_.end()) routes.emplace_back(id, it->second);
  }
  return routes;
}

uint32_t InputSystem::GetState(uint32_t user, X_INPUT_STATE* state) {
  X_INPUT_GAMEPAD merged{};
  bool any = false;
  for (auto [id, driver] : Route(user)) {
    X_INPUT_STATE one{};
    if (driver->GetDeviceState(id, &one) != kInputSuccess) continue;
    if (!any) {
      merged = one.gamepad;
      any = true;
    } else {
      MergeInto(merged, one.gamepad);
    }
  }
  if (!any) return kInputNotConnected;
  uint32_t packet;
  {
    std::lock_guard guard(mutex_);
    UserState& u = users_[user];
    if (!u.valid || std::memcmp(&u.last, &merged, sizeof(merged)) != 0) ++u.packet_number;
    u.valid = true;
    u.last = merged;
    packet = u.packet_number;
  }
  state->packet_number = packet;
  state->gamepad = merged;
  return kInputSuccess;
}

uint32_t InputSystem::SetVibration(uint32_t user, const X_INPUT_VIBRATION* vibration) {
  uint32_t result = kInputNotConnected;
  for (auto [id, driver] : Route(user)) {
    if (driver->SetDeviceVibration(id, vibration) == kInputSuccess) result = kInputSuccess;
  }
  return result;
}

uint32_t InputSystem::GetCapabilities(uint32_t user, uint32_t flags, X_INPUT_CAPABILITIES* caps) {
  for (auto [id, driver] : Route(user)) {
    X_INPUT_CAPABILITIES one{};
    if (driver->GetDeviceCapabilities(id, flags, &one) == kInputSuccess) {
      *caps = one;
      return kInputSuccess;
    }
  }
  return kInputNotConnected;
}

uint32_t InputSystem::GetKeystroke(uint32_t user, uint32_t flags, X_INPUT_KEYSTROKE* keystroke) {
  uint32_t result = kInputNotConnected;
  for (auto [id, driver] : Route(user)) {
    X_INPUT_KEYSTROKE one{};
    uint32_t r = driver->GetDeviceKeystroke(id, flags, &one);
    if (r == kInputSuccess) {
      one.user_index = static_cast<uint8_t>(user);
      *keystroke = one;
      return kInputSuccess;
    }
    if (r == kInputEmpty) result = kInputEmpty;
  }
  return result;
}

void SetActiveInputSystem(InputSystem* system) { active_system.store(system); }
InputSystem* ActiveInputSystem() { return active_system.load(); }

}  // namespace rex::input
