// The display that shows the game window: its identity, whether the window can be seen on it, its
// refresh rate and a wait for its next vertical blank. The clock-driven display stands in where the
// system gives no blank wait: it ticks at its rate on the runtime's clock.
#pragma once

#include <cstdint>
#include <optional>

#include "rex/kernel/clock.h"

namespace rex::platform {

class Display {
 public:
  virtual ~Display() = default;
  // Identifies the monitor that shows the window (0 = none).
  virtual uint64_t monitor() const = 0;
  // False while the window is minimised.
  virtual bool window_visible() const = 0;
  // The current refresh rate in Hz, when the system reports one.
  virtual std::optional<uint32_t> RefreshHz() = 0;
  // Blocks until the next vertical blank; false when the display is lost.
  virtual bool WaitForVerticalBlank() = 0;
};

// Vertical blanks every 1/rate seconds on a clock, counted from the clock's zero.
class ClockDrivenDisplay final : public Display {
 public:
  ClockDrivenDisplay(kernel::Clock& clock, uint32_t refresh_hz, uint64_t monitor = 1)
      : clock_(clock), refresh_hz_(refresh_hz ? refresh_hz : 60), monitor_(monitor) {}

  uint64_t monitor() const override { return monitor_; }
  bool window_visible() const override { return true; }
  std::optional<uint32_t> RefreshHz() override { return refresh_hz_; }
  bool WaitForVerticalBlank() override;

 private:
  kernel::Clock& clock_;
  uint32_t refresh_hz_;
  uint64_t monitor_;
};

}  // namespace rex::platform
