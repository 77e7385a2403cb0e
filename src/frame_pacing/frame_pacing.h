// Frame pacing of the title's presenting thread. The override of the graphics present stamps the frame,
// gives the stall profiler its heartbeat, counts the frame, lets the present run and then holds the
// thread: by the display's refreshes with vsync, otherwise to the frame limit on a high-resolution
// timer. The title's simulation keeps its own clock; pacing only decides when the present returns.
#pragma once

#include <cstdint>
#include <functional>

#include "rex/kernel/clock.h"
#include "rex/platform/waitable_timer.h"

namespace vesk {

inline constexpr int32_t kMinFrameLimit = 30;
inline constexpr int32_t kMaxFrameLimit = 240;

struct FramePacingSettings {
  int32_t frame_limit = 60;  // vesk_frame_limit: frames per second without vsync (30..240)
  bool input_trace = false;  // vesk_input_trace: write the pacing report every ten seconds
};
// Read once per frame.
using FramePacingSettingsSource = std::function<FramePacingSettings()>;

// Holds one thread to its frame schedule.
class FrameClock {
 public:
  // timer may be null: the clock then sleeps in whole milliseconds.
  FrameClock(rex::kernel::Clock& clock, rex::platform::WaitableTimer* timer);

  // Paces one frame. sync_to_display paces by the display (true) or leaves it to the limit (false).
  void Wait(const FramePacingSettings& settings, const std::function<bool()>& sync_to_display);

  uint64_t deadline() const { return deadline_ns_; }
  rex::kernel::Clock& clock() const { return clock_; }

 private:
  void WaitUntil(uint64_t deadline, uint64_t now);

  rex::kernel::Clock& clock_;
  rex::platform::WaitableTimer* timer_;
  uint64_t deadline_ns_ = 0;
  uint64_t window_start_ns_;
  uint64_t last_present_ns_ = 0;
  uint32_t presents_ = 0;
  double longest_ms_ = 0;
};

// Installs the override of the graphics present (before the title starts).
bool InstallFramePacing(FramePacingSettingsSource settings);

}  // namespace vesk
