#include "hitch_profiler/hitch_profiler.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "rex/function_table.h"
#include "rex/log.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

// Waiting calls: the system's names, and the C library's waits on this platform.
constexpr std::string_view kIdleNames[] = {
    "NtWait", "ZwWait", "NtDelay", "NtRemoveIoCompletion", "ZwRemoveIoCompletion", "NtUserMsgWait", "NtYield",
    "NtAlertThreadByThreadId",
    "clock_nanosleep", "nanosleep", "__futex_abstimed_wait", "futex_wait", "pthread_cond_", "pthread_join",
    "sem_wait", "sem_timedwait", "sem_clockwait", "epoll_wait", "epoll_pwait", "poll", "ppoll", "select",
    "pselect", "sigtimedwait", "sigwaitinfo", "__lll_lock_wait", "pthread_mutex_lock"};

std::atomic<bool> g_enabled{false};
std::mutex g_slot_mutex;
std::unique_ptr<HitchProfiler> g_profiler;
std::atomic<HitchProfiler*> g_running{nullptr};

std::string ThreadName(const rex::platform::ProcessThread& thread, pid_t game) {
  if (thread.id == game) return "game";
  if (thread.name.empty()) return std::to_string(thread.id);
  std::string name = thread.name;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) > 127) c = '?';
  }
  return name;
}

}  // namespace

void ApplyHitchProfilerSettings(const HitchProfilerSettings& settings) { g_enabled.store(settings.enabled); }

void NoteHitchPresent() {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  if (HitchProfiler* running = g_running.load(std::memory_order_acquire)) {
    running->NotePresent();
    return;
  }
  std::lock_guard lock(g_slot_mutex);
  if (!g_enabled.load()) return;
  if (g_profiler) g_profiler->Stop();
  g_profiler = std::make_unique<HitchProfiler>(rex::kernel::CurrentClock());
  g_profiler->NotePresent();
  g_running.store(g_profiler.get(), std::memory_order_release);
}

void StopHitchProfiler() {
  std::lock_guard lock(g_slot_mutex);
  if (g_profiler) g_profiler->Stop();
}

std::string HitchStackKey(std::span<const HitchFrameName> names) {
  std::string key;
  for (size_t i = 0; i < names.size() && i < 3; ++i) {
    if (i) key += " < ";
    key += names[i].name;
  }
  std::string chain;
  int further = 0;
  for (const HitchFrameName& frame : names) {
    if (!frame.title) continue;
    if (chain.empty()) {
      chain = frame.name;
    } else if (frame.name != chain) {
      chain += " < ";
      chain += frame.name;
      if (++further == 3) break;
    }
  }
  if (!chain.empty()) key += " | guest " + chain;
  return key;
}

bool IsIdleStackKey(const std::string& key) {
  for (std::string_view idle : kIdleNames) {
    if (key.compare(0, idle.size(), idle) == 0) return true;
  }
  return false;
}

HitchProfiler::HitchProfiler(rex::kernel::Clock& clock, std::chrono::nanoseconds poll)
    : clock_(clock), poll_(poll), samples_(new SampleRecord[kMaxSamples]) {}

HitchProfiler::~HitchProfiler() { Stop(); }

void HitchProfiler::NotePresent() {
  last_present_.store(clock_.Nanoseconds(), std::memory_order_release);
  if (game_thread_.load(std::memory_order_acquire) != 0) return;
  pid_t expected = 0;
  if (game_thread_.compare_exchange_strong(expected, rex::platform::CurrentThreadId())) {
    sampler_ = std::jthread([this](std::stop_token stop) { Sample(stop); });
  }
}

void HitchProfiler::Stop() {
  if (sampler_.joinable()) {
    sampler_.request_stop();
    sampler_.join();
  }
}

