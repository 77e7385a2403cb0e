// Shared pieces of the input tests: an input system made active for the entries, guest records, and a
// double of the title's pad that polls its controller as the title does.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../kernel/kernel_test.h"
#include "rex/input/input_system.h"
#include "rex/input/pad_entries.h"
#include "rex/input/scripted_input_driver.h"
#include "rex/layout.h"

namespace rex::input::test {

// Devices for users as a test names them (ids no driver knows included).
class FixedAssignment final : public DeviceAssignment {
 public:
  explicit FixedAssignment(std::map<uint32_t, std::vector<DeviceId>> users) : users_(std::move(users)) {}
  void UpdateDevices(const std::vector<DeviceInfo>& devices) override {
    ++updates;
    last = devices;
  }
  void DevicesForUser(uint32_t user, std::vector<DeviceId>& devices) override {
    devices.clear();
    if (auto it = users_.find(user); it != users_.end()) devices = it->second;
  }
  int updates = 0;
  std::vector<DeviceInfo> last;

 private:
  std::map<uint32_t, std::vector<DeviceId>> users_;
};

// The title's pad, as far as its controller goes: the pad index it polls, whether the last poll found
// the controller, the state record it polls into and the buttons it holds. A 1167 poll releases every
// held button and clears connected; any other failure leaves the pad as it was.
struct TitlePadDouble {
  be<int32_t> index;
  uint8_t connected;
  Pad<3> gap_5;
  X_INPUT_STATE state;
  be<uint16_t> held;
};
GUEST_FIELD(TitlePadDouble, state, 8);

inline void UpdateTitlePad(GuestPtr<TitlePadDouble> pad, std::vector<std::string>* events) {
  uint32_t result = XInputGetState(static_cast<uint32_t>(pad->index.get()),
                                   GuestPtr<X_INPUT_STATE>(pad.address() + offsetof(TitlePadDouble, state)));
  if (result == kInputNotConnected) {
    if (pad->held.get()) events->push_back("release " + std::to_string(pad->held.get()));
    pad->held = uint16_t{0};
    pad->connected = 0;
    return;
  }
  if (result != kInputSuccess) return;
  if (!pad->connected) events->push_back("connected");
  pad->connected = 1;
  uint16_t now = pad->state.gamepad.buttons;
  if (now & ~pad->held.get()) events->push_back("press " + std::to_string(now & ~pad->held.get()));
  pad->held = now;
}

class InputTest : public kernel::test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    system_ = std::make_unique<InputSystem>();
    SetActiveInputSystem(system_.get());
  }
  void TearDown() override {
    SetActiveInputSystem(nullptr);
    system_.reset();
    KernelTest::TearDown();
  }

  ScriptedInputDriver* AddScripted() {
    auto driver = std::make_unique<ScriptedInputDriver>();
    ScriptedInputDriver* raw = driver.get();
    system_->AddDriver(std::move(driver));
    return raw;
  }
  static DeviceInfo PadInfo(DeviceId id, std::string name = "pad") {
    DeviceInfo info;
    info.id = id;
    info.name = std::move(name);
    return info;
  }
  static DeviceInfo KeyboardMouseInfo() {
    DeviceInfo info;
    info.id = kKeyboardMouseDevice;
    info.name = "keyboard";
    info.keyboard_mouse = true;
    return info;
  }

  // A guest record filled with 0xAA, to see what an entry writes.
  template <typename T>
  GuestPtr<T> Record() {
    GuestPtr<T> p(Alloc(sizeof(T)));
    std::memset(p.get(), 0xAA, sizeof(T));
    return p;
  }
  template <typename T>
  static bool Untouched(GuestPtr<T> p) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(p.get());
    for (size_t i = 0; i < sizeof(T); ++i) {
      if (bytes[i] != 0xAA) return false;
    }
    return true;
  }

  std::unique_ptr<InputSystem> system_;
};

}  // namespace rex::input::test
