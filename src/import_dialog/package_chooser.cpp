#include "import_dialog/package_chooser.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "import_dialog/import_dialog.h"

namespace vesk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kParentRow = "..";

bool IsExistingFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool IsExistingFolder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool HasParent(const fs::path& folder) { return folder.has_parent_path() && folder.parent_path() != folder; }

}  // namespace

PackageFileChooser::PackageFileChooser(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                                       const fs::path& start_folder, Chosen chosen)
    : rex::ui::ImGuiDialog(drawer), context_(context), chosen_(std::move(chosen)) {
  if (!Browse(start_folder)) Browse(fs::path("/"));
}

PackageFileChooser::~PackageFileChooser() { *alive_ = false; }

bool PackageFileChooser::Browse(const fs::path& folder) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(Resolve(folder), ec);
  if (ec || !fs::is_directory(target, ec)) return false;
  fs::directory_iterator it(target, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  std::vector<Entry> entries;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    entries.push_back({it->path().filename().string(), it->is_directory(type_ec)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.directory != b.directory) return a.directory;
    return a.name < b.name;
  });
  folder_ = std::move(target);
  entries_ = std::move(entries);
  // A new listing starts with nothing selected, so no click of the old one carries over.
  selected_.clear();
  SetField({});
  return true;
}

fs::path PackageFileChooser::RowPath(const std::string& name) const {
  if (name == kParentRow) return HasParent(folder_) ? folder_.parent_path() : fs::path();
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  return it == entries_.end() ? fs::path() : folder_ / name;
}

bool PackageFileChooser::Select(const std::string& name) {
  const fs::path target = RowPath(name);
  if (target.empty()) return false;
  selected_ = name;
  SetField(target.string());
  return true;
}

bool PackageFileChooser::Open() {
  const fs::path path(field_.data());
  if (path.empty()) return false;
  return Accept(path) || Browse(path);
}

void PackageFileChooser::SetField(const std::string& text) {
  // A path too long for the field leaves it empty rather than cut.
  field_[0] = '\0';
  if (text.size() < field_.size()) std::memcpy(field_.data(), text.c_str(), text.size() + 1);
}

fs::path PackageFileChooser::Resolve(const fs::path& path) const {
  return path.is_relative() && !folder_.empty() ? folder_ / path : path;
}

bool PackageFileChooser::Accept(const fs::path& path) {
  const fs::path file = Resolve(path);
  if (!IsExistingFile(file)) return false;
  Answer(file);
  return true;
}

void PackageFileChooser::Cancel() { Answer({}); }

void PackageFileChooser::Answer(fs::path path) {
  if (answered_) return;
  answered_ = true;
  auto task = [chosen = chosen_, alive = alive_, path = std::move(path)] {
    if (*alive && chosen) chosen(path);
  };
  // The answer runs after the frame, so that it may destroy the chooser.
  if (context_) {
    context_->CallInUIThreadDeferred(std::move(task));
  } else {
    task();
  }
}

void PackageFileChooser::OnDraw(ImGuiIO& io) {
  if (!opened_ && !answered_) {
    ImGui::OpenPopup(kChooserTitle);
    opened_ = true;
  }
  const float s = ImportDialog::ScaleFor(io.DisplaySize.y);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(640.0f * s, 420.0f * s), ImGuiCond_Always);
  if (!ImGui::BeginPopupModal(kChooserTitle, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse)) {
    return;
  }
  ImGui::SetWindowFontScale(s);
  const std::string shown = folder_.string();
  ImGui::TextUnformatted(shown.c_str());

  // The row to open or choose: a double-click on the row its first click selected. A double-click
  // whose first click fell on another row, or on the listing before this one, only selects.
  std::string open_row;
  bool open = false;
  const float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f + ImGui::GetTextLineHeightWithSpacing();
  if (ImGui::BeginChild("entries", ImVec2(0.0f, -footer), true)) {
    auto row = [&](const std::string& name, const std::string& label) {
      const bool was_selected = selected_ == name;
      if (!ImGui::Selectable(label.c_str(), was_selected, ImGuiSelectableFlags_AllowDoubleClick)) return;
      if (was_selected && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        open_row = name;
      } else {
        Select(name);
      }
    };
    if (HasParent(folder_)) row(kParentRow, kParentRow);
    for (const Entry& entry : entries_) row(entry.name, entry.directory ? entry.name + "/" : entry.name);
  }
  ImGui::EndChild();

  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::InputText("##path", field_.data(), field_.size(), ImGuiInputTextFlags_EnterReturnsTrue)) open = true;
  ImGui::TextDisabled("%s (%s)", kChooserFilter, kChooserPattern);
  const fs::path typed = Resolve(fs::path(field_.data()));
  ImGui::BeginDisabled(!IsExistingFile(typed) && !IsExistingFolder(typed));
  if (ImGui::Button("Open", ImVec2(100.0f * s, 0.0f))) open = true;
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f * s, 0.0f))) Cancel();

  // The listing changes only after it was drawn.
  if (const fs::path row_path = RowPath(open_row); !open_row.empty() && !row_path.empty()) {
    if (!Accept(row_path)) Browse(row_path);
  } else if (open) {
    Open();
  }
  if (answered_) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace vesk
