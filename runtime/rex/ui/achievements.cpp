#include "rex/ui/achievements.h"

#include <fmt/core.h>

#include <algorithm>

namespace rex::system {

void AchievementManager::Register(AchievementInfo info) {
  std::lock_guard lock(mutex_);
  if (restored_.count(info.id)) info.unlocked = true;
  achievements_.push_back(std::move(info));
}

void AchievementManager::Restore(std::span<const uint32_t> ids) {
  std::lock_guard lock(mutex_);
  for (uint32_t id : ids) {
    restored_.insert(id);
    for (auto& a : achievements_) {
      if (a.id == id) a.unlocked = true;
    }
  }
}

bool AchievementManager::Unlock(uint32_t id) {
  AchievementEvent event;
  Callback callback;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(achievements_.begin(), achievements_.end(), [&](auto& a) { return a.id == id; });
    if (it == achievements_.end() || it->unlocked) return false;
    it->unlocked = true;
    event = {it->id, it->name, it->description, it->gamerscore};
    callback = callback_;
  }
  if (callback) callback(event);
  return true;
}

std::vector<AchievementInfo> AchievementManager::List() const {
  std::lock_guard lock(mutex_);
  return achievements_;
}

void AchievementManager::SetCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

}  // namespace rex::system

namespace rex::ui {

ImTextureID AchievementIconCache::Lookup(uint32_t id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

AchievementToastDialog::AchievementToastDialog(ImGuiDrawer* drawer, ImmediateDrawer* immediate, Runtime* runtime)
    : ImGuiDialog(drawer), icons_(immediate, runtime) {}

void AchievementToastDialog::Push(const system::AchievementEvent& event) {
  std::lock_guard lock(mutex_);
  current_ = event;
}

std::string AchievementToastDialog::current_text() const {
  std::lock_guard lock(mutex_);
  return fmt::format("{} ({}G)", current_.name, current_.gamerscore);
}

void AchievementToastDialog::OnDraw(ImGuiIO& io) {
  std::string text = current_text();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y - 40.0f), ImGuiCond_Always,
                          ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.85f);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                           ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("##achievement-toast", nullptr, flags)) {
    ImGui::TextUnformatted("Achievement unlocked");
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::End();
}

}  // namespace rex::ui
