#include "rex/ui/window.h"

#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <cstring>

#include "rex/log.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

uint32_t ReadLE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The PNG image of an icon: the bytes themselves, or the largest PNG entry of an ICO file.
std::pair<const uint8_t*, size_t> FindPng(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return {data, size};
  if (size < 6 || ReadLE(data, 2) != 0 || ReadLE(data + 2, 2) != 1) return {nullptr, 0};
  uint32_t count = ReadLE(data + 4, 2);
  std::pair<const uint8_t*, size_t> best{nullptr, 0};
  uint32_t best_area = 0;
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = 6 + size_t(i) * 16;
    if (at + 16 > size) break;
    uint32_t w = data[at] ? data[at] : 256, h = data[at + 1] ? data[at + 1] : 256;
    uint32_t bytes = ReadLE(data + at + 8, 4), offset = ReadLE(data + at + 12, 4);
    if (offset > size || bytes > size - offset || bytes < 8 || std::memcmp(data + offset, kPng, 8) != 0) continue;
    if (w * h > best_area) {
      best_area = w * h;
      best = {data + offset, bytes};
    }
  }
  return best;
}

}  // namespace

Window::Window(SDLWindowedAppContext& context, std::string title, int32_t width, int32_t height)
    : context_(context), title_(std::move(title)), width_(width), height_(height) {}

Window::~Window() {
  SetPresenter(nullptr);
  context_.DetachWindow(this);
  if (gl_context_) SDL_GL_DeleteContext(gl_context_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::Open() {
  if (window_) return true;
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!SDLWindowedAppContext::IsHeadless()) {
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                               flags | SDL_WINDOW_OPENGL);
    if (window_) {
      gl_context_ = SDL_GL_CreateContext(window_);
      if (gl_context_) SDL_GL_SetSwapInterval(1);
    }
  }
  if (!window_) {
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_, flags);
  }
  if (!window_) {
    RuntimeLog().error("SDL_CreateWindow failed: {}", SDL_GetError());
    return false;
  }
  if (fullscreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_GetWindowSize(window_, &width_, &height_);
  focused_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0 || SDLWindowedAppContext::IsHeadless();
  context_.AttachWindow(this);
  for (WindowListener* l : std::vector<WindowListener*>(listeners_)) l->OnOpened(*this);
  return true;
}

void Window::RequestClose() {
  if (close_requested_ || !window_) return;
  close_requested_ = true;
  context_.CallInUIThreadDeferred([this] {
    for (WindowListener* l : std::vector<WindowListener*>(listeners_)) l->OnClosing(*this);
    FinishClose();
  });
}

void Window::FinishClose() {
  if (!window_) return;
  SetPresenter(nullptr);
  context_.DetachWindow(this);
  if (gl_context_) SDL_GL_DeleteContext(gl_context_);
  gl_context_ = nullptr;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  for (WindowListener* l : std::vector<WindowListener*>(listeners_)) l->OnClosed(*this);
}

void Window::SetTitle(std::string title) {
  title_ = std::move(title);
  if (window_) SDL_SetWindowTitle(window_, title_.c_str());
}

bool Window::SetIcon(const void* data, size_t size) {
  auto [png, png_size] = FindPng(static_cast<const uint8_t*>(data), size);
  if (!png || png_size > size_t(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png, int(png_size), &w, &h, &channels, 4);
  if (!pixels) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface && window_) SDL_SetWindowIcon(window_, surface);
  bool ok = surface != nullptr;
  if (surface) SDL_FreeSurface(surface);
  stbi_image_free(pixels);
  return ok;
}

void Window::SetCursorVisibility(CursorVisibility visibility) {
  cursor_visibility_ = visibility;
  SDL_ShowCursor(visibility == CursorVisibility::kHidden ? SDL_DISABLE : SDL_ENABLE);
}

void Window::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  if (window_) SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::SetExclusiveDisplayMode(const DisplayMode& mode) {
  if (!window_) return false;
  SDL_DisplayMode wanted{};
  wanted.w = mode.width;
  wanted.h = mode.height;
  wanted.refresh_rate = mode.refresh_hz;
  SDL_DisplayMode closest{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || !SDL_GetClosestDisplayMode(display, &wanted, &closest) || closest.w != mode.width ||
      closest.h != mode.height) {
    return false;
  }
  if (SDL_SetWindowDisplayMode(window_, &closest) != 0) return false;
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) return false;
  fullscreen_ = true;
  return true;
}

