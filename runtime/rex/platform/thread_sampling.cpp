#include "rex/platform/thread_sampling.h"

#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rex::platform {
namespace {

// Real-time signal used for sampling.
int SampleSignal() { return SIGRTMIN + 5; }

// One request at a time (the sampler holds the request mutex). The handler claims the slot by moving
// the state from its request number to "writing", so a late answer to an abandoned request can never
// write into the slot of a newer one.
// The handler itself and the signal return trampoline lead every recorded stack (more when a tool
// wraps signal handlers); the interrupted instruction, when the context gives it, marks where the
// thread's own frames start.
constexpr int kSkippedFrames = 2;

uintptr_t InterruptedInstruction(void* context) {
#if defined(__x86_64__) && defined(__linux__)
  return context ? static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]) : 0;
#else
  (void)context;
  return 0;
#endif
}

constexpr uint64_t kIdle = 0;
constexpr uint64_t kWriting = 1;
constexpr uint64_t kDone = 2;

struct SampleSlot {
  std::atomic<uint64_t> state{kIdle};  // kIdle, kWriting, kDone, or a request number (>= 16)
  std::atomic<pid_t> target{0};
  void* frames[kMaxSampledFrames + kSkippedFrames] = {};
  std::atomic<int> count{0};
  std::atomic<uintptr_t> interrupted{0};  // the interrupted instruction, 0 when unknown
};

SampleSlot g_slot;
std::mutex g_request_mutex;
uint64_t g_next_request = 16;

void OnSampleSignal(int, siginfo_t*, void* context) {
  int saved_errno = errno;
  uint64_t state = g_slot.state.load(std::memory_order_acquire);
  if (state >= 16 && g_slot.target.load(std::memory_order_relaxed) == static_cast<pid_t>(syscall(SYS_gettid)) &&
      g_slot.state.compare_exchange_strong(state, kWriting, std::memory_order_acq_rel)) {
    int n = backtrace(g_slot.frames, static_cast<int>(kMaxSampledFrames + kSkippedFrames));
    g_slot.count.store(n, std::memory_order_relaxed);
    g_slot.interrupted.store(InterruptedInstruction(context), std::memory_order_relaxed);
    g_slot.state.store(kDone, std::memory_order_release);
  }
  errno = saved_errno;
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    // backtrace loads the unwinder (and allocates) on its first call: do that here, not in a handler.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action {};
    action.sa_sigaction = &OnSampleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SampleSignal(), &action, nullptr);
  });
}

void PauseBriefly() {
  timespec pause{0, 50'000};
  nanosleep(&pause, nullptr);
}

}  // namespace

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

std::vector<ProcessThread> ListProcessThreads() {
  std::vector<ProcessThread> threads;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return threads;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long id = std::strtol(entry->d_name, &end, 10);
    if (id <= 0 || *end != '\0') continue;
    ProcessThread thread;
    thread.id = static_cast<pid_t>(id);
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%ld/comm", id);
    if (FILE* file = std::fopen(path, "r")) {
      char name[64] = {};
      if (std::fgets(name, sizeof(name), file)) {
        thread.name = name;
        while (!thread.name.empty() && thread.name.back() == '\n') thread.name.pop_back();
      }
      std::fclose(file);
    }
    threads.push_back(std::move(thread));
  }
  closedir(dir);
  return threads;
}

StackSampler::StackSampler() { InstallHandler(); }

size_t StackSampler::Sample(pid_t id, std::array<uintptr_t, kMaxSampledFrames>& frames,
                            std::chrono::nanoseconds timeout) {
  std::lock_guard lock(g_request_mutex);
  uint64_t request = g_next_request++;
  g_slot.count.store(0, std::memory_order_relaxed);
  g_slot.target.store(id, std::memory_order_relaxed);
  g_slot.state.store(request, std::memory_order_release);
  if (syscall(SYS_tgkill, getpid(), id, SampleSignal()) != 0) {
    g_slot.state.store(kIdle, std::memory_order_release);
    return 0;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    uint64_t state = g_slot.state.load(std::memory_order_acquire);
    if (state == kDone) break;
    if (state == request) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      int64_t waited = (now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec);
      // Give up on a thread that does not answer; once abandoned, its handler finds no request.
      if (waited >= timeout.count() && g_slot.state.compare_exchange_strong(state, kIdle)) return 0;
    }
    PauseBriefly();
  }
  int n = g_slot.count.load(std::memory_order_relaxed);
  int first = kSkippedFrames;
  if (const uintptr_t interrupted = g_slot.interrupted.load(std::memory_order_relaxed)) {
    for (int i = 0; i < n; ++i) {
      if (reinterpret_cast<uintptr_t>(g_slot.frames[i]) == interrupted) {
        first = i;
        break;
      }
    }
  }
  size_t out = 0;
  for (int i = first; i < n && out < kMaxSampledFrames; ++i) {
    frames[out++] = reinterpret_cast<uintptr_t>(g_slot.frames[i]);
  }
  g_slot.state.store(kIdle, std::memory_order_release);
  return out;
}

}  // namespace rex::platform
