// Left clicks on the import window's two buttons and on the file chooser's rows and buttons, for tests
// that drive ImGui frames by hand.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>

#include "import_dialog/import_dialog.h"
#include "import_dialog/package_chooser.h"

namespace vesk::test {

// The middle of "Choose game package..." or of "Quit" in the window as last laid out.
inline ImVec2 ImportButtonPoint(const ImGuiWindow& w, bool quit) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = ImportDialog::ScaleFor(ImGui::GetIO().DisplaySize.y);
  const float x = quit ? w.Pos.x + style.WindowPadding.x + 220 * s + style.ItemSpacing.x + 50 * s
                       : w.Pos.x + style.WindowPadding.x + 110 * s;
  const float y = w.Pos.y + w.Size.y - style.WindowPadding.y - 16 * s;
  return ImVec2(x, y);
}

// Moves the pointer to the point, then presses and releases the left button `clicks` times, one frame
// each step; the pointer leaves the display afterwards.
inline void ClickAt(ImVec2 point, int clicks, const std::function<void()>& frame) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = point;
  frame();
  for (int i = 0; i < clicks; ++i) {
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// Moves the pointer over the button, presses and releases the left button, one frame each step.
inline void ClickImportButton(const ImGuiWindow& w, bool quit, const std::function<void()>& frame) {
  ClickAt(ImportButtonPoint(w, quit), 1, frame);
}

// The chooser's window and its list of rows, as last laid out (null before the first frame).
inline ImGuiWindow* ChooserWindow() { return ImGui::FindWindowByName(kChooserTitle); }
inline ImGuiWindow* ChooserList() {
  ImGuiWindow* chooser = ChooserWindow();
  for (ImGuiWindow* w : GImGui->Windows) {
    if (chooser && w->ParentWindow == chooser && (w->Flags & ImGuiWindowFlags_ChildWindow)) return w;
  }
  return nullptr;
}
// The middle of the row-th row of the list ("..", then the folders, then the files).
inline ImVec2 ChooserRowPoint(const ImGuiWindow& list, int row) {
  const float pitch = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
  return ImVec2(list.DC.CursorStartPos.x + 20.0f, list.DC.CursorStartPos.y + row * pitch + ImGui::GetFontSize() * 0.5f);
}
// The middle of "Open" (or "Cancel") in the chooser's bottom line.
inline ImVec2 ChooserButtonPoint(const ImGuiWindow& w, bool cancel) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = ImportDialog::ScaleFor(ImGui::GetIO().DisplaySize.y);
  const float x = w.Pos.x + style.WindowPadding.x + 50 * s + (cancel ? 100 * s + style.ItemSpacing.x : 0.0f);
  const float y = w.Pos.y + w.Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f;
  return ImVec2(x, y);
}

}  // namespace vesk::test
