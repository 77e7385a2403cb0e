// The SDL window's display and swap chain. SDL reports the display mode's refresh rate but offers no
// wait for a vertical blank, so blanks are ticked on the runtime's clock at that rate; the sync interval
// becomes the GL swap interval.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "rex/kernel/clock.h"
#include "rex/platform/display.h"
#include "rex/platform/swap_chain.h"

namespace vesk {

class SdlDisplay final : public rex::platform::Display {
 public:
  SdlDisplay(SDL_Window* window, rex::kernel::Clock& clock) : window_(window), clock_(clock) {}
  uint64_t monitor() const override;
  bool window_visible() const override;
  std::optional<uint32_t> RefreshHz() override;
  bool WaitForVerticalBlank() override;

 private:
  SDL_Window* window_;
  rex::kernel::Clock& clock_;
  uint32_t refresh_hz_ = 60;
};

class SdlSwapChain final : public rex::platform::SwapChain {
 public:
  explicit SdlSwapChain(SDL_Window* window) : window_(window) {}
  uint64_t window() const override { return SDL_GetWindowID(window_); }
  uint32_t width() const override;
  uint32_t height() const override;
  int32_t Present(uint32_t sync_interval, uint32_t flags) override;
  bool LastPresentCount(uint32_t& count) override {
    count = presents_;
    return true;
  }
  // SDL keeps no statistics of presents shown.
  bool Statistics(rex::platform::FrameStatistics&) override { return false; }

 private:
  SDL_Window* window_;
  int swap_interval_ = -2;  // none set yet
  uint32_t presents_ = 0;
};

}  // namespace vesk
