// The pad entries over the input system: bad input, assignments, merging, packet numbers, keystrokes.
#include "input_test.h"

namespace rex::input {
namespace {

using test::FixedAssignment;
using Pad = ScriptedInputDriver::Pad;

class PadEntries : public test::InputTest {};

TEST_F(PadEntries, BadInputIsRefusedAndNothingIsWritten) {
  ScriptedInputDriver* pads = AddScripted();
  pads->Connect(PadInfo(10));
  pads->SetPad(10, Pad{.buttons = buttons::kA});
  const uint32_t kMinusOne = 0xFFFFFFFF;
  auto state = Record<X_INPUT_STATE>();
  auto vibration = Record<X_INPUT_VIBRATION>();
  auto caps = Record<X_INPUT_CAPABILITIES>();
  auto keystroke = Record<X_INPUT_KEYSTROKE>();

  const struct {
    const char* what;
    uint32_t user;
    bool null_record;
    uint32_t expected;
  } cases[] = {
      {"user 4", 4, false, kInputBadUser},          {"user -1", kMinusOne, false, kInputBadUser},
      {"user 255", 255, false, kInputBadUser},      {"null record", 0, true, kInputInvalidParameter},
      {"null record, user -1", kMinusOne, true, kInputBadUser},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XInputGetState(c.user, c.null_record ? nullptr : state), c.expected) << c.what;
    EXPECT_EQ(XInputSetState(c.user, c.null_record ? nullptr : vibration), c.expected) << c.what;
    EXPECT_EQ(XInputGetCapabilities(c.user, 1, c.null_record ? nullptr : caps), c.expected) << c.what;
    EXPECT_EQ(XInputGetKeystroke(c.user, 0, c.null_record ? nullptr : keystroke), c.expected) << c.what;
  }
  EXPECT_TRUE(Untouched(state));
  EXPECT_TRUE(Untouched(vibration));
  EXPECT_TRUE(Untouched(caps));
  EXPECT_TRUE(Untouched(keystroke));
  // The -1 stop of the title's pad reached no device.
  EXPECT_FALSE(pads->Vibration(10).has_value());

  // A user without a device, and no input system at all: not connected, nothing written.
  EXPECT_EQ(XInputGetState(1, state), kInputNotConnected);
  EXPECT_EQ(XInputGetKeystroke(1, 0, keystroke), kInputNotConnected);
  SetActiveInputSystem(nullptr);
  EXPECT_EQ(XInputGetState(0, state), kInputNotConnected);
  EXPECT_EQ(XInputSetState(0, vibration), kInputNotConnected);
  EXPECT_TRUE(Untouched(state));
  EXPECT_TRUE(Untouched(keystroke));
}

TEST_F(PadEntries, TheDefaultAssignmentGivesUserNTheNthPadAndUserZeroTheKeyboardToo) {
  ScriptedInputDriver* pads = AddScripted();
  ScriptedInputDriver* keyboard = AddScripted();
  keyboard->Connect(KeyboardMouseInfo());
  pads->Connect(PadInfo(21));
  pads->Connect(PadInfo(22));
  pads->SetPad(21, Pad{.buttons = buttons::kA});
  pads->SetPad(22, Pad{.buttons = buttons::kB});
  keyboard->SetPad(kKeyboardMouseDevice, Pad{.buttons = buttons::kStart});

  auto state = Record<X_INPUT_STATE>();
  ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.buttons.get(), buttons::kA | buttons::kStart);
  ASSERT_EQ(XInputGetState(1, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.buttons.get(), buttons::kB);
  EXPECT_EQ(XInputGetState(2, state), kInputNotConnected);

  // The first pad leaves: the second becomes user 0's pad.
  pads->Disconnect(21);
  ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.buttons.get(), buttons::kB | buttons::kStart);
  EXPECT_EQ(XInputGetState(1, state), kInputNotConnected);
}

