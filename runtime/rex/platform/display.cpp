#include "rex/platform/display.h"

namespace rex::platform {

bool ClockDrivenDisplay::WaitForVerticalBlank() {
  uint64_t now = clock_.Nanoseconds();
  // Blank n falls at n * 1e9 / rate; wait for the first one after now.
  uint64_t index = now * refresh_hz_ / 1'000'000'000 + 1;
  uint64_t blank = (index * 1'000'000'000 + refresh_hz_ - 1) / refresh_hz_;
  clock_.SleepUntil(blank);
  return true;
}

}  // namespace rex::platform
