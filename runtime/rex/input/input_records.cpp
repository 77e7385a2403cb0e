#include "rex/input/input_records.h"

#include <cstring>

#include "rex/input/input_driver.h"

namespace rex::input {

void FillGamepadCapabilities(X_INPUT_CAPABILITIES* caps) {
  std::memset(caps, 0, sizeof(*caps));
  caps->type = kDeviceTypeGamepad;
  caps->subtype = kDeviceSubtypeGamepad;
  caps->gamepad.buttons = buttons::kAll;
  caps->gamepad.left_trigger = 0xFF;
  caps->gamepad.right_trigger = 0xFF;
  caps->gamepad.left_x = int16_t{0x7FFF};
  caps->gamepad.left_y = int16_t{0x7FFF};
  caps->gamepad.right_x = int16_t{0x7FFF};
  caps->gamepad.right_y = int16_t{0x7FFF};
  caps->left_motor_speed = uint16_t{0xFFFF};
  caps->right_motor_speed = uint16_t{0xFFFF};
}

uint16_t PadKeyOf(uint16_t button) {
  struct Key {
    uint16_t button;
    uint16_t virtual_key;
  };
  // The pad keys of the keystroke records, one per button.
  static constexpr Key kKeys[] = {
      {buttons::kA, 0x5800},          {buttons::kB, 0x5801},           {buttons::kX, 0x5802},
      {buttons::kY, 0x5803},          {buttons::kRightShoulder, 0x5804}, {buttons::kLeftShoulder, 0x5805},
      {buttons::kDpadUp, 0x5810},     {buttons::kDpadDown, 0x5811},    {buttons::kDpadLeft, 0x5812},
      {buttons::kDpadRight, 0x5813},  {buttons::kStart, 0x5814},       {buttons::kBack, 0x5815},
      {buttons::kLeftStick, 0x5816},  {buttons::kRightStick, 0x5817},  {buttons::kGuide, 0x5818},
  };
  for (const Key& k : kKeys) {
    if (k.button == button) return k.virtual_key;
  }
  return 0;
}

void KeystrokeQueue::PushButtonChanges(uint16_t before, uint16_t after) {
  uint16_t changed = before ^ after;
  for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1)) {
    if (!(changed & bit)) continue;
    uint16_t key = PadKeyOf(bit);
    if (key) Push(key, (after & bit) ? kKeystrokeDown : kKeystrokeUp);
  }
}

void KeystrokeQueue::Push(uint16_t virtual_key, uint16_t flags) {
  std::lock_guard guard(mutex_);
  if (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.push_back({virtual_key, flags});
}

uint32_t KeystrokeQueue::Pop(X_INPUT_KEYSTROKE* keystroke) {
  if (!keystroke) return kInputEmpty;
  std::lock_guard guard(mutex_);
  if (entries_.empty()) return kInputEmpty;
  Entry e = entries_.front();
  entries_.pop_front();
  std::memset(keystroke, 0, sizeof(*keystroke));
  keystroke->virtual_key = e.virtual_key;
  keystroke->flags = e.flags;
  return kInputSuccess;
}

void KeystrokeQueue::Clear() {
  std::lock_guard guard(mutex_);
  entries_.clear();
}

}  // namespace rex::input
