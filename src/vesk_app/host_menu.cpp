#include "vesk_app/host_menu.h"

#include <algorithm>
#include <chrono>

#include <fmt/core.h>
#include <string>

#include "rex/log.h"
#include "vesk_app/mouse_queue.h"

namespace vesk {
namespace {

struct CheatRow {
  const char* label;
  int feet;  // the Sagewood's height that makes the cheat available
};

constexpr CheatRow kCheats[kCheatCount] = {
    {"quillpod", 0}, {"lanternfig", 0}, {"gablin", 0}, {"sorbet", 1000}, {"frond", 500}, {"corvant", 100}, {"brannoch", 0},
};

constexpr float kScrollStep = 70.0f;

}  // namespace

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

PcMenuDialog::PcMenuDialog(rex::ui::ImGuiDrawer* drawer, rex::system::AchievementManager* achievements,
                           rex::ui::AchievementIconCache icon_cache)
    : rex::ui::ImGuiDialog(drawer), achievements_(achievements), icon_cache_(icon_cache) {
  // Shown only when opened.
  drawer->RemoveDialog(this);
}

PcMenuDialog::~PcMenuDialog() { SetHostMenuOpen(false); }

void PcMenuDialog::Open(int32_t page) {
  page_ = page;
  open_ = true;
  selected_cheat_ = 0;
  imgui_drawer()->AddDialog(this);
}

void PcMenuDialog::Close() {
  open_ = false;
  SetHostMenuOpen(false);
  RequestApplyHostSettings();
  imgui_drawer()->RemoveDialog(this);
}

void PcMenuDialog::OnDraw(ImGuiIO& io) {
  if (!open_) return;
  uint32_t input = TakeHostMenuInput();
  if ((input & kHostMenuBack) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
    Close();
    return;
  }
  bool keep_open = true;
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(650, 560), ImGuiCond_Appearing);
  const char* title = page_ == 0 ? "Achievements" : "Vesk Cheats";
  if (ImGui::Begin(title, &keep_open, ImGuiWindowFlags_NoCollapse)) {
    if (page_ == 0) DrawAchievements(input);
    else DrawCheats(input);
    if (ImGui::Button("Back", ImVec2(120, 30))) keep_open = false;
    ImGui::SameLine();
    ImGui::TextDisabled("Esc / B: Back    D-pad: Navigate    A: Toggle");
  }
  ImGui::End();
  if (!keep_open) Close();
}

void PcMenuDialog::DrawCheats(uint32_t input) {
  CheatState cheats = CheatSnapshot();
  ImGui::TextWrapped("Original Vesk codes. Effects also apply to the next level.");
  if (input & kHostMenuUp) selected_cheat_ = (selected_cheat_ + 6) % kCheatCount;
  if (input & kHostMenuDown) selected_cheat_ = (selected_cheat_ + 1) % kCheatCount;
  for (int row = 0; row < kCheatCount; ++row) {
    ImGui::PushID(row);
    const bool usable = cheats.valid && cheats.available[row];
    bool active = cheats.active[row];
    if (!usable) ImGui::BeginDisabled();
    bool clicked = ImGui::Checkbox(kCheats[row].label, &active);
    if (!usable) ImGui::EndDisabled();
    const bool accepted = (input & kHostMenuAccept) && selected_cheat_ == uint64_t(row);
    if (usable && (clicked || accepted)) QueueCheat(row);
    if (selected_cheat_ == uint64_t(row)) {
      ImGui::SameLine();
      ImGui::TextUnformatted("<");
    }
    if (cheats.valid && !cheats.available[row]) {
      ImGui::SameLine();
      ImGui::TextDisabled("Sagewood: %d feet", kCheats[row].feet);
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

std::string FormatAchievementSummary(const std::vector<rex::system::AchievementInfo>& list) {
  uint32_t unlocked = 0, unlocked_score = 0, total_score = 0;
  for (const auto& a : list) {
    total_score += a.gamerscore;
    if (a.unlocked) {
      ++unlocked;
      unlocked_score += a.gamerscore;
    }
  }
  return fmt::format("{} / {} unlocked   {}G / {}G", unlocked, list.size(), unlocked_score, total_score);
}

void PcMenuDialog::DrawAchievements(uint32_t input) {
  std::vector<rex::system::AchievementInfo> list;
  if (achievements_) list = achievements_->List();
  size_t unlocked = std::count_if(list.begin(), list.end(), [](const auto& a) { return a.unlocked; });
  ImGui::TextUnformatted(FormatAchievementSummary(list).c_str());
  ImGui::ProgressBar(list.empty() ? 0.0f : float(unlocked) / float(list.size()), ImVec2(-1, 0), "");
  ImGui::BeginChild("achievements", ImVec2(-1, -40));
  if (input & kHostMenuUp) ImGui::SetScrollY(ImGui::GetScrollY() - kScrollStep);
  if (input & kHostMenuDown) ImGui::SetScrollY(ImGui::GetScrollY() + kScrollStep);
  for (const auto& a : list) {
    ImGui::PushID(int(a.id));
    if (ImTextureID icon = icon_cache_.Lookup(a.id)) {
      ImGui::Image(icon, ImVec2(48, 48));
      ImGui::SameLine();
    }
    ImGui::BeginGroup();
    ImGui::Text("%s %s (%uG)", a.unlocked ? "[*]" : "[ ]", a.name.c_str(), a.gamerscore);
    ImGui::TextWrapped("%s", a.unlocked ? a.description.c_str() : a.locked_description.c_str());
    ImGui::EndGroup();
    ImGui::Separator();
    ImGui::PopID();
  }
  ImGui::EndChild();
}

AchievementToast::AchievementToast(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate,
                                   rex::Runtime* runtime, rex::ui::WindowedAppContext* context, NowFunction now)
    : rex::ui::AchievementNotificationDialog(drawer),
      context_(context),
      toast_dialog_(std::make_unique<rex::ui::AchievementToastDialog>(drawer, immediate, runtime)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      now_(std::move(now)) {
  // Hidden until an achievement arrives.
  drawer->RemoveDialog(toast_dialog_.get());
  drawer->RemoveDialog(this);
}

AchievementToast::~AchievementToast() {
  alive_->store(false);
  alive_.reset();
  toast_dialog_.reset();
}

void AchievementToast::Push(const rex::system::AchievementEvent& event) {
  toast_dialog_->Push(event);
  auto alive = alive_;
  context_->CallInUIThreadDeferred([this, alive] {
    if (!alive->load()) return;
    visible_until_ = std::max(now_(), visible_until_) + kShowNs;
    imgui_drawer()->AddDialog(this);
  });
}

void AchievementToast::OnDraw(ImGuiIO& io) {
  toast_dialog_->OnDraw(io);
  if (now_() >= visible_until_) imgui_drawer()->RemoveDialog(this);
}

}  // namespace vesk
