#include "rex/kernel/thread.h"

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "rex/calls.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/critical_section.h"
#include "rex/kernel/errors.h"
#include "rex/log.h"
#include "rex/ppc_context.h"

namespace rex::kernel {
namespace {

constexpr uint32_t kGuardSize = GuestMemory::kPageSize;
constexpr uint32_t kSlotAlign = 0x10000;
constexpr uint32_t kMaxStackSize = 0x04000000;
// Space left above r1 at the start: the argument homes of the start routine's caller.
constexpr uint32_t kInitialFrame = 0x100;
// Guest thread ids count from here per session; host threads that call in get ids from a range of their own.
constexpr uint32_t kFirstGuestThreadId = 1;
constexpr uint32_t kFirstHostThreadId = 0x40000000;
// Exit code of a thread ended by an escaping exception or by the kernel's shutdown.
constexpr uint32_t kAbnormalExitCode = 0xFFFFFFFF;

class GuestThread final : public KernelObject {
 public:
  GuestThread() : KernelObject(ObjectType::kThread) {}
  bool waitable() const override { return true; }
  bool IsSignalled() const override { return ended; }

  // Under the dispatcher lock from here on.
  uint32_t id = 0;
  uint32_t processor = 0;
  int32_t priority = 0;
  uint32_t suspend_count = 0;
  uint32_t exit_code = kStillActive;
  bool started = false;
  bool ended = false;
  // Fixed at creation.
  uint32_t start_address = 0;
  uint32_t parameter = 0;
  uint32_t slot_base = 0;
  uint32_t slot_size = 0;
  std::unique_ptr<PPCContext> context;
};

// Deterministic stack placement: slots from the top of the stack range downwards, first fit. A slot's
// lowest page stays uncommitted as the guard page of its stack. Commits and decommits of stacks are
// made under this one lock (the guest space's commit bookkeeping is not shared between threads).
class StackSpace {
 public:
  // The base of a committed slot, 0 when the range is full or the commit failed.
  uint32_t Allocate(uint32_t slot_size) {
    std::lock_guard guard(mutex_);
    uint64_t top = guest_map::kStackEnd;
    for (auto it = used_.rbegin(); it != used_.rend(); ++it) {
      uint64_t end = uint64_t{it->first} + it->second;
      if (top - end >= slot_size) break;
      top = it->first;
    }
    if (top - guest_map::kStackBase < slot_size) return 0;
    auto base = static_cast<uint32_t>(top - slot_size);
    if (!GuestMemory::Get().Commit(base + kGuardSize, slot_size - kGuardSize)) return 0;
    used_.emplace(base, slot_size);
    return base;
  }
  void Free(uint32_t base) {
    std::lock_guard guard(mutex_);
    auto it = used_.find(base);
    if (it == used_.end()) return;
    GuestMemory::Get().Decommit(base, it->second);
    used_.erase(it);
  }
  void Reset() {
    std::lock_guard guard(mutex_);
    used_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, uint32_t> used_;  // base -> slot size
};

StackSpace& Stacks() {
  static StackSpace* stacks = new StackSpace();
  return *stacks;
}

thread_local GuestThread* t_self = nullptr;
thread_local uint32_t t_host_id = 0;
std::atomic<uint32_t> g_next_guest_id{kFirstGuestThreadId};
std::atomic<uint32_t> g_next_host_id{kFirstHostThreadId};

// Guest threads whose host thread has not finished yet (under the dispatcher lock).
std::vector<std::shared_ptr<GuestThread>>& LiveThreads() {
  static auto* live = new std::vector<std::shared_ptr<GuestThread>>();
  return *live;
}

void FinishThread(const std::shared_ptr<GuestThread>& self, uint32_t exit_code) {
  Stacks().Free(self->slot_base);
  std::lock_guard guard(detail::DispatcherMutex());
  self->exit_code = exit_code;
  self->ended = true;
  auto& live = LiveThreads();
  std::erase(live, self);
  detail::DispatcherChanged().notify_all();
}

void RunThread(std::shared_ptr<GuestThread> self) {
  t_self = self.get();
  bool run;
  {
    std::unique_lock lock(detail::DispatcherMutex());
    detail::DispatcherChanged().wait(lock, [&] { return self->suspend_count == 0 || detail::Terminating(); });
    run = !detail::Terminating();
    self->started = run;
  }
  uint32_t exit_code = kAbnormalExitCode;
  if (run) {
    try {
      ActiveContextScope scope(*self->context);
      exit_code = CallIndirect<uint32_t>(self->start_address, self->parameter);
    } catch (const GuestThreadTerminated&) {
      RuntimeLog().debug("guest thread {} ended by the kernel's shutdown", self->id);
    } catch (const std::exception& e) {
      RuntimeLog().error("guest thread {} ended by an exception: {}", self->id, e.what());
    } catch (...) {
      RuntimeLog().error("guest thread {} ended by an exception of unknown type", self->id);
    }
  }
  FinishThread(self, exit_code);
  t_self = nullptr;
}

std::shared_ptr<GuestThread> LookupThread(uint32_t handle) {
  auto thread = HandleTable::Get().LookupAs<GuestThread>(handle, ObjectType::kThread);
  if (!thread) SetLastErrorCode(kErrorInvalidHandle);
  return thread;
}

}  // namespace

namespace detail {
bool OnGuestThread() { return t_self != nullptr; }
}  // namespace detail

uint32_t CurrentThreadId() {
  if (t_self) return t_self->id;
  if (t_host_id == 0) t_host_id = g_next_host_id.fetch_add(1);
  return t_host_id;
}

uint32_t CreateGuestThread(uint32_t start_address, uint32_t parameter, uint32_t stack_size, uint32_t flags,
                           uint32_t* thread_id) {
  if (stack_size == 0) stack_size = kDefaultStackSize;
  if (stack_size > kMaxStackSize) {
    SetLastErrorCode(kErrorNotEnoughMemory);
    return 0;
  }
  uint32_t slot_size = (stack_size + kGuardSize + kSlotAlign - 1) & ~(kSlotAlign - 1);
  uint32_t slot_base = Stacks().Allocate(slot_size);
  if (slot_base == 0) {
    SetLastErrorCode(kErrorNotEnoughMemory);
    return 0;
  }

  auto thread = std::make_shared<GuestThread>();
  thread->id = g_next_guest_id.fetch_add(1);
  thread->start_address = start_address;
  thread->parameter = parameter;
  thread->slot_base = slot_base;
  thread->slot_size = slot_size;
  thread->suspend_count = (flags & kCreateSuspended) ? 1 : 0;
  thread->context = std::make_unique<PPCContext>();
  uint32_t top = slot_base + slot_size;
  thread->context->r[1] = top - kInitialFrame;
  thread->context->r[13] = 0;

  uint32_t handle = HandleTable::Get().Insert(thread);
  if (!handle) {
    Stacks().Free(slot_base);
    SetLastErrorCode(kErrorNotEnoughMemory);
    return 0;
  }
  {
    std::lock_guard guard(detail::DispatcherMutex());
    LiveThreads().push_back(thread);
  }
  try {
    std::thread(RunThread, thread).detach();
  } catch (const std::system_error& e) {
    RuntimeLog().error("cannot start a host thread for guest thread {}: {}", thread->id, e.what());
    HandleTable::Get().Close(handle);
    FinishThread(thread, kAbnormalExitCode);
    SetLastErrorCode(kErrorNotEnoughMemory);
    return 0;
  }
  if (thread_id) *thread_id = thread->id;
  return handle;
}

bool QueryThread(uint32_t handle, ThreadInfo* info) {
  auto thread = HandleTable::Get().LookupAs<GuestThread>(handle, ObjectType::kThread);
  if (!thread) return false;
  std::lock_guard guard(detail::DispatcherMutex());
  info->id = thread->id;
  info->processor = thread->processor;
  info->priority = thread->priority;
  info->suspend_count = thread->suspend_count;
  info->exit_code = thread->exit_code;
  info->ended = thread->ended;
  info->stack_base = thread->slot_base + kGuardSize;
  info->stack_top = thread->slot_base + thread->slot_size;
  return true;
}

bool TerminateGuestThreads(std::chrono::milliseconds guard) {
  detail::SetTerminating(true);
  detail::WakeAllWaiters();
  detail::WakeCriticalSectionWaiters();
  CurrentClock().Interrupt();
  bool all_ended;
  {
    std::unique_lock lock(detail::DispatcherMutex());
    all_ended = detail::DispatcherChanged().wait_for(lock, guard, [] { return LiveThreads().empty(); });
    if (!all_ended) {
      for (const auto& thread : LiveThreads()) {
        RuntimeLog().error("guest thread {} did not end at the kernel's shutdown", thread->id);
      }
    }
  }
  detail::SetTerminating(false);
  return all_ended;
}

void ResetThreads() {
  Stacks().Reset();
  g_next_guest_id = kFirstGuestThreadId;
}

uint32_t CreateThreadBody(uint32_t, uint32_t stack_size, uint32_t start_address, uint32_t parameter, uint32_t flags,
                          GuestPtr<be<uint32_t>> thread_id) {
  uint32_t id = 0;
  uint32_t handle = CreateGuestThread(start_address, parameter, stack_size, flags, &id);
  if (handle && thread_id) thread_id->set(id);
  return handle;
}
TITLE_ENTRY(CreateThread);

uint32_t ResumeThreadBody(uint32_t handle) {
  auto thread = LookupThread(handle);
  if (!thread) return 0xFFFFFFFF;
  std::lock_guard guard(detail::DispatcherMutex());
  uint32_t previous = thread->suspend_count;
  if (previous > 0 && --thread->suspend_count == 0) detail::DispatcherChanged().notify_all();
  return previous;
}
TITLE_ENTRY(ResumeThread);

uint32_t SuspendThreadBody(uint32_t handle) {
  auto thread = LookupThread(handle);
  if (!thread) return 0xFFFFFFFF;
  std::unique_lock lock(detail::DispatcherMutex());
  if (thread->ended) return 0xFFFFFFFF;
  uint32_t previous = thread->suspend_count++;
  if (thread.get() == t_self) {
    while (thread->suspend_count > 0) {
      if (detail::Terminating()) {
        thread->suspend_count = 0;
        throw GuestThreadTerminated{};
      }
      detail::DispatcherChanged().wait(lock);
    }
  }
  return previous;
}
TITLE_ENTRY(SuspendThread);

uint32_t SetThreadProcessorBody(uint32_t handle, uint32_t processor) {
  auto thread = LookupThread(handle);
  if (!thread) return 0xFFFFFFFF;
  if (processor > kMaxProcessor) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0xFFFFFFFF;
  }
  // A placement hint: the host scheduler spreads the threads over the PC's processors.
  std::lock_guard guard(detail::DispatcherMutex());
  uint32_t previous = thread->processor;
  thread->processor = processor;
  return previous;
}
TITLE_ENTRY(SetThreadProcessor);

uint32_t SetThreadPriorityBody(uint32_t handle, int32_t priority) {
  auto thread = LookupThread(handle);
  if (!thread) return 0;
  if (priority < -15 || priority > 15) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  std::lock_guard guard(detail::DispatcherMutex());
  thread->priority = priority;
  return 1;
}
TITLE_ENTRY(SetThreadPriority);

int32_t GetThreadPriorityBody(uint32_t handle) {
  auto thread = LookupThread(handle);
  if (!thread) return 0x7FFFFFFF;
  std::lock_guard guard(detail::DispatcherMutex());
  return thread->priority;
}
TITLE_ENTRY(GetThreadPriority);

uint32_t GetExitCodeThreadBody(uint32_t handle, GuestPtr<be<uint32_t>> exit_code) {
  auto thread = LookupThread(handle);
  if (!thread) return 0;
  if (!exit_code) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  std::lock_guard guard(detail::DispatcherMutex());
  exit_code->set(thread->exit_code);
  return 1;
}
TITLE_ENTRY(GetExitCodeThread);

uint32_t GetCurrentThreadIdBody() { return CurrentThreadId(); }
TITLE_ENTRY(GetCurrentThreadId);

}  // namespace rex::kernel
