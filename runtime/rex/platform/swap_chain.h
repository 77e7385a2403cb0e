// The swap chain the presenter shows guest frames through: one present per call with a sync interval
// (0 = at once, n = after n vertical blanks) and flags, plus its queue statistics. On SDL the sync
// interval becomes the swap interval; tests use the simulated one, which records every present.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct SDL_Window;

namespace rex::platform {

// Present flags as the presenter passes them.
inline constexpr uint32_t kPresentRestart = 0x4;
inline constexpr uint32_t kPresentAllowTearing = 0x200;

// Present results: 0 success, negative failure.
inline constexpr int32_t kPresentOk = 0;
inline constexpr int32_t kPresentUnexpected = static_cast<int32_t>(0x8000FFFF);

struct FrameStatistics {
  uint32_t present_count = 0;          // presents that have reached the screen
  uint32_t present_refresh_count = 0;  // refresh at which the last of them was shown
  uint32_t sync_refresh_count = 0;     // refresh of the statistics' sample
  int64_t sync_counter = 0;            // performance-counter time of that refresh
};

class SwapChain {
 public:
  virtual ~SwapChain() = default;
  // The native window the swap chain presents to (never 0).
  virtual uint64_t window() const = 0;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  virtual int32_t Present(uint32_t sync_interval, uint32_t flags) = 0;
  // Presents handed to the swap chain so far; false when unavailable.
  virtual bool LastPresentCount(uint32_t& count) = 0;
  virtual bool Statistics(FrameStatistics& statistics) = 0;
};

// A swap chain without a screen: records each present and reports a queue depth that tests set; its
// statistics sample the runtime's clock, every present not queued having reached the screen by then.
class SimulatedSwapChain final : public SwapChain {
 public:
  struct PresentCall {
    uint32_t sync_interval;
    uint32_t flags;
  };

  SimulatedSwapChain(uint64_t window, uint32_t width, uint32_t height)
      : window_(window), width_(width), height_(height) {}

  uint64_t window() const override { return window_; }
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  int32_t Present(uint32_t sync_interval, uint32_t flags) override;
  bool LastPresentCount(uint32_t& count) override;
  bool Statistics(FrameStatistics& statistics) override;

  // Presents not yet shown (the queue depth the statistics report); the result of the next presents;
  // whether the statistics are available.
  void set_queued(uint32_t queued) { std::lock_guard lock(mutex_); queued_ = queued; }
  void set_result(int32_t result) { std::lock_guard lock(mutex_); result_ = result; }
  void set_statistics_available(bool available) { std::lock_guard lock(mutex_); statistics_available_ = available; }
  std::vector<PresentCall> calls() const { std::lock_guard lock(mutex_); return calls_; }

 private:
  mutable std::mutex mutex_;
  uint64_t window_;
  uint32_t width_, height_;
  uint32_t presents_ = 0;
  uint32_t queued_ = 0;
  int32_t result_ = kPresentOk;
  bool statistics_available_ = true;
  std::vector<PresentCall> calls_;
};

// The swap chain of an SDL window's OpenGL context: the sync interval becomes the swap interval (any
// interval above 0 waits for one blank; the display clock has already waited the others). SDL keeps
// no statistics of presents shown.
class SdlSwapChain final : public SwapChain {
 public:
  explicit SdlSwapChain(SDL_Window* window) : window_(window) {}
  uint64_t window() const override;
  uint32_t width() const override;
  uint32_t height() const override;
  int32_t Present(uint32_t sync_interval, uint32_t flags) override;
  bool LastPresentCount(uint32_t& count) override {
    count = presents_;
    return true;
  }
  bool Statistics(FrameStatistics&) override { return false; }

 private:
  SDL_Window* window_;
  int swap_interval_ = -2;  // none set yet
  uint32_t presents_ = 0;
};

}  // namespace rex::platform
