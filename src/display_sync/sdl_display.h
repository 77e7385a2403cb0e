// The SDL window's display. SDL reports the display mode's refresh rate but offers no wait for a
// vertical blank, so blanks are ticked on the runtime's clock at that rate.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "rex/kernel/clock.h"
#include "rex/platform/display.h"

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

}  // namespace vesk