void HitchProfiler::Sample(std::stop_token stop) {
  threads_.reserve(64);
  while (!stop.stop_requested()) {
    std::this_thread::sleep_for(poll_);
    uint64_t present = last_present_.load(std::memory_order_acquire);
    uint64_t now = clock_.Nanoseconds();
    if (now < present || now - present < kStallNs) {
      if (stall_start_ != 0) {
        if (sample_count_ > 0) Report(present);
        sample_count_ = 0;
        threads_.clear();
        stall_start_ = 0;
      }
    } else {
      if (stall_start_ == 0) {
        BeginStall();
        stall_start_ = present;
      }
      SamplePass();
    }
    passes_.fetch_add(1);
  }
  threads_.clear();
  sample_count_ = 0;
  stall_start_ = 0;
}

void HitchProfiler::BeginStall() {
  threads_.clear();
  pid_t self = rex::platform::CurrentThreadId();
  pid_t game = game_thread_.load();
  for (const rex::platform::ProcessThread& thread : rex::platform::ListProcessThreads()) {
    if (thread.id == self) continue;
    threads_.push_back(ListedThread{thread.id, ThreadName(thread, game)});
  }
}

void HitchProfiler::SamplePass() {
  // From here to the end of the pass nothing allocates: the store and the list exist already.
  for (size_t i = 0; i < threads_.size() && sample_count_ < kMaxSamples; ++i) {
    SampleRecord& sample = samples_[sample_count_];
    size_t depth = stack_sampler_.Sample(threads_[i].id, sample.frames);
    if (depth == 0) continue;
    sample.thread = static_cast<uint32_t>(i);
    sample.depth = static_cast<uint32_t>(depth);
    ++sample_count_;
    samples_taken_.fetch_add(1, std::memory_order_relaxed);
  }
}

SymbolCache::SymbolCache() = default;
SymbolCache::~SymbolCache() = default;

const HitchFrameName& SymbolCache::Lookup(uintptr_t address) {
  auto found = names_.find(address);
  if (found != names_.end()) return found->second;
  if (!symbols_) symbols_ = std::make_unique<rex::platform::DebugSymbols>();
  HitchFrameName name{"?", false};
  if (std::optional<rex::platform::CodeSymbol> symbol = symbols_->Lookup(address)) {
    const rex::FunctionTable& table = rex::FunctionTable::Get();
    uint32_t guest = table.FunctionAtHostCode(symbol->start);
    if (guest == 0 && symbol->origin != 0) guest = table.FunctionAtHostCode(symbol->origin);
    name = guest != 0 ? HitchFrameName{table.FunctionName(guest), true} : HitchFrameName{symbol->name, false};
  }
  return names_.emplace(address, std::move(name)).first->second;
}

void HitchProfiler::Report(uint64_t end) {
  double length_ms = static_cast<double>(end - stall_start_) / 1e6;
  std::unordered_map<std::string, uint32_t> counts;
  uint64_t game_samples = 0;
  pid_t game = game_thread_.load();
  std::vector<HitchFrameName> names;
  for (size_t i = 0; i < sample_count_; ++i) {
    const SampleRecord& sample = samples_[i];
    names.clear();
    // Behind the innermost frame every address is a return address: the call lies just before it.
    for (uint32_t f = 0; f < sample.depth; ++f) names.push_back(symbols_.Lookup(sample.frames[f] - (f > 0 ? 1 : 0)));
    std::string key = HitchStackKey(names);
    const ListedThread& thread = threads_[sample.thread];
    bool is_game = thread.id == game;
    if (is_game) {
      ++game_samples;
    } else if (IsIdleStackKey(key)) {
      continue;
    }
    ++counts[thread.name + ": " + key];
  }
  std::vector<std::pair<std::string, uint32_t>> entries(counts.begin(), counts.end());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first > b.first;
  });
  Log().info("Vesk hitch profile: {:.0f} ms, {} game thread samples", length_ms, game_samples);
  for (size_t i = 0; i < entries.size() && i < kMaxReportLines; ++i) {
    Log().info("Vesk hitch profile {:4}x {}", entries[i].second, entries[i].first);
  }
  reports_.fetch_add(1);
}

}  // namespace vesk
