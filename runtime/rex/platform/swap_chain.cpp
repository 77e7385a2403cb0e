#include "rex/platform/swap_chain.h"

#include <SDL.h>

#include "rex/kernel/clock.h"

namespace rex::platform {

int32_t SimulatedSwapChain::Present(uint32_t sync_interval, uint32_t flags) {
  std::lock_guard lock(mutex_);
  calls_.push_back(PresentCall{sync_interval, flags});
  if (result_ >= 0) ++presents_;
  return result_;
}

bool SimulatedSwapChain::LastPresentCount(uint32_t& count) {
  std::lock_guard lock(mutex_);
  if (!statistics_available_) return false;
  count = presents_;
  return true;
}

bool SimulatedSwapChain::Statistics(FrameStatistics& statistics) {
  std::lock_guard lock(mutex_);
  if (!statistics_available_) return false;
  statistics.present_count = presents_ - queued_;
  statistics.present_refresh_count = presents_ - queued_;
  statistics.sync_refresh_count = presents_ - queued_;
  statistics.sync_counter = static_cast<int64_t>(kernel::CurrentClock().PerformanceCounter());
  return true;
}

uint64_t SdlSwapChain::window() const { return SDL_GetWindowID(window_); }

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
  (void)flags;  // tearing and restart have no OpenGL counterpart
  const int interval = sync_interval > 0 ? 1 : 0;
  if (interval != swap_interval_ && SDL_GL_SetSwapInterval(interval) == 0) swap_interval_ = interval;
  SDL_GL_SwapWindow(window_);
  ++presents_;
  return kPresentOk;
}

}  // namespace rex::platform
