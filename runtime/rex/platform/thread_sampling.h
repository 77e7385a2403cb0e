// The threads of this process and samples of their call stacks, for diagnostics.
//
// A stack is sampled by a signal sent to the thread: its handler records the return addresses into a
// slot prepared beforehand and returns, so the thread stops only for the walk and no other thread is
// ever held. Nothing on the sampling path allocates, takes a lock or touches the dynamic loader in the
// sampling thread; the handler only walks the stack (the unwinder is primed when the sampler is made).
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rex::platform {

inline constexpr size_t kMaxSampledFrames = 24;

struct ProcessThread {
  pid_t id = 0;
  std::string name;  // the thread's name as set by the program; empty when it has none
};

// The threads of this process now.
std::vector<ProcessThread> ListProcessThreads();
// The calling thread's id.
pid_t CurrentThreadId();

class StackSampler {
 public:
  // Installs the signal handler (once per process).
  StackSampler();
  StackSampler(const StackSampler&) = delete;
  StackSampler& operator=(const StackSampler&) = delete;

  // Records up to kMaxSampledFrames return addresses of thread id, innermost first; returns the count,
  // 0 when the thread did not answer within timeout (gone, or blocking the signal). Allocates nothing.
  size_t Sample(pid_t id, std::array<uintptr_t, kMaxSampledFrames>& frames,
                std::chrono::nanoseconds timeout = std::chrono::milliseconds(20));
};

}  // namespace rex::platform
