#include "import_dialog/package_chooser.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "import_dialog/import_dialog.h"

namespace vesk {
namespace fs = std::filesystem;

namespace {

bool IsExistingFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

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
  return true;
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

  fs::path browse_to;
  fs::path accept;
  const float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f + ImGui::GetTextLineHeightWithSpacing();
  if (ImGui::BeginChild("entries", ImVec2(0.0f, -footer), true)) {
    if (folder_.has_parent_path() && folder_.parent_path() != folder_ && ImGui::Selectable("..")) {
      browse_to = folder_.parent_path();
    }
    for (const Entry& entry : entries_) {
      const std::string label = entry.directory ? entry.name + "/" : entry.name;
      if (!ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick)) continue;
      if (entry.directory) {
        browse_to = folder_ / entry.name;
      } else {
        const std::string full = (folder_ / entry.name).string();
        if (full.size() < field_.size()) std::memcpy(field_.data(), full.c_str(), full.size() + 1);
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) accept = full;
      }
    }
  }
  ImGui::EndChild();

  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::InputText("##path", field_.data(), field_.size(), ImGuiInputTextFlags_EnterReturnsTrue)) {
    accept = fs::path(field_.data());
  }
  ImGui::TextDisabled("%s (%s)", kChooserFilter, kChooserPattern);
  const bool can_open = IsExistingFile(Resolve(fs::path(field_.data())));
  ImGui::BeginDisabled(!can_open);
  if (ImGui::Button("Open", ImVec2(100.0f * s, 0.0f))) accept = fs::path(field_.data());
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f * s, 0.0f))) Cancel();

  if (!browse_to.empty()) Browse(browse_to);
  // A folder typed into the field is opened in the browser.
  if (!accept.empty() && !Accept(accept)) Browse(accept);
  if (answered_) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace vesk
