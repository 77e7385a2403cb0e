// A window on SDL2, its listeners and the events they receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace rex::ui {

class Window;
class ImGuiDrawer;
class SDLWindowedAppContext;

struct MouseEvent {
  enum class Button { kNone = 0, kLeft = 1, kRight = 2, kMiddle = 3, kX1 = 4, kX2 = 5 };
  Window* window = nullptr;
  Button button = Button::kNone;
  int32_t x = 0;  // window position in pixels
  int32_t y = 0;
  int32_t scroll_x = 0;  // wheel, in 1/120 of a notch
  int32_t scroll_y = 0;
};

struct KeyEvent {
  Window* window = nullptr;
  int32_t key_code = 0;  // SDL key code
  bool repeat = false;
  bool handled = false;
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void OnOpened(Window&) {}
  // The window is about to close (the user or RequestClose).
  virtual void OnClosing(Window&) {}
  virtual void OnClosed(Window&) {}
  virtual void OnResize(Window&) {}
  virtual void OnFocusChanged(bool /*focused*/) {}
  virtual void OnDpiChanged(Window&) {}
  virtual void OnMonitorUpdate(Window&) {}
  // Whether the window may be painted now.
  virtual bool OnBeforePaint(Window&) { return true; }
};

class WindowInputListener {
 public:
  virtual ~WindowInputListener() = default;
  virtual void OnKeyDown(KeyEvent&) {}
  virtual void OnKeyUp(KeyEvent&) {}
  virtual void OnMouseDown(MouseEvent&) {}
  virtual void OnMouseMove(MouseEvent&) {}
  virtual void OnMouseUp(MouseEvent&) {}
  virtual void OnMouseWheel(MouseEvent&) {}
};

// What shows the picture in a window: attached and detached by the window, and asked to paint it
// (the picture, then the dialogs of the drawer, then the present). Without one the window paints
// black under the dialogs.
class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  virtual void AttachWindow(Window& window) = 0;
  virtual void DetachWindow(Window& window) = 0;
  virtual void PaintWindow(Window& window, ImGuiDrawer* drawer) = 0;
};

enum class CursorVisibility { kVisible = 0, kAutoHidden = 1, kHidden = 2 };

// A display mode for exclusive full screen.
struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t refresh_hz = 0;  // 0: left to the system
};

class Window {
 public:
  Window(SDLWindowedAppContext& context, std::string title, int32_t width, int32_t height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the SDL window (with an OpenGL context when the driver has one). False on failure.
  bool Open();
  bool IsOpen() const { return window_ != nullptr; }
  // Open and holding the input focus.
  bool IsActive() const { return IsOpen() && focused_; }
  // Asks the window to close: the listeners' OnClosing runs, then the window is destroyed.
  void RequestClose();
  bool close_requested() const { return close_requested_; }

  const std::string& title() const { return title_; }
  void SetTitle(std::string title);
  // Sets the icon from ICO or PNG bytes; false when the bytes cannot be decoded.
  bool SetIcon(const void* data, size_t size);
  void SetCursorVisibility(CursorVisibility visibility);
  CursorVisibility cursor_visibility() const { return cursor_visibility_; }
  // Borderless full screen at the desktop's mode, or back to a window.
  void SetFullscreen(bool fullscreen);
  bool IsFullscreen() const { return fullscreen_; }
  // Exclusive full screen with a display mode change; false when the mode is refused.
  bool SetExclusiveDisplayMode(const DisplayMode& mode);
  // The display modes of the window's display and its name ("" when unknown).
  std::vector<DisplayMode> ListDisplayModes() const;
  std::string DisplayName() const;
  // Ends an exclusive display mode change (the desktop's mode comes back).
  void RestoreDisplayMode();

  int32_t client_width() const { return width_; }
  int32_t client_height() const { return height_; }
  SDL_Window* native_handle() const { return window_; }
  bool has_gl() const { return gl_context_ != nullptr; }
  void* gl_context() const { return gl_context_; }

  void AddListener(WindowListener* listener);
  void RemoveListener(WindowListener* listener);
  void AddInputListener(WindowInputListener* listener);
  void RemoveInputListener(WindowInputListener* listener);
  void set_imgui_drawer(ImGuiDrawer* drawer) { drawer_ = drawer; }
  // Detaches the presenter there is and attaches this one (null: none); attaching again sets
  // presentation up anew.
  void SetPresenter(WindowPresenter* presenter);
  WindowPresenter* presenter() const { return presenter_; }

  // Loop side (UI thread).
  void HandleEvent(const SDL_Event& event);
  void Paint();
  void FinishClose();

 private:
  SDLWindowedAppContext& context_;
  std::string title_;
  int32_t width_;
  int32_t height_;
  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;
  bool focused_ = false;
  bool fullscreen_ = false;
  bool close_requested_ = false;
  CursorVisibility cursor_visibility_ = CursorVisibility::kVisible;
  std::vector<WindowListener*> listeners_;
  std::vector<WindowInputListener*> input_listeners_;
  ImGuiDrawer* drawer_ = nullptr;
  WindowPresenter* presenter_ = nullptr;
};

}  // namespace rex::ui
