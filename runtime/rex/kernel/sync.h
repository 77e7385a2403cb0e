// Events, semaphores, waits on one or several objects with time-outs, and sleeps. Every timed wait
// reads the runtime clock, so on the fake clock a wait ends by time-out only when a test advances it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "rex/kernel/object.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

class Event final : public KernelObject {
 public:
  Event(bool manual_reset, bool signalled)
      : KernelObject(ObjectType::kEvent), manual_reset_(manual_reset), signalled_(signalled) {}
  bool waitable() const override { return true; }
  bool IsSignalled() const override { return signalled_; }
  void Acquire() override {
    if (!manual_reset_) signalled_ = false;
  }
  // Under the dispatcher lock.
  void SetSignalled(bool on) { signalled_ = on; }
  bool manual_reset() const { return manual_reset_; }

 private:
  bool manual_reset_;
  bool signalled_;
};

class Semaphore final : public KernelObject {
 public:
  Semaphore(int32_t count, int32_t maximum) : KernelObject(ObjectType::kSemaphore), count_(count), maximum_(maximum) {}
  bool waitable() const override { return true; }
  bool IsSignalled() const override { return count_ > 0; }
  void Acquire() override { --count_; }
  // Under the dispatcher lock: false (nothing changed) when the count would pass the maximum.
  bool Release(int32_t amount, int32_t* previous);

 private:
  int32_t count_;
  int32_t maximum_;
};

// Host-side helpers (for the platform stand-ins).
uint32_t CreateEventHandle(bool manual_reset, bool signalled);
bool SignalEvent(uint32_t handle);
bool ClearEvent(uint32_t handle);
// Waits on objects: 0 + index of the object that satisfied the wait (0 for all when wait_all),
// 0x102 on time-out, 0xFFFFFFFF on failure (last error set). timeout_ms 0xFFFFFFFF waits without end.
uint32_t WaitForObjects(std::span<const uint32_t> handles, bool wait_all, uint32_t timeout_ms);
// Sleeps on the runtime clock; 0 yields the processor.
void SleepMilliseconds(uint32_t ms);

// Title entry points. Security attributes and names are not used (names are not shared between objects).
TITLE_FUNCTION_AUTO(uint32_t, CreateEvent,
                    (uint32_t security, uint32_t manual_reset, uint32_t initial_state, GuestPtr<char> name));
TITLE_FUNCTION_AUTO(uint32_t, SetEventApi, (uint32_t handle));
TITLE_FUNCTION_AUTO(uint32_t, ResetEventApi, (uint32_t handle));
TITLE_FUNCTION_AUTO(uint32_t, CreateSemaphore,
                    (uint32_t security, int32_t initial_count, int32_t maximum_count, GuestPtr<char> name));
TITLE_FUNCTION_AUTO(uint32_t, ReleaseSemaphore,
                    (uint32_t handle, int32_t release_count, GuestPtr<be<int32_t>> previous_count));
TITLE_FUNCTION_AUTO(uint32_t, WaitForSingleObject, (uint32_t handle, uint32_t timeout_ms));
TITLE_FUNCTION_AUTO(uint32_t, WaitForSingleObjectEx, (uint32_t handle, uint32_t timeout_ms, uint32_t alertable));
TITLE_FUNCTION_AUTO(uint32_t, WaitForMultipleObjects,
                    (uint32_t count, GuestPtr<be<uint32_t>> handles, uint32_t wait_all, uint32_t timeout_ms));
TITLE_FUNCTION(0x822CB310, void, Sleep, (uint32_t ms));
// Returns 0 (nothing alerts a sleeping thread).
TITLE_FUNCTION(0x822CB2D8, uint32_t, SleepEx, (uint32_t ms, uint32_t alertable));

}  // namespace rex::kernel
