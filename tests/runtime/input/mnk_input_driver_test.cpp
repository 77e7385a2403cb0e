// The keyboard-and-mouse pad: its key table, keystrokes, and listening to the window.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "input_test.h"
#include "rex/input/mnk_input_driver.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::input {
namespace {

class KeyboardPad : public test::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    auto driver = std::make_unique<MnkInputDriver>(nullptr, 0);
    ASSERT_EQ(driver->Setup(), kInputSuccess);
    driver_ = driver.get();
    system_->AddDriver(std::move(driver));
  }
  void Key(int32_t code, bool down, bool repeat = false) {
    ui::KeyEvent e{nullptr, code, repeat, false};
    down ? driver_->OnKeyDown(e) : driver_->OnKeyUp(e);
  }
  void Mouse(ui::MouseEvent::Button button, bool down) {
    ui::MouseEvent e{nullptr, button, 10, 10, 0, 0};
    down ? driver_->OnMouseDown(e) : driver_->OnMouseUp(e);
  }
  MnkInputDriver* driver_ = nullptr;
};

TEST_F(KeyboardPad, TheKeyTableGivesButtonsTriggersAndSticks) {
  ASSERT_EQ(system_->devices().size(), 1u);
  EXPECT_EQ(system_->devices()[0].id, kKeyboardMouseDevice);
  EXPECT_TRUE(system_->devices()[0].keyboard_mouse);

  const struct {
    const char* what;
    int32_t key;  // 0: the mouse button below
    ui::MouseEvent::Button button;
    uint16_t buttons;
    int word;  // 0 left trigger, 1 right trigger, 2..5 the sticks; -1 none
    int expected;
  } cases[] = {
      {"Escape gives Start", SDLK_ESCAPE, {}, buttons::kStart, -1, 0},
      {"Tab", SDLK_TAB, {}, buttons::kBack, -1, 0},
      {"Return", SDLK_RETURN, {}, buttons::kA, -1, 0},
      {"Backspace", SDLK_BACKSPACE, {}, buttons::kB, -1, 0},
      {"Q", SDLK_q, {}, buttons::kX, -1, 0},
      {"E", SDLK_e, {}, buttons::kY, -1, 0},
      {"up", SDLK_UP, {}, buttons::kDpadUp, -1, 0},
      {"down", SDLK_DOWN, {}, buttons::kDpadDown, -1, 0},
      {"left", SDLK_LEFT, {}, buttons::kDpadLeft, -1, 0},
      {"right", SDLK_RIGHT, {}, buttons::kDpadRight, -1, 0},
      {"page up", SDLK_PAGEUP, {}, buttons::kLeftShoulder, -1, 0},
      {"page down", SDLK_PAGEDOWN, {}, buttons::kRightShoulder, -1, 0},
      {"Z", SDLK_z, {}, 0, 0, 255},
      {"C", SDLK_c, {}, 0, 1, 255},
      {"A", SDLK_a, {}, 0, 2, -32767},
      {"D", SDLK_d, {}, 0, 2, 32767},
      {"W", SDLK_w, {}, 0, 3, 32767},
      {"S", SDLK_s, {}, 0, 3, -32767},
      {"J", SDLK_j, {}, 0, 4, -32767},
      {"I", SDLK_i, {}, 0, 5, 32767},
      {"a letter outside the table", SDLK_h, {}, 0, -1, 0},
      {"left mouse button", 0, ui::MouseEvent::Button::kLeft, buttons::kA, -1, 0},
      {"right mouse button", 0, ui::MouseEvent::Button::kRight, buttons::kB, -1, 0},
      {"middle mouse button", 0, ui::MouseEvent::Button::kMiddle, 0, -1, 0},
  };
  auto state = Record<X_INPUT_STATE>();
  for (const auto& c : cases) {
    c.key ? Key(c.key, true) : Mouse(c.button, true);
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess) << c.what;
    const X_INPUT_GAMEPAD& g = state->gamepad;
    EXPECT_EQ(g.buttons.get(), c.buttons) << c.what;
    const int words[] = {g.left_trigger, g.right_trigger, g.left_x.get(), g.left_y.get(), g.right_x.get(),
                         g.right_y.get()};
    for (int w = 0; w < 6; ++w) EXPECT_EQ(words[w], w == c.word ? c.expected : 0) << c.what << " word " << w;
    c.key ? Key(c.key, false) : Mouse(c.button, false);
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess) << c.what;
    EXPECT_EQ(state->gamepad.buttons.get(), 0) << c.what;
  }
  // Opposite keys cancel; both shoulders at once.
  Key(SDLK_a, true);
  Key(SDLK_d, true);
  Key(SDLK_PAGEUP, true);
  Key(SDLK_PAGEDOWN, true);
  ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.left_x.get(), 0);
  EXPECT_EQ(state->gamepad.buttons.get(), buttons::kLeftShoulder | buttons::kRightShoulder);
  // No second pad: user 1 has no device.
  EXPECT_EQ(XInputGetState(1, state), kInputNotConnected);
}

