// The frame limiter on the real clock: how far present times stray from the schedule at 60 and 144
// frames per second over ten seconds (median and 99th percentile of |release - scheduled slot|).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame_pacing/frame_pacing.h"
#include "rex/kernel/clock.h"
#include "rex/platform/waitable_timer.h"

namespace {

void BM_FrameLimiter(benchmark::State& state) {
  const int32_t fps = static_cast<int32_t>(state.range(0));
  const uint64_t period = 1'000'000'000 / static_cast<uint64_t>(fps);
  const size_t frames = static_cast<size_t>(fps) * 10;
  rex::kernel::RealClock clock;
  rex::platform::ClockTimer timer(clock);
  std::vector<double> deviation_us;
  deviation_us.reserve(frames);
  for (auto _ : state) {
    vesk::FrameClock limiter(clock, &timer);
    vesk::FramePacingSettings settings{fps, false};
    limiter.Wait(settings, nullptr);  // the first present starts the schedule
    uint64_t origin = clock.Nanoseconds();
    uint64_t slot = limiter.deadline();
    for (size_t i = 0; i < frames; ++i) {
      limiter.Wait(settings, nullptr);
      uint64_t released = clock.Nanoseconds();
      deviation_us.push_back(std::fabs(static_cast<double>(released) - static_cast<double>(slot)) / 1000.0);
      slot = limiter.deadline();
    }
    state.counters["seconds"] = static_cast<double>(clock.Nanoseconds() - origin) / 1e9;
  }
  std::sort(deviation_us.begin(), deviation_us.end());
  auto at = [&](double q) { return deviation_us[std::min(deviation_us.size() - 1, static_cast<size_t>(q * deviation_us.size()))]; };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = deviation_us.back();
  state.counters["period_us"] = static_cast<double>(period) / 1000.0;
}
BENCHMARK(BM_FrameLimiter)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
