// The UI thread's queue and headless ImGui frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "rex/ui/imgui_drawer.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

class CountingDialog : public ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  void OnDraw(ImGuiIO& io) override {
    ++draws;
    size = io.DisplaySize;
    ImGui::Begin("counting");
    ImGui::TextUnformatted("frame");
    ImGui::End();
    if (remove_self) imgui_drawer()->RemoveDialog(this);
  }
  int draws = 0;
  bool remove_self = false;
  ImVec2 size;
};

TEST(UiTest, HeadlessDrawerDrawsDialogsInOrderAndLetsThemRemoveThemselves) {
  ImGuiDrawer drawer(nullptr);
  drawer.SetDisplaySize(800, 600);
  {
    CountingDialog a(&drawer), b(&drawer);
    EXPECT_EQ(drawer.dialog_count(), 2u);
    a.remove_self = true;
    drawer.Draw();
    drawer.Draw();
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(b.draws, 2);
    EXPECT_EQ(b.size.x, 800);
    drawer.AddDialog(&b);  // already added: once only
    EXPECT_EQ(drawer.dialog_count(), 1u);
  }
  EXPECT_EQ(drawer.dialog_count(), 0u);  // dialogs remove themselves when destroyed
}

TEST(UiTest, SynchronousCallFromAnotherThreadRunsOnTheUIThread) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  std::thread::id ran_on;
  bool result = false;
  std::thread worker([&] { result = context.CallInUIThreadSynchronous([&] { ran_on = std::this_thread::get_id(); }); });
  for (int i = 0; i < 500 && ran_on == std::thread::id(); ++i) context.PumpOnce(10);
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // Once the loop has ended, a waiting caller is released instead of hanging, and its work never runs.
  context.QuitFromUIThread();
  bool late_ran = false;
  std::thread late([&] { result = context.CallInUIThreadSynchronous([&] { late_ran = true; }); });
  late.join();
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_FALSE(result);
  EXPECT_FALSE(late_ran);
}

TEST(UiTest, IconBytesThatAreNoImageAreRefused) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  Window window(context, "icon", 64, 64);
  // An ICO directory whose one entry points past the end of the file.
  const uint8_t past_end[] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x10, 0, 0, 0, 0xF0, 0xFF, 0, 0};
  // A PNG signature with nothing after it.
  const uint8_t truncated_png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const uint8_t garbage[] = {1, 2, 3};
  EXPECT_FALSE(window.SetIcon(past_end, sizeof(past_end)));
  EXPECT_FALSE(window.SetIcon(truncated_png, sizeof(truncated_png)));
  EXPECT_FALSE(window.SetIcon(garbage, sizeof(garbage)));
  EXPECT_FALSE(window.SetIcon(nullptr, 0));
}

}  // namespace
}  // namespace rex::ui
