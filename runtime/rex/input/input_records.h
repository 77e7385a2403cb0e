// The console's pad records as the title reads and writes them (big-endian, fixed layouts), the device
// records of the input system and the results of the pad entries.
#pragma once

#include <cstdint>
#include <string>

#include "rex/layout.h"

namespace rex::input {

// A device of the input system: 0 is no device, all ones the keyboard and mouse.
using DeviceId = uint64_t;
inline constexpr DeviceId kNoDevice = 0;
inline constexpr DeviceId kKeyboardMouseDevice = ~DeviceId{0};

// Results of the pad entries and the driver operations.
inline constexpr uint32_t kInputSuccess = 0;
inline constexpr uint32_t kInputInvalidParameter = 87;      // a null record
inline constexpr uint32_t kInputBadUser = 160;              // a user index of 4 or more
inline constexpr uint32_t kInputNotConnected = 1167;        // no device answers
inline constexpr uint32_t kInputEmpty = 4306;               // no keystroke pending

// Users the entries serve (user indices 0 to 3).
inline constexpr uint32_t kUserCount = 4;

// One device as a driver lists it.
struct DeviceInfo {
  DeviceId id = kNoDevice;
  // 0 for ordinary pads.
  uint32_t device_class = 0;
  std::string name;
  // For SDL pads the joystick's identifier in hexadecimal; may be empty.
  std::string identifier;
  bool keyboard_mouse = false;
};

// The pad part of the state and capability records: buttons, triggers and sticks.
struct X_INPUT_GAMEPAD {
  be<uint16_t> buttons;
  uint8_t left_trigger;
  uint8_t right_trigger;
  be<int16_t> left_x;
  be<int16_t> left_y;
  be<int16_t> right_x;
  be<int16_t> right_y;
};
GUEST_FIELD(X_INPUT_GAMEPAD, buttons, 0);
GUEST_FIELD(X_INPUT_GAMEPAD, left_trigger, 2);
GUEST_FIELD(X_INPUT_GAMEPAD, right_trigger, 3);
GUEST_FIELD(X_INPUT_GAMEPAD, left_x, 4);
GUEST_FIELD(X_INPUT_GAMEPAD, left_y, 6);
GUEST_FIELD(X_INPUT_GAMEPAD, right_x, 8);
GUEST_FIELD(X_INPUT_GAMEPAD, right_y, 10);
GUEST_SIZE(X_INPUT_GAMEPAD, 12);

struct X_INPUT_STATE {
  be<uint32_t> packet_number;
  X_INPUT_GAMEPAD gamepad;
};
GUEST_FIELD(X_INPUT_STATE, packet_number, 0);
GUEST_FIELD(X_INPUT_STATE, gamepad, 4);
GUEST_FIELD(X_INPUT_STATE, gamepad.buttons, 4);
GUEST_FIELD(X_INPUT_STATE, gamepad.left_trigger, 6);
GUEST_FIELD(X_INPUT_STATE, gamepad.right_trigger, 7);
GUEST_FIELD(X_INPUT_STATE, gamepad.left_x, 8);
GUEST_FIELD(X_INPUT_STATE, gamepad.left_y, 10);
GUEST_FIELD(X_INPUT_STATE, gamepad.right_x, 12);
GUEST_FIELD(X_INPUT_STATE, gamepad.right_y, 14);
GUEST_SIZE(X_INPUT_STATE, 16);

struct X_INPUT_CAPABILITIES {
  uint8_t type;
  uint8_t subtype;
  be<uint16_t> flags;
  X_INPUT_GAMEPAD gamepad;
  be<uint16_t> left_motor_speed;
  be<uint16_t> right_motor_speed;
};
GUEST_FIELD(X_INPUT_CAPABILITIES, type, 0);
GUEST_FIELD(X_INPUT_CAPABILITIES, subtype, 1);
GUEST_FIELD(X_INPUT_CAPABILITIES, flags, 2);
GUEST_FIELD(X_INPUT_CAPABILITIES, gamepad, 4);
GUEST_FIELD(X_INPUT_CAPABILITIES, left_motor_speed, 16);
GUEST_FIELD(X_INPUT_CAPABILITIES, right_motor_speed, 18);
GUEST_SIZE(X_INPUT_CAPABILITIES, 20);

struct X_INPUT_VIBRATION {
  be<uint16_t> left_motor_speed;
  be<uint16_t> right_motor_speed;
};
GUEST_FIELD(X_INPUT_VIBRATION, left_motor_speed, 0);
GUEST_FIELD(X_INPUT_VIBRATION, right_motor_speed, 2);
GUEST_SIZE(X_INPUT_VIBRATION, 4);

// One button or key transition.
struct X_INPUT_KEYSTROKE {
  be<uint16_t> virtual_key;  // a pad key below
  be<uint16_t> unicode;      // 0: pads type no characters
  be<uint16_t> flags;        // kKeystroke* bits
  uint8_t user_index;
  uint8_t hid_code;          // 0
};
GUEST_FIELD(X_INPUT_KEYSTROKE, virtual_key, 0);
GUEST_FIELD(X_INPUT_KEYSTROKE, unicode, 2);
GUEST_FIELD(X_INPUT_KEYSTROKE, flags, 4);
GUEST_FIELD(X_INPUT_KEYSTROKE, user_index, 6);
GUEST_FIELD(X_INPUT_KEYSTROKE, hid_code, 7);
GUEST_SIZE(X_INPUT_KEYSTROKE, 8);

inline constexpr uint16_t kKeystrokeDown = 0x1;
inline constexpr uint16_t kKeystrokeUp = 0x2;

// The buttons word of X_INPUT_GAMEPAD.
namespace buttons {
inline constexpr uint16_t kDpadUp = 0x0001;
inline constexpr uint16_t kDpadDown = 0x0002;
inline constexpr uint16_t kDpadLeft = 0x0004;
inline constexpr uint16_t kDpadRight = 0x0008;
inline constexpr uint16_t kStart = 0x0010;
inline constexpr uint16_t kBack = 0x0020;
inline constexpr uint16_t kLeftStick = 0x0040;
inline constexpr uint16_t kRightStick = 0x0080;
inline constexpr uint16_t kLeftShoulder = 0x0100;
inline constexpr uint16_t kRightShoulder = 0x0200;
inline constexpr uint16_t kGuide = 0x0400;
inline constexpr uint16_t kA = 0x1000;
inline constexpr uint16_t kB = 0x2000;
inline constexpr uint16_t kX = 0x4000;
inline constexpr uint16_t kY = 0x8000;
inline constexpr uint16_t kAll = 0xF7FF;
}  // namespace buttons

// Capabilities: the type and subtype of a gamepad.
inline constexpr uint8_t kDeviceTypeGamepad = 1;
inline constexpr uint8_t kDeviceSubtypeGamepad = 1;

// Fills caps with the record of a gamepad that has every button, full trigger and stick ranges and
// both motors.
void FillGamepadCapabilities(X_INPUT_CAPABILITIES* caps);

// The virtual key of a button's keystroke (one bit of the buttons word), 0 for none.
uint16_t PadKeyOf(uint16_t button);

}  // namespace rex::input
