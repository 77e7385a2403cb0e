#include "rex/ui/dialog_frame.h"

#include <atomic>
#include <cstring>

namespace rex::ui {
namespace {

std::atomic<int> next_id{1};

bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

}  // namespace

DialogFrame::DialogFrame(std::string title, std::string text, std::vector<std::string> buttons, size_t focus)
    : title_(std::move(title)),
      text_(std::move(text)),
      buttons_(std::move(buttons)),
      focus_(focus < buttons_.size() ? focus : 0),
      id_(next_id++) {}

void DialogFrame::EnableTextField(std::string initial, size_t max_characters) {
  has_field_ = true;
  focus_field_ = true;
  // Room for the longest text of max_characters code points.
  field_.assign(max_characters * 4 + 1, '\0');
  size_t length = 0, points = 0;
  while (length < initial.size() && points < max_characters) {
    size_t next = length + 1;
    while (next < initial.size() && (static_cast<unsigned char>(initial[next]) & 0xC0) == 0x80) ++next;
    length = next;
    ++points;
  }
  std::memcpy(field_.data(), initial.data(), length);
}

std::string DialogFrame::text_field() const { return has_field_ ? std::string(field_.data()) : std::string(); }

std::optional<int> DialogFrame::Draw(ImGuiIO& io) {
  std::optional<int> answer;
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowFocus();
  std::string label = (title_.empty() ? std::string(" ") : title_) + "###dialog_frame" + std::to_string(id_);
  ImGui::Begin(label.c_str(), nullptr,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove);
  if (!text_.empty()) ImGui::TextWrapped("%s", text_.c_str());
  if (has_field_) {
    if (focus_field_) {
      ImGui::SetKeyboardFocusHere();
      focus_field_ = false;
    }
    ImGui::SetNextItemWidth(400);
    ImGui::InputText("##field", field_.data(), field_.size());
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    std::string text = (i == focus_ ? "> " : "") + buttons_[i] + "##button" + std::to_string(i);
    if (ImGui::Button(text.c_str())) answer = static_cast<int>(i);
  }
  ImGui::End();
  if (answer) return answer;
  if (Pressed(ImGuiKey_Escape)) return kCancelled;
  if (Pressed(ImGuiKey_Enter)) return static_cast<int>(focus_);
  if (!buttons_.empty() && Pressed(ImGuiKey_DownArrow)) focus_ = (focus_ + 1) % buttons_.size();
  if (!buttons_.empty() && Pressed(ImGuiKey_UpArrow)) focus_ = (focus_ + buttons_.size() - 1) % buttons_.size();
  return std::nullopt;
}

}  // namespace rex::ui
