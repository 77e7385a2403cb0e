// A small dialog frame drawn with ImGui over the game: a title, a text, an optional one-line text
// field and a row of buttons, one of them focused. Up and Down move the focus, Enter presses the
// focused button, Escape cancels; a click presses a button. The owner draws it from its ImGuiDialog.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace rex::ui {

class DialogFrame {
 public:
  // The answer when the player cancelled.
  static constexpr int kCancelled = -1;

  // Texts in UTF-8. A focus outside the buttons focuses the first.
  DialogFrame(std::string title, std::string text, std::vector<std::string> buttons, size_t focus = 0);

  // Adds a text field holding initial, with room for max_characters characters (UTF-8 code points, at
  // most 4 bytes each); the owner cuts the answer to what its caller can take.
  void EnableTextField(std::string initial, size_t max_characters);
  bool has_text_field() const { return has_field_; }
  // The text field's text (UTF-8).
  std::string text_field() const;

  size_t focus() const { return focus_; }
  const std::vector<std::string>& buttons() const { return buttons_; }

  // Draws one frame; the index of the pressed button, or kCancelled, in the frame it was answered.
  std::optional<int> Draw(ImGuiIO& io);

 private:
  std::string title_;
  std::string text_;
  std::vector<std::string> buttons_;
  size_t focus_;
  bool has_field_ = false;
  bool focus_field_ = false;
  std::vector<char> field_;  // NUL-terminated UTF-8
  int id_;
};

}  // namespace rex::ui
