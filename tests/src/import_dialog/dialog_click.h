// A left click on one of the import window's two buttons, for tests that drive ImGui frames by hand.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>

#include "import_dialog/import_dialog.h"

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

// Moves the pointer over the button, presses and releases the left button, one frame each step.
inline void ClickImportButton(const ImGuiWindow& w, bool quit, const std::function<void()>& frame) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImportButtonPoint(w, quit);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

}  // namespace vesk::test
