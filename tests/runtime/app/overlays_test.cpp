// The kit's overlays: keys, the console's recent lines, the settings list, and keys left to others.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "rex/cvar/cvar.h"
#include "rex/log.h"
#include "rex/ui/kit_overlays.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

void Press(KitOverlays& overlays, int32_t key) {
  KeyEvent e{nullptr, key, false, false};
  overlays.OnKeyDown(e);
  EXPECT_FALSE(e.handled);
}

TEST(OverlaysTest, EachKeyTogglesItsOverlay) {
  ImGuiDrawer drawer(nullptr);
  KitOverlays overlays(&drawer, nullptr, {});
  EXPECT_EQ(drawer.dialog_count(), 0u);  // all hidden at first
  const std::pair<int32_t, ToggledOverlay*> keys[] = {{SDLK_F3, &overlays.debug()},
                                                      {SDLK_BACKQUOTE, &overlays.console()},
                                                      {SDLK_F4, &overlays.settings()},
                                                      {SDLK_F7, &overlays.achievements()}};
  for (auto [key, overlay] : keys) {
    Press(overlays, key);
    drawer.Draw();
    EXPECT_TRUE(overlay->visible()) << key;
    EXPECT_EQ(drawer.dialog_count(), 1u);
    Press(overlays, key);
    drawer.Draw();
    EXPECT_FALSE(overlay->visible()) << key;
    EXPECT_EQ(drawer.dialog_count(), 0u);
  }
}

TEST(OverlaysTest, ConsoleShowsTheLatestLinesAndKeepsAtMost200) {
  ImGuiDrawer drawer(nullptr);
  KitOverlays overlays(&drawer, nullptr, {});
  Logger log = LogCategory("overlay_test");
  for (int i = 0; i < 205; ++i) log.info("line {}", i);
  Press(overlays, SDLK_BACKQUOTE);
  drawer.Draw();
  const std::vector<std::string>& shown = overlays.console().shown();
  ASSERT_EQ(shown.size(), 200u);
  EXPECT_NE(shown.front().find("line 5"), std::string::npos);
  EXPECT_NE(shown.back().find("line 204"), std::string::npos);
}

TEST(OverlaysTest, SettingsListsARegisteredVariableWithItsValue) {
  cvar::Var<int32_t> value("overlay_test_value", 42, "OverlayTest", "A value for the settings overlay");
  ImGuiDrawer drawer(nullptr);
  KitOverlays overlays(&drawer, nullptr, {});
  Press(overlays, SDLK_F4);
  drawer.Draw();
  auto has = [&](const std::string& line) {
    const auto& shown = overlays.settings().shown();
    return std::find(shown.begin(), shown.end(), line) != shown.end();
  };
  EXPECT_TRUE(has("OverlayTest / overlay_test_value = 42"));
  ASSERT_TRUE(cvar::SetFlagByName("overlay_test_value", "7"));
  drawer.Draw();
  EXPECT_TRUE(has("OverlayTest / overlay_test_value = 7"));
}

// A window with a text field that takes the keyboard in its first frame (or never).
class TextFieldDialog final : public ImGuiDialog {
 public:
  TextFieldDialog(ImGuiDrawer* drawer, bool focus) : ImGuiDialog(drawer), focus_(focus) {}
  void OnDraw(ImGuiIO&) override {
    ImGui::Begin("Typing");
    if (focus_) ImGui::SetKeyboardFocusHere();
    focus_ = false;
    ImGui::InputText("##field", text_, sizeof(text_));
    ImGui::End();
  }

 private:
  bool focus_;
  char text_[64] = {};
};

TEST(OverlaysTest, TheBacktickTypedIntoATextFieldLeavesTheConsoleAlone) {
  for (bool typing : {true, false}) {
    SCOPED_TRACE(typing ? "field has the keyboard" : "field idle");
    ImGuiDrawer drawer(nullptr);
    TextFieldDialog field(&drawer, typing);
    KitOverlays overlays(&drawer, nullptr, {});
    for (int i = 0; i < 3; ++i) drawer.Draw();
    Press(overlays, SDLK_BACKQUOTE);
    drawer.Draw();
    EXPECT_EQ(overlays.console().visible(), !typing);
    Press(overlays, SDLK_F3);  // not a typing key: it still toggles
    EXPECT_TRUE(overlays.debug().visible());
  }
}

class KeyRecorder : public WindowInputListener {
 public:
  void OnKeyDown(KeyEvent& e) override { keys.push_back(e.key_code); }
  std::vector<int32_t> keys;
};

TEST(OverlaysTest, F12AndTheOverlayKeysStillReachTheApplication) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  Window window(context, "keys", 64, 64);
  ASSERT_TRUE(window.Open());
  ImGuiDrawer drawer(&window);
  KitOverlays overlays(&drawer, &window, {});  // listens ahead of the application here
  KeyRecorder app;
  window.AddInputListener(&app);
  for (int32_t key : {SDLK_F3, SDLK_F12}) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = SDL_GetWindowID(window.native_handle());
    ev.key.keysym.sym = key;
    window.HandleEvent(ev);
  }
  drawer.Draw();
  EXPECT_TRUE(overlays.debug().visible());
  EXPECT_EQ(app.keys, (std::vector<int32_t>{SDLK_F3, SDLK_F12}));
  window.RemoveInputListener(&app);
}

}  // namespace
}  // namespace rex::ui
