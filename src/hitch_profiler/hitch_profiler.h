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
#include "rex/platform/debug_symbols.h"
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

// The name of a sampled frame: the title function whose code it is (from the function table), else the
// host symbol, else "?".
struct HitchFrameName {
  std::string name;
  bool title = false;  // the frame is in a title function's code
};

// The key of a sample from its frame names (innermost first): the first three names joined with
// " < ", then " | guest " and the chain of title functions when there is one (the innermost title
// frame and up to three further ones behind it; a name equal to the chain so far is not repeated).
std::string HitchStackKey(std::span<const HitchFrameName> names);
// Whether a key starts in a waiting call (samples of idle threads other than the game thread).
bool IsIdleStackKey(const std::string& key);

// Names of code addresses, looked up once each: title functions by the function table (the one whose
// host code contains the address, named as registered or sub_XXXXXXXX), other code by the program's
// and libraries' symbol tables. The symbol tables are read at the first lookup.
class SymbolCache {
 public:
  SymbolCache();
  ~SymbolCache();
  const HitchFrameName& Lookup(uintptr_t address);

 private:
  std::map<uintptr_t, HitchFrameName> names_;
  std::unique_ptr<rex::platform::DebugSymbols> symbols_;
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
