// The file chooser of the first-run import, drawn as a modal ImGui window over the game window: a
// path field and a browser of the folders. A click on a row selects it (and puts its path in the
// field); a double-click on the selected row, "Open" or Enter in the field opens a folder or chooses a
// file. It answers once, on the UI thread after the frame in which the user decided: with the chosen
// file, or with an empty path when the user cancelled.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"

namespace vesk {

inline constexpr const char* kChooserTitle = "Choose your Veskfall package or Xbox 360 disc image";
inline constexpr const char* kChooserFilter = "Xbox LIVE Arcade package or Xbox 360 disc image";
inline constexpr const char* kChooserPattern = "*.*";

class PackageFileChooser final : public rex::ui::ImGuiDialog {
 public:
  using Chosen = std::function<void(std::filesystem::path)>;

  // Adds itself to the drawer and shows the content of start_folder. `chosen` may destroy the chooser.
  PackageFileChooser(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                     const std::filesystem::path& start_folder, Chosen chosen);
  ~PackageFileChooser() override;

  void OnDraw(ImGuiIO& io) override;

  // Shows the content of the folder; false, and nothing changes, when it cannot be listed.
  bool Browse(const std::filesystem::path& folder);
  // Answers with the path when it names an existing file (a relative path is taken in the folder
  // shown); false, and the chooser stays, otherwise.
  bool Accept(const std::filesystem::path& path);
  // Answers with an empty path.
  void Cancel();
  // Selects the row of that name ("..": the parent folder) and puts its path in the field; false when
  // the listing has no such row.
  bool Select(const std::string& name);
  // Opens the folder or chooses the file that the field names; false when it names neither.
  bool Open();

  const std::filesystem::path& folder() const { return folder_; }
  struct Entry {
    std::string name;
    bool directory = false;
  };
  // Folders first, then files, each by name.
  const std::vector<Entry>& entries() const { return entries_; }
  // The selected row's name; empty when none (a new listing starts with none).
  const std::string& selected() const { return selected_; }
  std::string field() const { return field_.data(); }

 private:
  std::filesystem::path Resolve(const std::filesystem::path& path) const;
  void Answer(std::filesystem::path path);
  void SetField(const std::string& text);
  // The path a row of the listing stands for; empty when there is no such row.
  std::filesystem::path RowPath(const std::string& name) const;

  rex::ui::WindowedAppContext* context_;
  Chosen chosen_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::filesystem::path folder_;
  std::vector<Entry> entries_;
  std::array<char, 4096> field_{};
  std::string selected_;
  bool opened_ = false;
  bool answered_ = false;
};

}  // namespace vesk
