#include "display_sync/display_sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "rex/log.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

constexpr uint32_t kQueueSampleLength = 32;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kTraceWindowNs = 2 * kSecond;

std::atomic<uint64_t> g_window{0};
std::atomic<uint8_t> g_vsync{1};
std::atomic<int32_t> g_logged_policy{-1};
std::atomic<bool> g_present_trace{false};
uint32_t g_queue_minimum = 0xFFFFFFFF;  // presenting thread only
uint32_t g_queue_samples = 0;
std::atomic<uint32_t> g_published_depth{0};
std::atomic<uint32_t> g_frame_serial{0};
std::atomic<int64_t> g_ready_times[256];

// The display of the binding; the generation tells threads when to fetch it again.
std::mutex g_display_mutex;
std::shared_ptr<rex::platform::Display> g_display;
std::atomic<uint64_t> g_binding{0};

struct ThreadPresentState {
  int64_t ready_ticks = 0;
  const rex::platform::SwapChain* last_swap_chain = nullptr;
  uint32_t last_serial = 0;
};
thread_local ThreadPresentState t_present;

// The present cadence, traced on the presenting thread only.
struct PresentTrace {
  uint64_t window_start = 0;
  uint32_t presents = 0;
  uint32_t new_frames = 0;
  uint32_t last_traced_serial = 0;
  uint32_t ring_counts[64] = {};
  uint32_t ring_serials[64] = {};
  uint32_t last_statistics_count = 0;
  uint32_t last_shown_serial = 0;
  bool has_base = false;
  uint32_t base_refresh = 0;
  uint32_t base_present = 0;
  double latency_sum = 0;
  double latency_max = 0;
  uint32_t latency_count = 0;

  void Note(rex::platform::SwapChain& swap_chain, uint32_t serial) {
    rex::kernel::Clock& clock = rex::kernel::CurrentClock();
    uint64_t now = clock.Nanoseconds();
    if (window_start == 0) window_start = now;
    ++presents;
    if (serial != last_traced_serial) {
      ++new_frames;
      last_traced_serial = serial;
    }
    uint32_t count = 0;
    if (swap_chain.LastPresentCount(count)) {
      ring_counts[count & 63] = count;
      ring_serials[count & 63] = serial;
    }
    rex::platform::FrameStatistics stats;
    bool have_stats = swap_chain.Statistics(stats);
    if (have_stats) {
      if (!has_base) {
        has_base = true;
        base_refresh = stats.sync_refresh_count;
        base_present = stats.present_count;
      }
      uint32_t slot = stats.present_count & 63;
      if (stats.present_count != last_statistics_count && ring_counts[slot] == stats.present_count) {
        last_statistics_count = stats.present_count;
        uint32_t shown = ring_serials[slot];
        if (shown != last_shown_serial && stats.present_refresh_count == stats.sync_refresh_count) {
          int64_t ready = g_ready_times[shown & 255].load(std::memory_order_relaxed);
          if (ready != 0) {
            double latency = static_cast<double>(stats.sync_counter - ready) * 1000.0 /
                             static_cast<double>(rex::kernel::Clock::kPerformanceFrequency);
            if (latency > 0 && latency < 500) {
              latency_sum += latency;
              if (latency > latency_max) latency_max = latency;
              ++latency_count;
            }
          }
        }
        last_shown_serial = shown;
      }
    }
    if (now - window_start < kTraceWindowNs) return;
    int64_t refreshes = have_stats && has_base ? static_cast<int64_t>(stats.sync_refresh_count - base_refresh) : -1;
    int64_t shown = have_stats && has_base ? static_cast<int64_t>(stats.present_count - base_present) : -1;
    Log().info(
        "Vesk present trace: {:.2f}s, thread {}, {}x{}: {} presents, {} new frames; {} refreshes, {} presents shown; "
        "ready to screen {:.1f} ms, max {:.1f}",
        static_cast<double>(now - window_start) / 1e9, static_cast<long>(syscall(SYS_gettid)), swap_chain.width(),
        swap_chain.height(), presents, new_frames, refreshes, shown,
        latency_count ? latency_sum / latency_count : 0.0, latency_max);
    window_start = now;
    presents = new_frames = latency_count = 0;
    latency_sum = latency_max = 0;
    has_base = false;
  }
};
PresentTrace g_trace;

void NoteQueueDepth(rex::platform::SwapChain& swap_chain) {
  uint32_t last = 0;
  rex::platform::FrameStatistics stats;
  if (!swap_chain.LastPresentCount(last) || !swap_chain.Statistics(stats)) return;
  uint32_t depth = last - stats.present_count;
  if (depth < g_queue_minimum) g_queue_minimum = depth;
  if (++g_queue_samples == kQueueSampleLength) {
    g_published_depth.store(g_queue_minimum);
    g_queue_minimum = 0xFFFFFFFF;
    g_queue_samples = 0;
  }
}

}  // namespace

void ApplyDisplaySyncSettings(const DisplaySyncSettings& settings) { g_present_trace.store(settings.present_trace); }

