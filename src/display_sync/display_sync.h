// Presentation binding and present policy, and the display refresh clock.
//
// The presenter hands every present to the game window through PresentWithPolicy, which decides the
// sync interval and flags: with vsync, a new guest frame waits for one refresh and a repeated frame
// goes at once, never tearing; without vsync, everything goes at once with the caller's flags. It also
// samples how many presents are queued ahead of the screen for the display clock. The display clock
// (SyncToDisplay) paces the presenting thread by vertical blanks, a frame every RefreshesPerFrame
// refreshes.
#pragma once

#include <cstdint>
#include <memory>

#include "rex/kernel/clock.h"
#include "rex/platform/display.h"
#include "rex/platform/swap_chain.h"

namespace vesk {

// Settings of the presentation binding.
struct DisplaySyncSettings {
  bool present_trace = false;  // vesk_present_trace: log the present cadence every two seconds
};
void ApplyDisplaySyncSettings(const DisplaySyncSettings& settings);

// Binds the game window (its native id) and the display that shows it, with the vsync setting. False
// (and nothing changed) without a window or a display. Binding again only changes what was given.
bool BindDisplaySync(uint64_t window, bool vsync, std::shared_ptr<rex::platform::Display> display);
// Unbinds: presents pass through unchanged and the display clock stops pacing.
void ShutdownDisplaySync();

// Presents through the swap chain under the present policy; returns the swap chain's result.
int32_t PresentWithPolicy(rex::platform::SwapChain& swap_chain, uint32_t sync_interval, uint32_t flags);

// Stamps the calling thread's frame as ready (performance-counter time).
void MarkFrameReady();
// Counts one guest frame; returns the new frame serial.
uint32_t NextFrameSerial();
uint32_t CurrentFrameSerial();
// The last completed sample of the present queue depth, taken and reset to 0.
uint32_t TakePublishedQueueDepth();

// Refreshes each game frame stays on screen: the fewest that keep the game at or below 100 frames per
// second.
uint32_t RefreshesPerFrame(uint32_t refresh_hz);

// Paces the calling thread by the bound display: true when it has just waited for the display and at
// least half a frame period has passed since its previous paced frame; false when the caller must pace
// the frame itself.
bool SyncToDisplay();

// The per-thread clock behind SyncToDisplay.
class DisplayClock {
 public:
  explicit DisplayClock(rex::kernel::Clock& clock) : clock_(clock) {}
  bool Update();
  uint32_t refresh_hz() const { return refresh_hz_; }
  uint32_t refreshes_per_frame() const { return refreshes_per_frame_; }
  rex::kernel::Clock& clock() const { return clock_; }

 private:
  bool WaitBlanks(uint32_t count);

  rex::kernel::Clock& clock_;
  std::shared_ptr<rex::platform::Display> display_;
  uint64_t binding_ = 0;
  uint64_t monitor_ = 0;
  bool have_output_ = false;
  uint32_t refresh_hz_ = 0;
  uint32_t refreshes_per_frame_ = 0;
  uint64_t last_check_ns_ = 0;
  uint64_t last_frame_ns_ = 0;
};

}  // namespace vesk
