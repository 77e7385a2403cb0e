#include "vesk_app/missing_game_dialog.h"

#include <string>

namespace vesk {

MissingGameDialog::MissingGameDialog(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext& context,
                                     std::filesystem::path game_folder, std::function<void()> finished,
                                     std::function<void()> quit)
    : rex::ui::ImGuiDialog(drawer),
      context_(context),
      game_folder_(std::move(game_folder)),
      finished_(std::move(finished)),
      quit_(std::move(quit)) {}

MissingGameDialog::~MissingGameDialog() {
  alive_->store(false);
  finished_ = nullptr;
  quit_ = nullptr;
}

void MissingGameDialog::NotifyFinished() {
  context_.CallInUIThreadDeferred([alive = alive_, finished = finished_] {
    if (alive->load() && finished) finished();
  });
}

void MissingGameDialog::OnDraw(ImGuiIO& io) {
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_Always);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin("Vesk: game files missing", nullptr, flags)) {
    const std::string folder = game_folder_.string();
    ImGui::TextWrapped("The game files were not found. Vesk needs default.xex and the other files of the game in:");
    ImGui::TextWrapped("%s", folder.c_str());
    ImGui::Spacing();
    if (ImGui::Button("Quit", ImVec2(120, 30)) && quit_) quit_();
  }
  ImGui::End();
}

}  // namespace vesk
