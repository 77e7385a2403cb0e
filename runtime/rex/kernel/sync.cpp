#include "rex/kernel/sync.h"

#include <thread>
#include <vector>

#include "rex/kernel/clock.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/thread.h"

namespace rex::kernel {

bool Semaphore::Release(int32_t amount, int32_t* previous) {
  if (previous) *previous = count_;
  if (amount <= 0 || count_ > maximum_ - amount) return false;
  count_ += amount;
  return true;
}

uint32_t CreateEventHandle(bool manual_reset, bool signalled) {
  uint32_t handle = HandleTable::Get().Insert(std::make_shared<Event>(manual_reset, signalled));
  if (!handle) SetLastErrorCode(kErrorNotEnoughMemory);
  return handle;
}

namespace {

bool SetEventState(uint32_t handle, bool on) {
  auto event = HandleTable::Get().LookupAs<Event>(handle, ObjectType::kEvent);
  if (!event) {
    SetLastErrorCode(kErrorInvalidHandle);
    return false;
  }
  std::lock_guard guard(detail::DispatcherMutex());
  event->SetSignalled(on);
  if (on) detail::DispatcherChanged().notify_all();
  return true;
}

uint64_t DeadlineOf(uint32_t timeout_ms) {
  return CurrentClock().Nanoseconds() + uint64_t{timeout_ms} * 1'000'000;
}

}  // namespace

bool SignalEvent(uint32_t handle) { return SetEventState(handle, true); }
bool ClearEvent(uint32_t handle) { return SetEventState(handle, false); }

uint32_t WaitForObjects(std::span<const uint32_t> handles, bool wait_all, uint32_t timeout_ms) {
  if (handles.empty() || handles.size() > kMaximumWaitObjects) {
    SetLastErrorCode(kErrorInvalidParameter);
    return kWaitFailed;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(handles.size());
  for (uint32_t handle : handles) {
    std::shared_ptr<KernelObject> object = HandleTable::Get().Lookup(handle);
    if (!object || !object->waitable()) {
      SetLastErrorCode(kErrorInvalidHandle);
      return kWaitFailed;
    }
    // One object twice in a wait for all could be taken twice from one signal.
    if (wait_all) {
      for (const auto& seen : objects) {
        if (seen == object) {
          SetLastErrorCode(kErrorInvalidParameter);
          return kWaitFailed;
        }
      }
    }
    objects.push_back(std::move(object));
  }

  Clock& clock = CurrentClock();
  const bool forever = timeout_ms == kInfinite;
  const uint64_t deadline = forever ? 0 : DeadlineOf(timeout_ms);
  std::unique_lock lock(detail::DispatcherMutex());
  for (;;) {
    if (wait_all) {
      bool all = true;
      for (const auto& object : objects) all = all && object->IsSignalled();
      if (all) {
        for (const auto& object : objects) object->Acquire();
        return kWaitObject0;
      }
    } else {
      for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
          objects[i]->Acquire();
          return kWaitObject0 + static_cast<uint32_t>(i);
        }
      }
    }
    if (!forever && clock.Nanoseconds() >= deadline) return kWaitTimeout;
    detail::ThrowIfTerminating();
    if (forever) {
      detail::DispatcherChanged().wait(lock);
    } else {
      clock.WaitUntil(lock, detail::DispatcherChanged(), deadline);
    }
  }
}

void SleepMilliseconds(uint32_t ms) {
  detail::ThrowIfTerminating();
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  Clock& clock = CurrentClock();
  const bool forever = ms == kInfinite;
  const uint64_t deadline = forever ? 0 : DeadlineOf(ms);
  std::unique_lock lock(detail::DispatcherMutex());
  while (forever || clock.Nanoseconds() < deadline) {
    detail::ThrowIfTerminating();
    if (forever) {
      detail::DispatcherChanged().wait(lock);
    } else {
      clock.WaitUntil(lock, detail::DispatcherChanged(), deadline);
    }
  }
}

uint32_t CreateEventBody(uint32_t, uint32_t manual_reset, uint32_t initial_state, GuestPtr<char>) {
  return CreateEventHandle(manual_reset != 0, initial_state != 0);
}
TITLE_ENTRY(CreateEvent);

uint32_t SetEventApiBody(uint32_t handle) { return SignalEvent(handle) ? 1 : 0; }
TITLE_ENTRY(SetEventApi);
uint32_t ResetEventApiBody(uint32_t handle) { return ClearEvent(handle) ? 1 : 0; }
TITLE_ENTRY(ResetEventApi);

uint32_t CreateSemaphoreBody(uint32_t, int32_t initial_count, int32_t maximum_count, GuestPtr<char>) {
  if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  uint32_t handle = HandleTable::Get().Insert(std::make_shared<Semaphore>(initial_count, maximum_count));
  if (!handle) SetLastErrorCode(kErrorNotEnoughMemory);
  return handle;
}
TITLE_ENTRY(CreateSemaphore);

uint32_t ReleaseSemaphoreBody(uint32_t handle, int32_t release_count, GuestPtr<be<int32_t>> previous_count) {
  auto semaphore = HandleTable::Get().LookupAs<Semaphore>(handle, ObjectType::kSemaphore);
  if (!semaphore) {
    SetLastErrorCode(kErrorInvalidHandle);
    return 0;
  }
  if (release_count <= 0) {
    SetLastErrorCode(kErrorInvalidParameter);
    return 0;
  }
  int32_t previous = 0;
  bool released;
  {
    std::lock_guard guard(detail::DispatcherMutex());
    released = semaphore->Release(release_count, &previous);
    if (released) detail::DispatcherChanged().notify_all();
  }
  if (!released) {
    SetLastErrorCode(kErrorTooManyPosts);
    return 0;
  }
  if (previous_count) previous_count->set(previous);
  return 1;
}
TITLE_ENTRY(ReleaseSemaphore);

uint32_t WaitForSingleObjectBody(uint32_t handle, uint32_t timeout_ms) {
  return WaitForObjects(std::span<const uint32_t>(&handle, 1), false, timeout_ms);
}
TITLE_ENTRY(WaitForSingleObject);

uint32_t WaitForSingleObjectExBody(uint32_t handle, uint32_t timeout_ms, uint32_t) {
  return WaitForSingleObjectBody(handle, timeout_ms);
}
TITLE_ENTRY(WaitForSingleObjectEx);

uint32_t WaitForMultipleObjectsBody(uint32_t count, GuestPtr<be<uint32_t>> handles, uint32_t wait_all,
                                    uint32_t timeout_ms) {
  if (count == 0 || count > kMaximumWaitObjects || !handles) {
    SetLastErrorCode(kErrorInvalidParameter);
    return kWaitFailed;
  }
  std::vector<uint32_t> list(count);
  for (uint32_t i = 0; i < count; ++i) list[i] = handles[i];
  return WaitForObjects(list, wait_all != 0, timeout_ms);
}
TITLE_ENTRY(WaitForMultipleObjects);

void SleepBody(uint32_t ms) { SleepMilliseconds(ms); }
TITLE_ENTRY(Sleep);

uint32_t SleepExBody(uint32_t ms, uint32_t) {
  SleepMilliseconds(ms);
  return 0;
}
TITLE_ENTRY(SleepEx);

}  // namespace rex::kernel