TEST_F(KeyboardPad, KeyTransitionsQueueKeystrokesInOrderUntilEmpty) {
  auto keystroke = Record<X_INPUT_KEYSTROKE>();
  EXPECT_EQ(XInputGetKeystroke(0, 0, keystroke), kInputEmpty);
  Key(SDLK_ESCAPE, true);
  Key(SDLK_ESCAPE, true, true);  // a key repeat is no transition
  Key(SDLK_RETURN, true);
  Key(SDLK_h, true);             // outside the table
  Key(SDLK_ESCAPE, false);
  Mouse(ui::MouseEvent::Button::kLeft, true);  // A is held by Return already: no transition
  Key(SDLK_RETURN, false);
  Mouse(ui::MouseEvent::Button::kLeft, false);
  struct Got {
    uint16_t key, flags;
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
  while (XInputGetKeystroke(0, 0, keystroke) == kInputSuccess) got.push_back({keystroke->virtual_key, keystroke->flags});
  const uint16_t start = PadKeyOf(buttons::kStart), a = PadKeyOf(buttons::kA);
  EXPECT_EQ(got, (std::vector<Got>{{start, kKeystrokeDown}, {a, kKeystrokeDown}, {start, kKeystrokeUp},
                                   {a, kKeystrokeUp}}));
  EXPECT_EQ(XInputGetKeystroke(0, 0, keystroke), kInputEmpty);
  EXPECT_EQ(keystroke->user_index, 0);
}

TEST_F(KeyboardPad, AnInactiveDriverReportsTheKeyboardAtRest) {
  bool active = false;
  driver_->set_active_callback([&] { return active; });
  Key(SDLK_RETURN, true);
  auto state = Record<X_INPUT_STATE>();
  ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.buttons.get(), 0);
  active = true;
  ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
  EXPECT_EQ(state->gamepad.buttons.get(), buttons::kA);
}

TEST_F(KeyboardPad, TheWindowArrivingLaterFeedsThePadFromItsKeyEvents) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  {
    ui::Window window(context, "pads", 320, 200);
    ASSERT_TRUE(window.Open());
    context.AttachWindow(&window);
    system_->AttachWindow(&window);
    EXPECT_EQ(driver_->window(), &window);

    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window.native_handle());
    event.key.keysym.sym = SDLK_ESCAPE;
    window.HandleEvent(event);
    auto state = Record<X_INPUT_STATE>();
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
    EXPECT_EQ(state->gamepad.buttons.get(), buttons::kStart);
    event.type = SDL_KEYUP;
    window.HandleEvent(event);
    ASSERT_EQ(XInputGetState(0, state), kInputSuccess);
    EXPECT_EQ(state->gamepad.buttons.get(), 0);
    // The driver leaves the window's listeners when it goes, before the window does.
    system_.reset();
    SetActiveInputSystem(nullptr);
    event.type = SDL_KEYDOWN;
    window.HandleEvent(event);
    context.DetachWindow(&window);
  }
}

}  // namespace
}  // namespace rex::input
