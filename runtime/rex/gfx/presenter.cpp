#include "rex/gfx/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "rex/app/display_settings.h"
#include "rex/log.h"
#include "rex/ui/imgui_drawer.h"

namespace rex::gfx {
namespace {

// The few OpenGL calls the presenter makes, looked up in the window's context.
struct GlCalls {
  using Viewport = void (*)(int, int, int, int);
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned);
  using Toggle = void (*)(unsigned);
  using UseProgram = void (*)(unsigned);
  using PixelStorei = void (*)(unsigned, int);
  using PixelZoom = void (*)(float, float);
  using WindowPos2i = void (*)(int, int);
  using DrawPixels = void (*)(int, int, unsigned, unsigned, const void*);

  Viewport viewport = nullptr;
  ClearColor clear_color = nullptr;
  Clear clear = nullptr;
  Toggle disable = nullptr;
  UseProgram use_program = nullptr;
  PixelStorei pixel_store = nullptr;
  PixelZoom pixel_zoom = nullptr;
  WindowPos2i window_pos = nullptr;
  DrawPixels draw_pixels = nullptr;

  bool complete() const {
    return viewport && clear_color && clear && disable && pixel_store && pixel_zoom && window_pos && draw_pixels;
  }
};

template <typename T>
T Look(const char* name) {
  return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

const GlCalls& Gl() {
  static const GlCalls calls = [] {
    GlCalls c;
    c.viewport = Look<GlCalls::Viewport>("glViewport");
    c.clear_color = Look<GlCalls::ClearColor>("glClearColor");
    c.clear = Look<GlCalls::Clear>("glClear");
    c.disable = Look<GlCalls::Toggle>("glDisable");
    c.use_program = Look<GlCalls::UseProgram>("glUseProgram");
    c.pixel_store = Look<GlCalls::PixelStorei>("glPixelStorei");
    c.pixel_zoom = Look<GlCalls::PixelZoom>("glPixelZoom");
    c.window_pos = Look<GlCalls::WindowPos2i>("glWindowPos2i");
    c.draw_pixels = Look<GlCalls::DrawPixels>("glDrawPixels");
    return c;
  }();
  return calls;
}

constexpr unsigned kGlColourBufferBit = 0x4000;
constexpr unsigned kGlBlend = 0x0BE2;
constexpr unsigned kGlDepthTest = 0x0B71;
constexpr unsigned kGlScissorTest = 0x0C11;
constexpr unsigned kGlCullFace = 0x0B44;
constexpr unsigned kGlUnpackRowLength = 0x0CF2;
constexpr unsigned kGlUnpackAlignment = 0x0CF5;
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlUnsignedByte = 0x1401;

}  // namespace

PictureRectangle PictureRectangleOf(int32_t window_width, int32_t window_height, bool letterbox) {
  if (window_width <= 0 || window_height <= 0) return {};
  const float ww = static_cast<float>(window_width), wh = static_cast<float>(window_height);
  float pw = ww, ph = wh;
  if (letterbox) {
    pw = std::min(wh * kPictureAspect, ww);
    ph = pw / kPictureAspect;
  }
  return {(ww - pw) * 0.5f, (wh - ph) * 0.5f, pw, ph};
}

PixelRectangle PixelRectangleOf(const PictureRectangle& picture) {
  const auto x0 = static_cast<int32_t>(std::lround(picture.x));
  const auto y0 = static_cast<int32_t>(std::lround(picture.y));
  const auto x1 = static_cast<int32_t>(std::lround(picture.x + picture.width));
  const auto y1 = static_cast<int32_t>(std::lround(picture.y + picture.height));
  return {x0, y0, x1 - x0, y1 - y0};
}

void Presenter::HandOver(platform::GuestFrameImage frame) {
  std::lock_guard lock(mutex_);
  if (pending_) ++counters_.frames_replaced;
  pending_ = std::move(frame);
  ++counters_.frames_handed_over;
}

void Presenter::AttachSwapChain(std::unique_ptr<platform::SwapChain> swap_chain) {
  std::lock_guard lock(mutex_);
  swap_chain_ = std::move(swap_chain);
}

void Presenter::SetPresentFilter(PresentFilter filter) {
  std::lock_guard lock(mutex_);
  filter_ = std::move(filter);
}

void Presenter::AttachWindow(ui::Window& window) {
  SDL_Window* native = window.native_handle();
  std::unique_ptr<platform::SwapChain> chain;
  if (native && window.has_gl()) {
    chain = std::make_unique<platform::SdlSwapChain>(native);
  } else {
    const uint64_t id = native ? SDL_GetWindowID(native) : 0;
    chain = std::make_unique<platform::SimulatedSwapChain>(id, static_cast<uint32_t>(window.client_width()),
                                                           static_cast<uint32_t>(window.client_height()));
  }
  std::lock_guard lock(mutex_);
  window_ = &window;
  swap_chain_ = std::move(chain);
}

void Presenter::DetachWindow(ui::Window& window) {
  std::lock_guard lock(mutex_);
  if (window_ != &window) return;
  window_ = nullptr;
  swap_chain_.reset();
}

void Presenter::Paint(ui::Window* window, ui::ImGuiDrawer* drawer) {
  {
    std::lock_guard lock(mutex_);
    if (pending_) {
      shown_ = std::make_shared<const platform::GuestFrameImage>(std::move(*pending_));
      pending_.reset();
      ++counters_.frames_shown;
    }
  }
  if (window && window->has_gl()) DrawWithOpenGl(*window);
  if (drawer) drawer->Draw();

  // The filter and the swap chain are used outside the lock: the filter may take its time (the policy
  // waits for nothing, but a swap may wait for a blank), and frames keep arriving meanwhile.
  PresentFilter filter;
  platform::SwapChain* chain;
  {
    std::lock_guard lock(mutex_);
    filter = filter_;
    chain = swap_chain_.get();
  }
  if (!chain) return;
  const bool tearing = d3d12_allow_variable_refresh_rate_and_tearing.Get();
  const uint32_t interval = tearing ? 0 : 1;
  const uint32_t flags = tearing ? platform::kPresentAllowTearing : 0;
  const int32_t result = filter ? filter(*chain, interval, flags) : chain->Present(interval, flags);
  std::lock_guard lock(mutex_);
  ++(result < 0 ? counters_.failed_presents : counters_.presents);
}

void Presenter::DrawWithOpenGl(ui::Window& window) {
  const GlCalls& gl = Gl();
  if (!gl.complete()) {
    static bool logged = false;
    if (!logged) RuntimeLog().warn("The window's OpenGL context lacks the calls the presenter draws with");
    logged = true;
    return;
  }
  SDL_GL_MakeCurrent(window.native_handle(), window.gl_context());
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window.native_handle(), &width, &height);
  gl.viewport(0, 0, width, height);
  gl.disable(kGlScissorTest);
  gl.clear_color(0, 0, 0, 1);
  gl.clear(kGlColourBufferBit);
  std::shared_ptr<const platform::GuestFrameImage> frame;
  {
    std::lock_guard lock(mutex_);
    frame = shown_;
  }
  if (!frame || frame->width == 0 || frame->height == 0 || frame->stride % 4 != 0) return;
  const PixelRectangle picture = PixelRectangleOf(PictureRectangleOf(width, height, present_letterbox.Get()));
  if (picture.width <= 0 || picture.height <= 0) return;
  gl.disable(kGlBlend);
  gl.disable(kGlDepthTest);
  gl.disable(kGlCullFace);
  if (gl.use_program) gl.use_program(0);
  gl.pixel_store(kGlUnpackAlignment, 4);
  gl.pixel_store(kGlUnpackRowLength, static_cast<int>(frame->stride / 4));
  // Rows come from the top; OpenGL counts from the bottom, so the picture is drawn downwards from its
  // top edge.
  gl.window_pos(picture.x, height - picture.y);
  gl.pixel_zoom(static_cast<float>(picture.width) / static_cast<float>(frame->width),
                -static_cast<float>(picture.height) / static_cast<float>(frame->height));
  gl.draw_pixels(static_cast<int>(frame->width), static_cast<int>(frame->height), kGlRgba, kGlUnsignedByte,
                 frame->pixels.data());
  gl.pixel_store(kGlUnpackRowLength, 0);
  gl.pixel_zoom(1, 1);
}

bool Presenter::CaptureLastFrame(platform::GuestFrameImage& image) {
  std::lock_guard lock(mutex_);
  if (shown_) {
    image = *shown_;
    return true;
  }
  if (pending_) {
    image = *pending_;
    return true;
  }
  return false;
}

PresenterCounters Presenter::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

void Presenter::Reset() {
  std::lock_guard lock(mutex_);
  pending_.reset();
  shown_.reset();
  counters_ = {};
  filter_ = nullptr;
  if (!window_) swap_chain_.reset();
}

std::shared_ptr<Presenter> GuestPresenter() {
  static const std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();
  return presenter;
}

}  // namespace rex::gfx
