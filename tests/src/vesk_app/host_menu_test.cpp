// The host menu and the achievement toast in headless ImGui frames.
#include <SDL.h>

#include "app_support.h"
#include "vesk_app/host_menu.h"

namespace vesk::test {
namespace {

class HostMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHostMenuOpen(false);
    PublishCheatSnapshot({});
    TakeQueuedCheats();
    drawer_.SetDisplaySize(1280, 720);
  }
  void TearDown() override {
    SetHostMenuOpen(false);
    PublishCheatSnapshot({});
    TakeQueuedCheats();
  }
  // The host opens the menu together with its flag.
  std::unique_ptr<PcMenuDialog> OpenMenu(int32_t page) {
    auto dialog = std::make_unique<PcMenuDialog>(&drawer_, &achievements_,
                                                 rex::ui::AchievementIconCache(nullptr, nullptr));
    dialog->Open(page);
    SetHostMenuOpen(true);
    return dialog;
  }
  void Press(uint32_t flags) {
    PostHostMenuInput(flags);
    drawer_.Draw();
  }

  rex::ui::ImGuiDrawer drawer_{nullptr};
  rex::system::AchievementManager achievements_;
};

TEST_F(HostMenuTest, CheatSelectionWrapsBothWays) {
  auto menu = OpenMenu(1);
  drawer_.Draw();
  Press(kHostMenuUp);
  EXPECT_EQ(menu->selected_cheat(), 6u);
  Press(kHostMenuDown);
  EXPECT_EQ(menu->selected_cheat(), 0u);
  Press(kHostMenuDown);
  EXPECT_EQ(menu->selected_cheat(), 1u);
}

TEST_F(HostMenuTest, AcceptQueuesOnlyAvailableCheatsOfAValidSnapshot) {
  CheatState state;
  state.valid = true;
  state.available = {true, false, true, true, true, true, true};
  PublishCheatSnapshot(state);
  auto menu = OpenMenu(1);
  Press(kHostMenuAccept);  // row 0, available
  Press(kHostMenuDown);
  Press(kHostMenuAccept);  // row 1, not available
  EXPECT_EQ(TakeQueuedCheats(), std::vector<int>{0});

  state.valid = false;  // no game where cheats apply
  PublishCheatSnapshot(state);
  Press(kHostMenuUp);
  Press(kHostMenuAccept);
  EXPECT_TRUE(TakeQueuedCheats().empty());
}

TEST_F(HostMenuTest, BackOrEscapeClosesTheMenu) {
  auto menu = OpenMenu(0);
  drawer_.Draw();
  Press(1u << 7);
  EXPECT_FALSE(menu->is_open());
  EXPECT_FALSE(IsHostMenuOpen());
  EXPECT_FALSE(drawer_.HasDialog(menu.get()));

  menu->Open(1);
  SetHostMenuOpen(true);
  ImGui::SetCurrentContext(drawer_.context());
  ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE] = true;
  drawer_.Draw();
  ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE] = false;
  EXPECT_FALSE(menu->is_open());
  EXPECT_FALSE(IsHostMenuOpen());
}

TEST_F(HostMenuTest, AchievementSummaryCountsUnlockedAndScore) {
  EXPECT_EQ(FormatAchievementSummary({}), "0 / 0 unlocked   0G / 0G");
  std::vector<rex::system::AchievementInfo> list = {
      {1, "Sprout", "Planted", "Plant something", 10, true},
      {2, "Grove", "Grew", "Grow a grove", 30, false},
  };
  EXPECT_EQ(FormatAchievementSummary(list), "1 / 2 unlocked   10G / 40G");
  achievements_.Register(list[0]);
  achievements_.Register(list[1]);
  auto menu = OpenMenu(0);
  drawer_.Draw();  // draws the list without icons
  EXPECT_TRUE(menu->is_open());
}

class FakeContext final : public rex::ui::WindowedAppContext {
 public:
  int RunMainMessageLoop() override { return 0; }
};

TEST_F(HostMenuTest, ToastStaysFiveSecondsFromTheLaterOfNowAndItsEnd) {
  FakeContext context;
  int64_t now = 1'000;
  auto toast = std::make_unique<AchievementToast>(&drawer_, nullptr, nullptr, &context, [&] { return now; });
  EXPECT_EQ(drawer_.dialog_count(), 0u);  // hidden until an achievement arrives

  rex::system::AchievementEvent event{7, "Sprout", "Planted", 10};
  toast->Push(event);
  toast->Push(event);  // two at the same moment
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(toast->visible_until(), 1'000 + 2 * AchievementToast::kShowNs);
  EXPECT_TRUE(drawer_.HasDialog(toast.get()));
  EXPECT_EQ(toast->toast_dialog()->current_text(), "Sprout (10G)");

  now = 1'000 + 2 * AchievementToast::kShowNs - 1;
  drawer_.Draw();
  EXPECT_TRUE(drawer_.HasDialog(toast.get()));
  now += 1;
  drawer_.Draw();
  EXPECT_FALSE(drawer_.HasDialog(toast.get()));

  // A show task that runs after the toast is gone does nothing.
  toast->Push(event);
  toast.reset();
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(drawer_.dialog_count(), 0u);
}

}  // namespace
}  // namespace vesk::test
