// Dear ImGui over a window: the drawer keeps the dialogs and runs one ImGui frame per paint.
// Without a window (or without OpenGL) frames run headless: ImGui lays out and builds its draw
// lists but nothing is rendered.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <vector>

union SDL_Event;

namespace rex::ui {

class Window;
class ImGuiDialog;

// Draws textures for overlays (achievement icons); the window's OpenGL context or nothing.
class ImmediateDrawer {
 public:
  explicit ImmediateDrawer(Window* window) : window_(window) {}
  virtual ~ImmediateDrawer() = default;
  Window* window() const { return window_; }

 private:
  Window* window_;
};

class ImGuiDrawer {
 public:
  // window may be null: a headless drawer of 1280 x 720.
  explicit ImGuiDrawer(Window* window);
  ~ImGuiDrawer();
  ImGuiDrawer(const ImGuiDrawer&) = delete;
  ImGuiDrawer& operator=(const ImGuiDrawer&) = delete;

  // Adding a dialog that is already added does nothing; so does removing one that is not.
  void AddDialog(ImGuiDialog* dialog);
  void RemoveDialog(ImGuiDialog* dialog);
  bool HasDialog(const ImGuiDialog* dialog) const;
  size_t dialog_count() const { return dialogs_.size(); }
  // ImGui wanted the mouse in the last frame.
  bool WantsMouse() const;

  void SetDisplaySize(float width, float height);
  // One frame: every dialog's OnDraw, in the order they were added.
  void Draw();
  // Feeds an SDL event to ImGui; true when ImGui wants it for itself.
  bool ProcessEvent(const SDL_Event& event);
  ImGuiContext* context() const { return context_; }

 private:
  Window* window_;
  ImGuiContext* context_ = nullptr;
  bool backend_ = false;
  bool want_mouse_ = false;
  float display_width_ = 1280;
  float display_height_ = 720;
  std::vector<ImGuiDialog*> dialogs_;
};

class ImGuiDialog {
 public:
  // Adds itself to the drawer.
  explicit ImGuiDialog(ImGuiDrawer* drawer);
  // Removes itself from the drawer.
  virtual ~ImGuiDialog();
  ImGuiDialog(const ImGuiDialog&) = delete;
  ImGuiDialog& operator=(const ImGuiDialog&) = delete;

  virtual void OnShow() {}
  virtual void OnClose() {}
  virtual void OnDraw(ImGuiIO& io) = 0;

  ImGuiDrawer* imgui_drawer() const { return drawer_; }

 private:
  ImGuiDrawer* drawer_;
};

}  // namespace rex::ui
