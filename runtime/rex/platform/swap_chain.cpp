#include "rex/platform/swap_chain.h"

namespace rex::platform {

int32_t SimulatedSwapChain::Present(uint32_t sync_interval, uint32_t flags) {
  std::lock_guard lock(mutex_);
  calls_.push_back(PresentCall{sync_interval, flags});
  if (result_ >= 0) ++presents_;
  return result_;
}

bool SimulatedSwapChain::LastPresentCount(uint32_t& count) {
  std::lock_guard lock(mutex_);
  if (!statistics_available_) return false;
  count = presents_;
  return true;
}

bool SimulatedSwapChain::Statistics(FrameStatistics& statistics) {
  std::lock_guard lock(mutex_);
  if (!statistics_available_) return false;
  statistics.present_count = presents_ - queued_;
  statistics.present_refresh_count = presents_ - queued_;
  statistics.sync_refresh_count = presents_ - queued_;
  statistics.sync_counter = 0;
  return true;
}

}  // namespace rex::platform
