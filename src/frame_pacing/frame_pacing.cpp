#include "frame_pacing/frame_pacing.h"

#include <algorithm>
#include <optional>

#include "display_sync/display_sync.h"
#include "hitch_profiler/hitch_profiler.h"
#include "rex/log.h"
#include "rex/override.h"
#include "rex/gfx/present.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

constexpr uint64_t kMillisecond = 1'000'000;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr double kHitchMs = 100.0;
constexpr double kReportSeconds = 10.0;
constexpr uint64_t kLongestSleepMs = 86'400'000;

// The presenting thread's clock and timer, made again when the runtime's clock is replaced.
struct ThreadPacing {
  rex::platform::ClockTimer timer;
  FrameClock clock;
  explicit ThreadPacing(rex::kernel::Clock& c) : timer(c), clock(c, &timer) {}
};

ThreadPacing& CurrentThreadPacing() {
  thread_local std::optional<ThreadPacing> pacing;
  rex::kernel::Clock& current = rex::kernel::CurrentClock();
  if (!pacing || &pacing->clock.clock() != &current) pacing.emplace(current);
  return *pacing;
}

}  // namespace

FrameClock::FrameClock(rex::kernel::Clock& clock, rex::platform::WaitableTimer* timer)
    : clock_(clock), timer_(timer), window_start_ns_(clock.Nanoseconds()) {}

void FrameClock::WaitUntil(uint64_t deadline, uint64_t now) {
  if (timer_ && timer_->WaitUntil(deadline)) return;
  while (now < deadline) {
    uint64_t ms = std::min((deadline - now + kMillisecond - 1) / kMillisecond, kLongestSleepMs);
    clock_.SleepFor(ms * kMillisecond);
    now = clock_.Nanoseconds();
  }
}

void FrameClock::Wait(const FramePacingSettings& settings, const std::function<bool()>& sync_to_display) {
  int32_t limit = std::clamp(settings.frame_limit, kMinFrameLimit, kMaxFrameLimit);
  uint64_t period = kSecond / static_cast<uint64_t>(limit);
  uint64_t t0 = clock_.Nanoseconds();
  uint64_t base;
  if (sync_to_display && sync_to_display()) {
    base = clock_.Nanoseconds();
  } else {
    uint64_t d = deadline_ns_;
    if (d == 0 || t0 > d + 2 * period) {
      base = t0;  // too late to catch up: a new schedule starts here
    } else if (t0 >= d) {
      base = d;  // slightly late: keep the schedule, the next frames catch up
    } else {
      WaitUntil(d, t0);
      base = d;
    }
  }
  deadline_ns_ = base + period;
  ++presents_;

  uint64_t t1 = clock_.Nanoseconds();
  if (last_present_ns_ != 0) {
    double interval_ms = static_cast<double>(t1 - last_present_ns_) / 1e6;
    longest_ms_ = std::max(longest_ms_, interval_ms);
    if (interval_ms >= kHitchMs) Log().info("Vesk frame hitch: {:.0f} ms", interval_ms);
  }
  last_present_ns_ = t1;

  double seconds = static_cast<double>(t1 - window_start_ns_) / 1e9;
  if (seconds >= kReportSeconds) {
    if (settings.input_trace) {
      Log().info("Vesk frame pacing: {} presents / {:.3f}s = {:.2f} FPS (timer limit {}), longest {:.0f} ms",
                 presents_, seconds, presents_ / seconds, limit, longest_ms_);
    }
    presents_ = 0;
    longest_ms_ = 0;
    window_start_ns_ = t1;
  }
}

bool InstallFramePacing(FramePacingSettingsSource settings) {
  return rex::Override<&rex::gfx::GfxPresent>(
      [settings = std::move(settings)](auto original, rex::GuestPtr<rex::gfx::Device> device,
                                       rex::GuestPtr<rex::gfx::Texture> texture, uint32_t flags) -> uint32_t {
        MarkFrameReady();
        NoteHitchPresent();
        NextFrameSerial();
        const uint32_t status = original(device, texture, flags);
        FramePacingSettings current = settings ? settings() : FramePacingSettings{};
        static const std::function<bool()> sync = [] { return SyncToDisplay(); };
        CurrentThreadPacing().clock.Wait(current, sync);
        return status;
      });
}

}  // namespace vesk
