// Frame-stall profiler. While it is on, every present is a heartbeat; when 50 ms or more pass without
// one, a sampler thread records the call stacks of the process's other threads until the next present,
// then logs the stall's length and its most frequent stacks.
//
// Sampling never allocates: the sample store is made when the sampler starts, the thread list when a
// stall begins (before any thread is sampled), and names are looked up after the stall.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "rex/kernel/clock.h"
#include "rex/platform/thread_sampling.h"

namespace vesk {

struct HitchProfilerSettings {
  bool enabled = false;  // vesk_hitch_profile
};
void ApplyHitchProfilerSettings(const HitchProfilerSettings& settings);

// The heartbeat, at every guest present on the presenting thread: starts the sampler at the first one
// with the profiler on.
void NoteHitchPresent();
// Stops the sampler and waits for it.
void StopHitchProfiler();

// The key of a sample from its frame names (innermost first): the first three names joined with
// " < ", then " | guest " and the chain of translated title functions ("sub_" names) when there is one.
std::string HitchStackKey(std::span<const std::string> names);
// Whether a key starts in a waiting call (samples of idle threads other than the game thread).
bool IsIdleStackKey(const std::string& key);

// Names of code addresses, looked up once each.
class SymbolCache {
 public:
  const std::string& Lookup(uintptr_t address);

 private:
  std::map<uintptr_t, std::string> names_;
};

class HitchProfiler {
 public:
  static constexpr uint64_t kStallNs = 50'000'000;
  static constexpr size_t kMaxSamples = 4096;
  static constexpr size_t kMaxReportLines = 14;

  // The sampler watches clock; poll is its real-time sleep between passes.
  explicit HitchProfiler(rex::kernel::Clock& clock,
                         std::chrono::nanoseconds poll = std::chrono::milliseconds(2));
  ~HitchProfiler();
  HitchProfiler(const HitchProfiler&) = delete;
  HitchProfiler& operator=(const HitchProfiler&) = delete;

  // The heartbeat: notes the present; the first one names the calling thread the game thread and
  // starts the sampler.
  void NotePresent();
  void Stop();

  // Progress, for tests and diagnostics.
  uint64_t passes() const { return passes_.load(); }
  uint64_t samples_taken() const { return samples_taken_.load(); }
  uint64_t reports() const { return reports_.load(); }

 private:
  struct SampleRecord {
    uint32_t thread;
    uint32_t depth;
    std::array<uintptr_t, rex::platform::kMaxSampledFrames> frames;
  };
  struct ListedThread {
    pid_t id;
    std::string name;
  };

  // The sampler thread.
  void Sample(std::stop_token stop);
  void BeginStall();
  void SamplePass();
  void Report(uint64_t end);

  rex::kernel::Clock& clock_;
  std::chrono::nanoseconds poll_;
  std::atomic<uint64_t> last_present_{0};
  std::atomic<pid_t> game_thread_{0};
  std::jthread sampler_;
  rex::platform::StackSampler stack_sampler_;

  // Sampler thread only.
  std::vector<ListedThread> threads_;
  std::unique_ptr<SampleRecord[]> samples_;
  size_t sample_count_ = 0;
  uint64_t stall_start_ = 0;
  SymbolCache symbols_;

  std::atomic<uint64_t> passes_{0};
  std::atomic<uint64_t> samples_taken_{0};
  std::atomic<uint64_t> reports_{0};
};

}  // namespace vesk
