#include "rex/kernel/kernel.h"

namespace rex::kernel {

bool ShutdownKernel(std::chrono::milliseconds guard) {
  bool threads_ended = TerminateGuestThreads(guard);
  StopRequestWorker(guard);
  HandleTable::Get().Reset();
  if (threads_ended) ResetThreads();  // a thread still running keeps its stack slot
  VirtualFileSystem::Get().Reset();
  return threads_ended;
}

std::shared_ptr<FakeClock> ResetKernelForTest() {
  ShutdownKernel();
  auto clock = std::make_shared<FakeClock>();
  SetClock(clock);
  return clock;
}

}  // namespace rex::kernel