TEST_F(PadEntries, AnAssignmentThatFeedsOneUserFromTwoDevicesMergesTheirStates) {
  ScriptedInputDriver* pads = AddScripted();
  pads->Connect(PadInfo(31));
  pads->Connect(PadInfo(32));
  auto assignment = std::make_unique<FixedAssignment>(
      std::map<uint32_t, std::vector<DeviceId>>{{0, {31, 999, 32}}, {1, {999}}});
  FixedAssignment* fixed = assignment.get();
  system_->SetDeviceAssignment(std::move(assignment));
  ASSERT_EQ(fixed->last.size(), 2u);  // it was given the device list at once
  EXPECT_EQ(fixed->last[1].id, 32u);

  const struct {
    const char* what;
    Pad a, b;
    Pad merged;
  } cases[] = {
      {"buttons or-ed", {.buttons = buttons::kA}, {.buttons = buttons::kX | buttons::kA}, {.buttons = buttons::kA | buttons::kX}},
      {"larger trigger each", {.left_trigger = 200, .right_trigger = 10}, {.left_trigger = 40, .right_trigger = 90},
       {.left_trigger = 200, .right_trigger = 90}},
      {"stick further from centre", {.left_x = 20000, .left_y = 0, .right_x = -100, .right_y = -100},
       {.left_x = -15000, .left_y = -15000, .right_x = 50, .right_y = 0},
       {.left_x = -15000, .left_y = -15000, .right_x = -100, .right_y = -100}},
      {"extreme values", {.left_x = -32768, .left_y = 32767}, {.left_x = 32767, .left_y = 32767},
       {.left_x = -32768, .left_y = 32767}},
  };
  auto state = Record<X_INPUT_STATE>();
  for (const auto& c : cases) {
    pads->SetPad(31, c.a);
    pads->SetPad(32, c.b);
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess) << c.what;
    const X_INPUT_GAMEPAD& g = state->gamepad;
    EXPECT_EQ(g.buttons.get(), c.merged.buttons) << c.what;
    EXPECT_EQ(g.left_trigger, c.merged.left_trigger) << c.what;
    EXPECT_EQ(g.right_trigger, c.merged.right_trigger) << c.what;
    EXPECT_EQ(g.left_x.get(), c.merged.left_x) << c.what;
    EXPECT_EQ(g.left_y.get(), c.merged.left_y) << c.what;
    EXPECT_EQ(g.right_x.get(), c.merged.right_x) << c.what;
    EXPECT_EQ(g.right_y.get(), c.merged.right_y) << c.what;
  }
  // An id that no driver knows is skipped: alone it leaves the user without a device.
  EXPECT_EQ(XInputGetState(1, state), kInputNotConnected);
  // One device of the two gone: the other still answers.
  pads->Disconnect(31);
  EXPECT_EQ(XInputGetState(0, state), kInputSuccess);

  // Vibration reaches every device of the user.
  pads->Connect(PadInfo(31));
  auto vibration = Record<X_INPUT_VIBRATION>();
  vibration->left_motor_speed = uint16_t{1000};
  vibration->right_motor_speed = uint16_t{65535};
  EXPECT_EQ(XInputSetState(0, vibration), kInputSuccess);
  EXPECT_EQ(pads->Vibration(31), std::make_pair(uint16_t{1000}, uint16_t{65535}));
  EXPECT_EQ(pads->Vibration(32), std::make_pair(uint16_t{1000}, uint16_t{65535}));
  EXPECT_EQ(XInputSetState(1, vibration), kInputNotConnected);
}

TEST_F(PadEntries, ThePacketNumberGrowsOnlyWhenTheMergedStateChanges) {
  ScriptedInputDriver* pads = AddScripted();
  pads->Connect(PadInfo(41));
  pads->Connect(PadInfo(42));
  system_->SetDeviceAssignment(
      std::make_unique<FixedAssignment>(std::map<uint32_t, std::vector<DeviceId>>{{0, {41, 42}}}));
  auto state = Record<X_INPUT_STATE>();
  auto poll = [&] {
    EXPECT_EQ(XInputGetState(0, state), kInputSuccess);
    return state->packet_number.get();
  };
  uint32_t first = poll();
  EXPECT_EQ(poll(), first);  // nothing changed
  pads->SetPad(41, Pad{.buttons = buttons::kA});
  uint32_t pressed = poll();
  EXPECT_GT(pressed, first);
  // The second device presses the same button: the merged state is the same.
  pads->SetPad(42, Pad{.buttons = buttons::kA});
  EXPECT_EQ(poll(), pressed);
  // A stick nearer the centre than the other device's changes nothing either.
  pads->SetPad(41, Pad{.buttons = buttons::kA, .left_x = 9000});
  uint32_t moved = poll();
  EXPECT_GT(moved, pressed);
  pads->SetPad(42, Pad{.buttons = buttons::kA, .left_x = 100});
  EXPECT_EQ(poll(), moved);
  pads->SetPad(41, Pad{});
  pads->SetPad(42, Pad{});
  EXPECT_GT(poll(), moved);
}

