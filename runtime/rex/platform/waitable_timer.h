// A high-resolution wait until a deadline on the runtime's clock (on the host's clock a fine sleep to
// shortly before the deadline and a spin for the rest).
#pragma once

#include <cstdint>

#include "rex/kernel/clock.h"

namespace rex::platform {

class WaitableTimer {
 public:
  virtual ~WaitableTimer() = default;
  // Returns once the clock has reached deadline (steady nanoseconds); false when the timer could not
  // be armed, in which case nothing was waited.
  virtual bool WaitUntil(uint64_t deadline) = 0;
};

// The timer on a clock of the runtime.
class ClockTimer final : public WaitableTimer {
 public:
  explicit ClockTimer(kernel::Clock& clock) : clock_(clock) {}
  bool WaitUntil(uint64_t deadline) override {
    clock_.SleepUntilExact(deadline);
    return true;
  }

 private:
  kernel::Clock& clock_;
};

}  // namespace rex::platform
