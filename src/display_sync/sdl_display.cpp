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

}  // namespace vesk
