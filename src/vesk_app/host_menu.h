// The host's overlays: the host menu (achievements and cheats) and the achievement toast.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rex/ui/achievements.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"
#include "vesk_app/host_services.h"

namespace vesk {

// Steady-clock nanoseconds.
using NowFunction = std::function<int64_t()>;
int64_t SteadyNowNs();

// "unlocked / total unlocked   score / total score" of the achievements page.
std::string FormatAchievementSummary(const std::vector<rex::system::AchievementInfo>& list);

class PcMenuDialog final : public rex::ui::ImGuiDialog {
 public:
  PcMenuDialog(rex::ui::ImGuiDrawer* drawer, rex::system::AchievementManager* achievements,
               rex::ui::AchievementIconCache icon_cache);
  // Clears the host-menu-open flag.
  ~PcMenuDialog() override;

  // Shows a page (0 achievements, any other value cheats) from its first cheat row.
  void Open(int32_t page);
  void Close();
  void OnDraw(ImGuiIO& io) override;

  int32_t page() const { return page_; }
  bool is_open() const { return open_; }
  uint64_t selected_cheat() const { return selected_cheat_; }

 private:
  void DrawCheats(uint32_t input);
  void DrawAchievements(uint32_t input);

  rex::system::AchievementManager* achievements_;
  rex::ui::AchievementIconCache icon_cache_;
  int32_t page_ = 0;
  bool open_ = false;
  uint64_t selected_cheat_ = 0;
};

class AchievementToast final : public rex::ui::AchievementNotificationDialog {
 public:
  static constexpr int64_t kShowNs = 5'000'000'000;

  AchievementToast(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate, rex::Runtime* runtime,
                   rex::ui::WindowedAppContext* context, NowFunction now = SteadyNowNs);
  ~AchievementToast() override;

  // Any thread: hands the event to the notification and shows the toast on the UI thread.
  void Push(const rex::system::AchievementEvent& event) override;
  void OnDraw(ImGuiIO& io) override;

  int64_t visible_until() const { return visible_until_; }
  rex::ui::AchievementToastDialog* toast_dialog() const { return toast_dialog_.get(); }

 private:
  rex::ui::WindowedAppContext* context_;
  std::unique_ptr<rex::ui::AchievementToastDialog> toast_dialog_;
  std::shared_ptr<std::atomic<bool>> alive_;
  int64_t visible_until_ = 0;
  NowFunction now_;
};

}  // namespace vesk