TEST_F(PadEntries, KeystrokesComeInOrderWithTheUserIndexAndThenTheQueueIsEmpty) {
  ScriptedInputDriver* pads = AddScripted();
  pads->Connect(PadInfo(51));
  pads->Connect(PadInfo(52));
  pads->SetPad(52, Pad{.buttons = buttons::kA});
  pads->SetPad(52, Pad{.buttons = buttons::kA | buttons::kDpadUp});
  pads->SetPad(52, Pad{.buttons = buttons::kDpadUp});

  auto keystroke = Record<X_INPUT_KEYSTROKE>();
  EXPECT_EQ(XInputGetKeystroke(0, 0, keystroke), kInputEmpty);
  EXPECT_TRUE(Untouched(keystroke));
  struct Got {
    uint16_t key, flags;
    uint8_t user;
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
  while (XInputGetKeystroke(1, 0, keystroke) == kInputSuccess) {
    got.push_back({keystroke->virtual_key.get(), keystroke->flags.get(), keystroke->user_index});
  }
  EXPECT_EQ(got, (std::vector<Got>{{PadKeyOf(buttons::kA), kKeystrokeDown, 1},
                                   {PadKeyOf(buttons::kDpadUp), kKeystrokeDown, 1},
                                   {PadKeyOf(buttons::kA), kKeystrokeUp, 1}}));
  EXPECT_EQ(XInputGetKeystroke(1, 0, keystroke), kInputEmpty);
  EXPECT_NE(PadKeyOf(buttons::kA), PadKeyOf(buttons::kDpadUp));
}

TEST_F(PadEntries, CapabilitiesDescribeAGamepadWithEveryButtonAndBothMotors) {
  ScriptedInputDriver* pads = AddScripted();
  pads->Connect(PadInfo(61));
  auto caps = Record<X_INPUT_CAPABILITIES>();
  ASSERT_EQ(XInputGetCapabilities(0, 1, caps), kInputSuccess);
  EXPECT_EQ(caps->type, kDeviceTypeGamepad);
  EXPECT_EQ(caps->subtype, 1);
  EXPECT_EQ(caps->flags.get(), 0);
  EXPECT_EQ(caps->gamepad.buttons.get(), 0xF7FF);
  EXPECT_EQ(caps->gamepad.left_trigger, 255);
  EXPECT_EQ(caps->gamepad.right_y.get(), 32767);
  EXPECT_EQ(caps->left_motor_speed.get(), 65535);
  EXPECT_EQ(caps->right_motor_speed.get(), 65535);
  EXPECT_EQ(XInputGetCapabilities(1, 1, caps), kInputNotConnected);
}

TEST_F(PadEntries, TheTitlesPadSeesADisconnectionAndAFreshConnection) {
  ScriptedInputDriver* pads = AddScripted();
  pads->Connect(PadInfo(71));
  auto pad = AllocRecord<test::TitlePadDouble>();
  pad->index = 0;
  std::vector<std::string> events;
  pads->SetPad(71, Pad{.buttons = buttons::kA});
  test::UpdateTitlePad(pad, &events);
  EXPECT_EQ(pad->connected, 1);
  pads->Disconnect(71);
  test::UpdateTitlePad(pad, &events);
  test::UpdateTitlePad(pad, &events);  // released once only
  EXPECT_EQ(pad->connected, 0);
  pads->Connect(PadInfo(71));
  pads->SetPad(71, Pad{.buttons = buttons::kA});
  test::UpdateTitlePad(pad, &events);
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "press 4096", "release 4096", "connected", "press 4096"}));
}

}  // namespace
}  // namespace rex::input
