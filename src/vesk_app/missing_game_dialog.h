// Shown on the first start while the game files are not in the game folder: says what is missing and
// offers Quit. When the files are in place, NotifyFinished continues the start-up.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"

namespace vesk {

class MissingGameDialog final : public rex::ui::ImGuiDialog {
 public:
  MissingGameDialog(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext& context,
                    std::filesystem::path game_folder, std::function<void()> finished, std::function<void()> quit);
  ~MissingGameDialog() override;

  // Runs the finished callback on the UI thread, from a posted copy (so it may destroy this dialog);
  // does nothing once the dialog is gone.
  void NotifyFinished();
  void OnDraw(ImGuiIO& io) override;

 private:
  rex::ui::WindowedAppContext& context_;
  std::filesystem::path game_folder_;
  std::function<void()> finished_;
  std::function<void()> quit_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace vesk
