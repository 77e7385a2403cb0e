// The frame limiter on the real clock: how late presents are released against their scheduled slot at
// 60 and 144 frames per second (median, 99th percentile and worst of release - slot), side by side with
// the same limiter on a plain sleep to the deadline. The two take turns a second at a time for twenty
// seconds, so both see the same load; the ratios are this limiter's figure over the plain sleep's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "frame_pacing/frame_pacing.h"
#include "rex/kernel/clock.h"
#include "rex/platform/waitable_timer.h"

namespace {

constexpr int kRounds = 10;  // turns of one second each per limiter

// The wait as it was before the exact sleep: one sleep to the deadline.
class PlainSleepTimer final : public rex::platform::WaitableTimer {
 public:
  explicit PlainSleepTimer(rex::kernel::Clock& clock) : clock_(clock) {}
  bool WaitUntil(uint64_t deadline) override {
    clock_.SleepUntil(deadline);
    return true;
  }

 private:
  rex::kernel::Clock& clock_;
};

uint64_t ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(t.tv_nsec);
}

struct Lateness {
  std::vector<double> us;
  uint64_t wall_ns = 0;
  uint64_t cpu_ns = 0;

  // One second of frames on a fresh limiter.
  void Run(rex::kernel::Clock& clock, rex::platform::WaitableTimer& timer, int32_t fps) {
    vesk::FrameClock limiter(clock, &timer);
    const vesk::FramePacingSettings settings{fps, false};
    const uint64_t start = clock.Nanoseconds();
    const uint64_t cpu_start = ThreadCpuNanoseconds();
    limiter.Wait(settings, nullptr);  // the first present starts the schedule
    uint64_t slot = limiter.deadline();
    for (int32_t i = 0; i < fps; ++i) {
      limiter.Wait(settings, nullptr);
      const uint64_t released = clock.Nanoseconds();
      us.push_back(released >= slot ? static_cast<double>(released - slot) / 1000.0
                                    : -static_cast<double>(slot - released) / 1000.0);
      slot = limiter.deadline();
    }
    cpu_ns += ThreadCpuNanoseconds() - cpu_start;
    wall_ns += clock.Nanoseconds() - start;
  }

  double At(double q) {
    std::sort(us.begin(), us.end());
    return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))];
  }
  double CpuPercent() const { return 100.0 * static_cast<double>(cpu_ns) / static_cast<double>(wall_ns); }
};

void BM_FrameLimiter(benchmark::State& state) {
  const int32_t fps = static_cast<int32_t>(state.range(0));
  rex::kernel::RealClock clock;
  rex::platform::ClockTimer exact(clock);
  PlainSleepTimer plain(clock);
  Lateness ours;
  Lateness peer;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      peer.Run(clock, plain, fps);
      ours.Run(clock, exact, fps);
    }
  }
  const double median = ours.At(0.5);
  const double p99 = ours.At(0.99);
  const double peer_median = peer.At(0.5);
  const double peer_p99 = peer.At(0.99);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["max_us"] = ours.us.back();
  state.counters["cpu_pct"] = ours.CpuPercent();
  state.counters["sleep_median_us"] = peer_median;
  state.counters["sleep_p99_us"] = peer_p99;
  state.counters["sleep_max_us"] = peer.us.back();
  state.counters["sleep_cpu_pct"] = peer.CpuPercent();
  state.counters["median_ratio"] = median / peer_median;
  state.counters["p99_ratio"] = p99 / peer_p99;
  state.counters["frames"] = static_cast<double>(ours.us.size());
}
BENCHMARK(BM_FrameLimiter)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
