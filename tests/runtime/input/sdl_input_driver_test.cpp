// SDL game controllers through SDL's virtual joysticks: the state words they give, rumble, and
// controllers coming and going.
#include <SDL2/SDL.h>

#include "input_test.h"
#include "rex/input/sdl_input_driver.h"
#include "rex/platform/notifications.h"

namespace rex::input {
namespace {

struct RumbleLog {
  std::vector<std::pair<uint16_t, uint16_t>> calls;
};

int RecordRumble(void* userdata, Uint16 low, Uint16 high) {
  static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
  return 0;
}

class SdlPads : public test::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    auto driver = std::make_unique<SDLInputDriver>(nullptr, 0);
    ASSERT_EQ(driver->Setup(), kInputSuccess);
    driver_ = driver.get();
    system_->AddDriver(std::move(driver));
    listener_ = platform::XNotifyCreateListener(platform::kNotifyAreaSystem);
  }
  void TearDown() override {
    while (!opened_.empty()) Detach(opened_.back());
    InputTest::TearDown();
  }

  // Attaches a virtual controller; returns its joystick.
  SDL_Joystick* Attach(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    desc.userdata = &rumble_;
    desc.Rumble = &RecordRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    EXPECT_NE(joystick, nullptr) << SDL_GetError();
    opened_.push_back(joystick);
    Pump();
    return joystick;
  }
  // Unplugs a virtual controller.
  void Detach(SDL_Joystick* joystick) {
    SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    std::erase(opened_, joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    Pump();
  }
  // The UI thread's part: SDL's controller events reach the driver.
  static void Pump() { SDL_GameControllerUpdate(); }

  SDLInputDriver* driver_ = nullptr;
  uint32_t listener_ = 0;
  RumbleLog rumble_;
  std::vector<SDL_Joystick*> opened_;
};

TEST_F(SdlPads, ControllerInputsGiveTheConsolesStateWords) {
  SDL_Joystick* joystick = Attach("virtual pad");
  ASSERT_EQ(system_->devices().size(), 1u);
  auto state = Record<X_INPUT_STATE>();
  ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.buttons.get(), 0);