std::vector<DisplayMode> Window::ListDisplayModes() const {
  std::vector<DisplayMode> modes;
  if (!window_) return modes;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0) return modes;
  for (int i = 0;; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(display, i, &m) != 0) break;
    modes.push_back({m.w, m.h, m.refresh_rate});
  }
  return modes;
}

std::string Window::DisplayName() const {
  if (!window_) return {};
  int display = SDL_GetWindowDisplayIndex(window_);
  const char* name = display < 0 ? nullptr : SDL_GetDisplayName(display);
  return name ? name : "";
}

void Window::RestoreDisplayMode() {
  // Leaving exclusive full screen gives the display its desktop mode back.
  if (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(window_, 0);
    fullscreen_ = false;
  }
}

void Window::SetPresenter(WindowPresenter* presenter) {
  if (presenter_) presenter_->DetachWindow(*this);
  presenter_ = presenter;
  if (presenter_) presenter_->AttachWindow(*this);
}

void Window::AddListener(WindowListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}
void Window::RemoveListener(WindowListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}
void Window::AddInputListener(WindowInputListener* listener) {
  if (std::find(input_listeners_.begin(), input_listeners_.end(), listener) == input_listeners_.end()) {
    input_listeners_.push_back(listener);
  }
}
void Window::RemoveInputListener(WindowInputListener* listener) {
  input_listeners_.erase(std::remove(input_listeners_.begin(), input_listeners_.end(), listener),
                         input_listeners_.end());
}

void Window::HandleEvent(const SDL_Event& event) {
  if (!window_) return;
  uint32_t id = SDL_GetWindowID(window_);
  auto listeners = listeners_;
  auto inputs = input_listeners_;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.windowID != id) return;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          RequestClose();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focused_ = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          for (auto* l : listeners) l->OnFocusChanged(focused_);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          SDL_GetWindowSize(window_, &width_, &height_);
          for (auto* l : listeners) l->OnResize(*this);
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          for (auto* l : listeners) l->OnMonitorUpdate(*this);
          break;
        default:
          break;
      }
      return;
    default:
      break;
  }
  // ImGui sees every input event; the listeners still get them and ask the drawer whether ImGui wants
  // the mouse themselves.
  if (drawer_) drawer_->ProcessEvent(event);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.windowID != id) return;
      KeyEvent e{this, event.key.keysym.sym, event.key.repeat != 0, false};
      for (auto* l : inputs) {
        event.type == SDL_KEYDOWN ? l->OnKeyDown(e) : l->OnKeyUp(e);
        if (e.handled) break;
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      if (event.motion.windowID != id) return;
      MouseEvent e{this, MouseEvent::Button::kNone, event.motion.x, event.motion.y, 0, 0};
      for (auto* l : inputs) l->OnMouseMove(e);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != id) return;
      MouseEvent::Button button = MouseEvent::Button::kNone;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT: button = MouseEvent::Button::kLeft; break;
        case SDL_BUTTON_RIGHT: button = MouseEvent::Button::kRight; break;
        case SDL_BUTTON_MIDDLE: button = MouseEvent::Button::kMiddle; break;
        case SDL_BUTTON_X1: button = MouseEvent::Button::kX1; break;
        case SDL_BUTTON_X2: button = MouseEvent::Button::kX2; break;
        default: break;
      }
      MouseEvent e{this, button, event.button.x, event.button.y, 0, 0};
      for (auto* l : inputs) event.type == SDL_MOUSEBUTTONDOWN ? l->OnMouseDown(e) : l->OnMouseUp(e);
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != id) return;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      MouseEvent e{this, MouseEvent::Button::kNone, x, y, event.wheel.x * 120, event.wheel.y * 120};
      for (auto* l : inputs) l->OnMouseWheel(e);
      return;
    }
    default:
      return;
  }
}

void Window::Paint() {
  if (!window_) return;
  for (WindowListener* l : std::vector<WindowListener*>(listeners_)) {
    if (!l->OnBeforePaint(*this)) return;
  }
  if (presenter_) {
    presenter_->PaintWindow(*this, drawer_);
    return;
  }
  if (gl_context_) {
    SDL_GL_MakeCurrent(window_, gl_context_);
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    static auto clear_color = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    static auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    if (clear_color && clear) {
      clear_color(0, 0, 0, 1);
      clear(0x00004000);  // colour buffer
    }
  }
  if (drawer_) drawer_->Draw();
  if (gl_context_) SDL_GL_SwapWindow(window_);
}

}  // namespace rex::ui
