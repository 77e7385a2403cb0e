// The first-run import overlay: shown while the game folder lacks the game files, it asks for the
// game package or a disc image, runs the import on a worker thread and hands start-up back to the
// shell once the game files are in place.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "import_dialog/import_data.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"

namespace vesk {

enum class ImportPhase : std::int32_t { kChoosing = 0, kWorking = 1, kReady = 2, kFinished = 3 };

inline constexpr const char* kImportWindowTitle = "Veskfall - Game Files";

class ImportDialog final : public rex::ui::ImGuiDialog {
 public:
  // What the UI thread and the import worker share; every member only under the mutex.
  struct State {
    std::mutex mutex;
    ImportPhase phase = ImportPhase::kChoosing;
    std::string message;  // failure text to show; empty when there is nothing to report
  };

  // Receives the chosen file on the UI thread; an empty path means nothing was chosen.
  using ChosenFile = std::function<void(std::filesystem::path)>;
  // Asks the user for a file and reports it (or an empty path) once through the given callback.
  using ChooseFile = std::function<void(ChosenFile)>;

  // Adds itself to the drawer. `required` describes the game version the import accepts.
  ImportDialog(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
               std::filesystem::path game_folder, ChooseFile choose_file, std::function<void()> resume,
               std::function<void()> quit, const RequiredFileTable& required);
  ~ImportDialog() override;

  void OnDraw(ImGuiIO& io) override;

  // The size factor of the window on a display of this height: height / 720, within 1 to 3.
  static float ScaleFor(float display_height);

  // The state shared with the import worker.
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  using OwnedRequiredFiles = std::array<std::pair<std::string, std::string>, 3>;

  void Choose();
  void StartImport(std::filesystem::path package);
  void Finish();

  rex::ui::WindowedAppContext* context_;
  std::filesystem::path game_folder_;
  ChooseFile choose_file_;
  std::function<void()> resume_;
  std::function<void()> quit_;
  std::shared_ptr<State> state_;
  std::shared_ptr<bool> alive_;
  OwnedRequiredFiles required_;
};

}  // namespace vesk
