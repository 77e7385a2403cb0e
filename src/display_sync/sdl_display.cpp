#include "display_sync/sdl_display.h"

namespace vesk {

uint64_t SdlDisplay::monitor() const {
  int index = SDL_GetWindowDisplayIndex(window_);
  return index < 0 ? 0 : static_cast<uint64_t>(index) + 1;
}

bool SdlDisplay::window_visible() const {
  Uint32 flags = SDL_GetWindowFlags(window_);
  return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

std::optional<uint32_t> SdlDisplay::RefreshHz() {
  int index = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return std::nullopt;
  refresh_hz_ = static_cast<uint32_t>(mode.refresh_rate);
  return refresh_hz_;
}

bool SdlDisplay::WaitForVerticalBlank() {
  return rex::platform::ClockDrivenDisplay(clock_, refresh_hz_).WaitForVerticalBlank();
}

uint32_t SdlSwapChain::width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return static_cast<uint32_t>(w);
}

uint32_t SdlSwapChain::height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return static_cast<uint32_t>(h);
}

int32_t SdlSwapChain::Present(uint32_t sync_interval, uint32_t flags) {
  (void)flags;  // tearing and restart have no GL counterpart
  int interval = sync_interval > 0 ? 1 : 0;
  if (interval != swap_interval_ && SDL_GL_SetSwapInterval(interval) == 0) swap_interval_ = interval;
  // A longer interval than one refresh: the display clock has already waited the other blanks.
  SDL_GL_SwapWindow(window_);
  ++presents_;
  return rex::platform::kPresentOk;
}

}  // namespace vesk
