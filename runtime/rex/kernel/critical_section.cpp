#include "rex/kernel/critical_section.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "rex/kernel/object.h"
#include "rex/kernel/thread.h"
#include "rex/log.h"

namespace rex::kernel {
namespace {

// One lock for the state words of every record, and one condition variable for every waiter: a leave
// that has waiters behind it wakes them all, and each re-checks its own record.
std::mutex& SectionMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::condition_variable& SectionReleased() {
  static std::condition_variable* cv = new std::condition_variable();
  return *cv;
}

// The state words are written whole (atomically when aligned), so a thread that reads a record without
// the lock, such as a diagnostic view, sees consistent values.
template <typename T>
void Put(be<T>& word, T value) {
  static_assert(sizeof(T) == 4);
  auto* p = reinterpret_cast<uint32_t*>(word.raw);
  uint32_t raw = __builtin_bswap32(static_cast<uint32_t>(value));
  if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
    __atomic_store_n(p, raw, __ATOMIC_RELAXED);
  } else {
    std::memcpy(p, &raw, 4);
  }
}

void Initialise(CriticalSection& section, uint32_t spin_count) {
  std::lock_guard guard(SectionMutex());
  std::memset(&section, 0, sizeof(section));
  Put(section.marker, kCriticalSectionMarker);
  Put(section.spin_count, spin_count);
  Put(section.lock_count, -1);
}

// Under the section lock: takes the section when free or already ours.
bool TryTake(CriticalSection& section, uint32_t self) {
  uint32_t owner = section.owning_thread;
  if (owner == self) {
    Put(section.recursion_count, section.recursion_count + 1);
    return true;
  }
  if (owner != 0) return false;
  Put(section.owning_thread, self);
  Put(section.recursion_count, 1);
  return true;
}

}  // namespace

namespace detail {
void WakeCriticalSectionWaiters() {
  std::lock_guard guard(SectionMutex());
  SectionReleased().notify_all();
}
}  // namespace detail

void RtlInitializeCriticalSectionBody(GuestPtr<CriticalSection> section) { Initialise(*section, 0); }
TITLE_ENTRY(RtlInitializeCriticalSection);

uint32_t RtlInitializeCriticalSectionAndSpinCountBody(GuestPtr<CriticalSection> section, uint32_t spin_count) {
  Initialise(*section, spin_count);
  return 1;
}
TITLE_ENTRY(RtlInitializeCriticalSectionAndSpinCount);

void RtlEnterCriticalSectionBody(GuestPtr<CriticalSection> section) {
  CriticalSection& cs = *section;
  const uint32_t self = CurrentThreadId();
  std::unique_lock lock(SectionMutex());
  Put(cs.lock_count, cs.lock_count + 1);
  while (!TryTake(cs, self)) {
    if (detail::Terminating() && detail::OnGuestThread()) {
      Put(cs.lock_count, cs.lock_count - 1);
      throw GuestThreadTerminated{};
    }
    SectionReleased().wait(lock);
  }
}
TITLE_ENTRY(RtlEnterCriticalSection);

uint32_t RtlTryEnterCriticalSectionBody(GuestPtr<CriticalSection> section) {
  CriticalSection& cs = *section;
  const uint32_t self = CurrentThreadId();
  std::lock_guard guard(SectionMutex());
  if (!TryTake(cs, self)) return 0;
  Put(cs.lock_count, cs.lock_count + 1);
  return 1;
}
TITLE_ENTRY(RtlTryEnterCriticalSection);

void RtlLeaveCriticalSectionBody(GuestPtr<CriticalSection> section) {
  CriticalSection& cs = *section;
  const uint32_t self = CurrentThreadId();
  std::lock_guard guard(SectionMutex());
  if (cs.owning_thread != self || cs.recursion_count <= 0) {
    RuntimeLog().error("critical section {:08X} left by thread {}, which does not own it (owner {})",
                       section.address(), self, cs.owning_thread.get());
    return;
  }
  Put(cs.lock_count, cs.lock_count - 1);
  Put(cs.recursion_count, cs.recursion_count - 1);
  if (cs.recursion_count == 0) {
    Put(cs.owning_thread, 0u);
    if (cs.lock_count >= 0) SectionReleased().notify_all();  // someone is waiting
  }
}
TITLE_ENTRY(RtlLeaveCriticalSection);

void RtlDeleteCriticalSectionBody(GuestPtr<CriticalSection> section) {
  CriticalSection& cs = *section;
  std::lock_guard guard(SectionMutex());
  if (cs.owning_thread != 0 || cs.lock_count != -1) {
    RuntimeLog().warn("critical section {:08X} deleted while in use", section.address());
  }
  std::memset(&cs, 0, sizeof(cs));
}
TITLE_ENTRY(RtlDeleteCriticalSection);

}  // namespace rex::kernel
