#include "rex/ui/imgui_drawer.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>

#include "rex/ui/window.h"

namespace rex::ui {

ImGuiDrawer::ImGuiDrawer(Window* window) : window_(window) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  if (window_ && window_->has_gl()) {
    backend_ = ImGui_ImplSDL2_InitForOpenGL(window_->native_handle(), SDL_GL_GetCurrentContext()) &&
               ImGui_ImplOpenGL3_Init("#version 130");
  }
  if (!backend_) {
    // Headless: the keys the dialogs ask for map to SDL scancodes, as the SDL back end maps them.
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  if (window_) window_->set_imgui_drawer(this);
  ImGui::SetCurrentContext(previous ? previous : context_);
}

ImGuiDrawer::~ImGuiDrawer() {
  if (window_) window_->set_imgui_drawer(nullptr);
  ImGui::SetCurrentContext(context_);
  if (backend_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
  }
  ImGui::DestroyContext(context_);
}

void ImGuiDrawer::AddDialog(ImGuiDialog* dialog) {
  if (!dialog || HasDialog(dialog)) return;
  dialogs_.push_back(dialog);
  dialog->OnShow();
}

void ImGuiDrawer::RemoveDialog(ImGuiDialog* dialog) {
  auto it = std::find(dialogs_.begin(), dialogs_.end(), dialog);
  if (it == dialogs_.end()) return;
  dialogs_.erase(it);
  dialog->OnClose();
}

bool ImGuiDrawer::HasDialog(const ImGuiDialog* dialog) const {
  return std::find(dialogs_.begin(), dialogs_.end(), dialog) != dialogs_.end();
}

bool ImGuiDrawer::WantsMouse() const { return want_mouse_; }

void ImGuiDrawer::SetDisplaySize(float width, float height) {
  display_width_ = width;
  display_height_ = height;
}

void ImGuiDrawer::Draw() {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  if (backend_) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
  } else {
    if (window_ && window_->client_width() > 0 && window_->client_height() > 0) {
      io.DisplaySize = ImVec2(float(window_->client_width()), float(window_->client_height()));
    } else {
      io.DisplaySize = ImVec2(display_width_, display_height_);
    }
    io.DeltaTime = 1.0f / 60.0f;
  }
  ImGui::NewFrame();
  // A dialog may add or remove dialogs while it draws: walk a copy, skipping removed ones.
  std::vector<ImGuiDialog*> snapshot = dialogs_;
  for (ImGuiDialog* dialog : snapshot) {
    if (HasDialog(dialog)) dialog->OnDraw(io);
  }
  ImGui::Render();
  want_mouse_ = io.WantCaptureMouse;
  if (backend_) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

bool ImGuiDrawer::ProcessEvent(const SDL_Event& event) {
  ImGui::SetCurrentContext(context_);
  if (backend_) ImGui_ImplSDL2_ProcessEvent(&event);
  ImGuiIO& io = ImGui::GetIO();
  switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      return !dialogs_.empty() && want_mouse_;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!backend_) {
        int code = event.key.keysym.scancode;
        if (code >= 0 && code < int(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[code] = event.type == SDL_KEYDOWN;
      }
      return !dialogs_.empty() && io.WantCaptureKeyboard;
    default:
      return false;
  }
}

ImGuiDialog::ImGuiDialog(ImGuiDrawer* drawer) : drawer_(drawer) {
  if (drawer_) drawer_->AddDialog(this);
}

ImGuiDialog::~ImGuiDialog() {
  if (drawer_) drawer_->RemoveDialog(this);
}

}  // namespace rex::ui