  const struct {
    const char* what;
    int button;     // -1: none
    int axis;       // -1: none
    int16_t value;  // the axis value
    uint16_t buttons;
    int word;       // which word the axis gives: 0 left trigger, 1 right trigger, 2.. 5 the sticks
    int expected;
  } cases[] = {
      {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, 0x1000, -1, 0},
      {"B", SDL_CONTROLLER_BUTTON_B, -1, 0, 0x2000, -1, 0},
      {"X", SDL_CONTROLLER_BUTTON_X, -1, 0, 0x4000, -1, 0},
      {"Y", SDL_CONTROLLER_BUTTON_Y, -1, 0, 0x8000, -1, 0},
      {"back", SDL_CONTROLLER_BUTTON_BACK, -1, 0, 0x0020, -1, 0},
      {"guide", SDL_CONTROLLER_BUTTON_GUIDE, -1, 0, 0x0400, -1, 0},
      {"start", SDL_CONTROLLER_BUTTON_START, -1, 0, 0x0010, -1, 0},
      {"left stick press", SDL_CONTROLLER_BUTTON_LEFTSTICK, -1, 0, 0x0040, -1, 0},
      {"right stick press", SDL_CONTROLLER_BUTTON_RIGHTSTICK, -1, 0, 0x0080, -1, 0},
      {"left shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1, 0, 0x0100, -1, 0},
      {"right shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, 0, 0x0200, -1, 0},
      {"pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, 0x0001, -1, 0},
      {"pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, 0x0002, -1, 0},
      {"pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, 0x0004, -1, 0},
      {"pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, 0x0008, -1, 0},
      {"left trigger full", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 0, 0, 255},
      {"left trigger released", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768, 0, 0, 0},
      {"right trigger full", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 0, 1, 255},
      {"left x right", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 2, 32767},
      {"left x left", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, 2, -32768},
      {"left y down", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767, 0, 3, -32767},
      {"left y up, no overflow", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768, 0, 3, 32767},
      {"left y part way", -1, SDL_CONTROLLER_AXIS_LEFTY, 1000, 0, 3, -1000},
      {"right x", -1, SDL_CONTROLLER_AXIS_RIGHTX, -20000, 0, 4, -20000},
      {"right y up, no overflow", -1, SDL_CONTROLLER_AXIS_RIGHTY, -32768, 0, 5, 32767},
  };
  for (const auto& c : cases) {
    if (c.button >= 0) SDL_JoystickSetVirtualButton(joystick, c.button, 1);
    if (c.axis >= 0) SDL_JoystickSetVirtualAxis(joystick, c.axis, c.value);
    Pump();
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess) << c.what;
    const X_INPUT_GAMEPAD& g = state->gamepad;
    EXPECT_EQ(g.buttons.get(), c.buttons) << c.what;
    const int words[] = {g.left_trigger, g.right_trigger, g.left_x.get(), g.left_y.get(), g.right_x.get(),
                         g.right_y.get()};
    if (c.word >= 0) {
      EXPECT_EQ(words[c.word], c.expected) << c.what;
    }
    if (c.button >= 0) SDL_JoystickSetVirtualButton(joystick, c.button, 0);
    if (c.axis >= 0) SDL_JoystickSetVirtualAxis(joystick, c.axis, c.axis >= SDL_CONTROLLER_AXIS_TRIGGERLEFT ? -32768 : 0);
    Pump();
  }
  // Each press and release was queued as a keystroke, in order.
  auto keystroke = Record<X_INPUT_KEYSTROKE>();
  ASSERT_EQ(XInputGetKeystroke(0, 0, keystroke), kInputSuccess);
  EXPECT_EQ(keystroke->virtual_key.get(), PadKeyOf(buttons::kA));
  EXPECT_EQ(keystroke->flags.get(), kKeystrokeDown);
  ASSERT_EQ(XInputGetKeystroke(0, 0, keystroke), kInputSuccess);
  EXPECT_EQ(keystroke->virtual_key.get(), PadKeyOf(buttons::kA));
  EXPECT_EQ(keystroke->flags.get(), kKeystrokeUp);
  int left = 0;
  while (XInputGetKeystroke(0, 0, keystroke) == kInputSuccess) ++left;
  EXPECT_EQ(left, 2 * 15 - 2);
  EXPECT_EQ(XInputGetKeystroke(0, 0, keystroke), kInputEmpty);
}

TEST_F(SdlPads, VibrationReachesTheControllerAndZeroStopsIt) {
  Attach("rumbling pad");
  auto vibration = Record<X_INPUT_VIBRATION>();
  vibration->left_motor_speed = uint16_t{40000};
  vibration->right_motor_speed = uint16_t{1234};
  EXPECT_EQ(XInputSetState(0, vibration), kInputSuccess);
  vibration->left_motor_speed = uint16_t{0};
  vibration->right_motor_speed = uint16_t{0};
  EXPECT_EQ(XInputSetState(0, vibration), kInputSuccess);
  ASSERT_GE(rumble_.calls.size(), 2u);
  EXPECT_EQ(rumble_.calls.front(), std::make_pair(uint16_t{40000}, uint16_t{1234}));
  EXPECT_EQ(rumble_.calls.back(), std::make_pair(uint16_t{0}, uint16_t{0}));
}

TEST_F(SdlPads, AVibrationLastsWhileTheTitlePollsAndIsRenewedPastItsFirstSending) {
  Attach("long rumble");
  auto vibration = Record<X_INPUT_VIBRATION>();
  vibration->left_motor_speed = uint16_t{30000};
  vibration->right_motor_speed = uint16_t{30000};
  ASSERT_EQ(XInputSetState(0, vibration), kInputSuccess);
  // The title polls every frame; SDL would stop a vibration that was not renewed after its duration.
  auto state = Record<X_INPUT_STATE>();
  uint64_t end = SDL_GetTicks64() + kRumbleDurationMs * 3 / 2;
  while (SDL_GetTicks64() < end) {
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
    Pump();
    SDL_Delay(20);
  }
  EXPECT_EQ(rumble_.calls.back(), std::make_pair(uint16_t{30000}, uint16_t{30000}));
}

TEST_F(SdlPads, ControllersComingAndGoingUpdateTheDeviceListAndNotifyTheTitle) {
  auto assignment = std::make_unique<test::FixedAssignment>(std::map<uint32_t, std::vector<DeviceId>>{});
  test::FixedAssignment* fixed = assignment.get();
  system_->SetDeviceAssignment(std::move(assignment));
  Attach("first pad");
  system_->devices();  // the next query rebuilds the list
  ASSERT_EQ(fixed->last.size(), 1u);
  const DeviceInfo& info = fixed->last[0];
  EXPECT_EQ(info.name, "first pad");
  EXPECT_EQ(info.identifier.size(), 32u);  // the joystick's identifier in hexadecimal
  EXPECT_EQ(info.identifier.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(info.keyboard_mouse);
  EXPECT_NE(info.id, kNoDevice);
  EXPECT_NE(info.id, kKeyboardMouseDevice);

  auto id = AllocRecord<be<uint32_t>>();
  auto param = AllocRecord<be<uint32_t>>();
  ASSERT_EQ(platform::XNotifyGetNext(listener_, 0, id, param), 1u);
  EXPECT_EQ(id->get(), platform::kNotifyInputDevicesChanged);
  EXPECT_EQ(platform::XNotifyGetNext(listener_, 0, id, param), 0u);

  // Detached: the list empties, the title is told, and the pad answers 1167.
  DeviceId gone = info.id;
  Detach(opened_.back());
  system_->devices();
  EXPECT_TRUE(fixed->last.empty());
  ASSERT_EQ(platform::XNotifyGetNext(listener_, 0, id, param), 1u);
  EXPECT_EQ(id->get(), platform::kNotifyInputDevicesChanged);
  X_INPUT_STATE host{};
  EXPECT_EQ(driver_->GetDeviceState(gone, &host), kInputNotConnected);
}

TEST_F(SdlPads, TheTitlesPadSeesTheControllerLeave) {
  SDL_Joystick* joystick = Attach("pad in hand");
  auto pad = AllocRecord<test::TitlePadDouble>();
  pad->index = 0;
  std::vector<std::string> events;
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
  Pump();
  test::UpdateTitlePad(pad, &events);
  Detach(joystick);
  test::UpdateTitlePad(pad, &events);
  EXPECT_EQ(pad->connected, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "press 16", "release 16"}));
}

}  // namespace
}  // namespace rex::input