bool BindDisplaySync(uint64_t window, bool vsync, std::shared_ptr<rex::platform::Display> display) {
  if (window == 0 || !display) return false;
  {
    std::lock_guard lock(g_display_mutex);
    if (display != g_display) {
      g_display = std::move(display);
      g_binding.fetch_add(1);
    }
  }
  g_window.store(window);
  g_vsync.store(vsync ? 1 : 0);
  return true;
}

void ShutdownDisplaySync() {
  g_window.store(0);
  std::lock_guard lock(g_display_mutex);
  g_display.reset();
  g_binding.fetch_add(1);
}

int32_t PresentWithPolicy(rex::platform::SwapChain& swap_chain, uint32_t sync_interval, uint32_t flags) {
  uint64_t bound = g_window.load();
  if (bound == 0 || swap_chain.window() != bound) return swap_chain.Present(sync_interval, flags);

  uint32_t serial = g_frame_serial.load();
  uint8_t vsync = g_vsync.load() & 1;
  if (vsync) {
    bool new_frame = &swap_chain != t_present.last_swap_chain || serial != t_present.last_serial;
    flags &= ~(rex::platform::kPresentAllowTearing | rex::platform::kPresentRestart);
    sync_interval = new_frame ? 1 : 0;
  } else {
    sync_interval = 0;
  }
  if (g_logged_policy.exchange(vsync) != vsync) {
    Log().info("Vesk DXGI Present policy: new frame interval {}, repeated frame interval 0, flags {:X}", vsync, flags);
  }

  int32_t result = swap_chain.Present(sync_interval, flags);
  if (result < 0) return result;
  t_present.last_swap_chain = &swap_chain;
  t_present.last_serial = serial;
  NoteQueueDepth(swap_chain);
  if (g_present_trace.load(std::memory_order_relaxed)) g_trace.Note(swap_chain, serial);
  return result;
}

void MarkFrameReady() {
  t_present.ready_ticks = static_cast<int64_t>(rex::kernel::CurrentClock().PerformanceCounter());
}

uint32_t NextFrameSerial() {
  uint32_t serial = g_frame_serial.fetch_add(1) + 1;
  if (g_present_trace.load(std::memory_order_relaxed)) {
    g_ready_times[serial & 255].store(t_present.ready_ticks, std::memory_order_relaxed);
  }
  return serial;
}

uint32_t CurrentFrameSerial() { return g_frame_serial.load(); }

uint32_t TakePublishedQueueDepth() { return g_published_depth.exchange(0); }

uint32_t RefreshesPerFrame(uint32_t refresh_hz) { return (refresh_hz + 99) / 100; }

bool DisplayClock::WaitBlanks(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!display_->WaitForVerticalBlank()) {
      have_output_ = false;
      return false;
    }
  }
  return true;
}

bool DisplayClock::Update() {
  if (g_window.load() == 0 || (g_vsync.load() & 1) == 0) return false;
  uint64_t binding = g_binding.load();
  if (binding != binding_) {
    std::lock_guard lock(g_display_mutex);
    display_ = g_display;
    binding_ = g_binding.load();
    have_output_ = false;
  }
  if (!display_) return false;
  uint64_t monitor = display_->monitor();
  if (monitor == 0 || !display_->window_visible()) return false;

  uint64_t now = clock_.Nanoseconds();
  bool measure = true;
  if (monitor == monitor_ && have_output_) {
    if (now - last_check_ns_ < kSecond) measure = false;
  } else {
    monitor_ = monitor;
    have_output_ = true;
  }
  if (measure) {
    last_check_ns_ = now;
    std::optional<uint32_t> reported = display_->RefreshHz();
    uint32_t hz = reported && *reported >= 2 ? *reported : 60;
    refresh_hz_ = hz;
    uint32_t per_frame = RefreshesPerFrame(hz);
    if (per_frame != refreshes_per_frame_) {
      Log().info("Vesk frame pacing: {} Hz display, a frame every {} refresh(es)", hz, per_frame);
      refreshes_per_frame_ = per_frame;
    }
  }

  uint64_t period = uint64_t{refreshes_per_frame_} * kSecond / refresh_hz_;
  uint64_t half = period / 2;
  uint32_t depth = TakePublishedQueueDepth();
  uint32_t blanks = refreshes_per_frame_ + (depth >= 3 && depth <= 7 ? 1 : 0);
  if (!WaitBlanks(blanks)) return false;
  uint64_t after = clock_.Nanoseconds();
  if (after - last_frame_ns_ >= half) {
    last_frame_ns_ = after;
    return true;
  }
  if (!WaitBlanks(blanks)) return false;
  uint64_t previous = last_frame_ns_;
  last_frame_ns_ = clock_.Nanoseconds();
  return last_frame_ns_ - previous >= half;
}

bool SyncToDisplay() {
  thread_local std::optional<DisplayClock> clock;
  rex::kernel::Clock& current = rex::kernel::CurrentClock();
  if (!clock || &clock->clock() != &current) clock.emplace(current);
  return clock->Update();
}

}  // namespace vesk
