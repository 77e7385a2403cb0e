// Achievements: the runtime's list with unlock events, and the overlays that show them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "rex/ui/imgui_drawer.h"

namespace rex {
class Runtime;
}

namespace rex::system {

struct AchievementInfo {
  uint32_t id = 0;
  std::string name;
  std::string description;         // shown once unlocked
  std::string locked_description;  // shown while locked
  uint32_t gamerscore = 0;
  bool unlocked = false;
};

struct AchievementEvent {
  uint32_t id = 0;
  std::string name;
  std::string description;
  uint32_t gamerscore = 0;
};

class AchievementManager {
 public:
  using Callback = std::function<void(const AchievementEvent&)>;

  // An achievement restored as unlocked comes in unlocked.
  void Register(AchievementInfo info);
  // Marks achievements unlocked in earlier runs: those registered now and those registered later are
  // unlocked, without events.
  void Restore(std::span<const uint32_t> ids);
  // Unlocks an achievement; raises the event on the calling thread. False when unknown or unlocked.
  bool Unlock(uint32_t id);
  // In registration order.
  std::vector<AchievementInfo> List() const;
  void SetCallback(Callback callback);

 private:
  mutable std::mutex mutex_;
  std::vector<AchievementInfo> achievements_;
  std::set<uint32_t> restored_;
  Callback callback_;
};

}  // namespace rex::system

namespace rex::ui {

// Achievement icons as ImGui textures; none while the title's icons are not loaded.
class AchievementIconCache {
 public:
  AchievementIconCache(ImmediateDrawer* drawer, Runtime* runtime) : drawer_(drawer), runtime_(runtime) {}
  ImTextureID Lookup(uint32_t id) const;

 private:
  ImmediateDrawer* drawer_;
  Runtime* runtime_;
  std::map<uint32_t, ImTextureID> icons_;
};

// The application's receiver of achievement events.
class AchievementNotificationDialog : public ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  virtual void Push(const system::AchievementEvent& event) = 0;
};

// The notification itself: a small window near the bottom of the screen with the latest achievement.
class AchievementToastDialog : public ImGuiDialog {
 public:
  AchievementToastDialog(ImGuiDrawer* drawer, ImmediateDrawer* immediate, Runtime* runtime);
  void Push(const system::AchievementEvent& event);
  void OnDraw(ImGuiIO& io) override;
  std::string current_text() const;

 private:
  AchievementIconCache icons_;
  mutable std::mutex mutex_;
  system::AchievementEvent current_;
};

}  // namespace rex::ui
