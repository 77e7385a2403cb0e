// Guest threads: each is a host thread with a guest stack of its own (0x70000000-0x7FFFFFFF, an
// uncommitted guard page below each) and a register file of its own, active on that thread while its
// start routine (a title function, called through the function table with its parameter in r3) runs.
// The routine's result is the thread's exit code; its handle is signalled when it ends. An exception
// that escapes the routine is logged and ends that thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "rex/kernel/object.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

inline constexpr uint32_t kCreateSuspended = 0x4;
inline constexpr uint32_t kDefaultStackSize = 0x40000;  // for a requested size of 0
inline constexpr uint32_t kMaxProcessor = 5;            // hardware threads 0-5

struct ThreadInfo {
  uint32_t id = 0;
  uint32_t processor = 0;
  int32_t priority = 0;
  uint32_t suspend_count = 0;
  uint32_t exit_code = 0;  // kStillActive while it runs
  bool ended = false;
  uint32_t stack_base = 0;  // lowest committed byte of its stack
  uint32_t stack_top = 0;   // first byte above it
};

// Host-side creation. Returns the thread's handle (0 on failure, last error set).
uint32_t CreateGuestThread(uint32_t start_address, uint32_t parameter, uint32_t stack_size, uint32_t flags,
                           uint32_t* thread_id = nullptr);
// The state of a thread by handle; false for a wrong handle.
bool QueryThread(uint32_t handle, ThreadInfo* info);
// The calling thread's id (host threads that call in get one too, on first use). Never 0.
uint32_t CurrentThreadId();

// Ends every guest thread: threads not yet started never run; blocked ones leave their wait by
// GuestThreadTerminated. Waits (in real time, at most guard) for them; logs an error for any that did
// not end. Returns true when all ended.
bool TerminateGuestThreads(std::chrono::milliseconds guard = std::chrono::seconds(5));
// Forgets the stack placements and thread ids (after TerminateGuestThreads; tests).
void ResetThreads();

// Title entry points.
TITLE_FUNCTION(0x822CA628, uint32_t, CreateThread,
                    (uint32_t security, uint32_t stack_size, uint32_t start_address, uint32_t parameter,
                     uint32_t flags, GuestPtr<be<uint32_t>> thread_id));
// The previous suspend count, 0xFFFFFFFF on failure. A thread runs when its count reaches 0.
TITLE_FUNCTION(0x822CA8D8, uint32_t, ResumeThread, (uint32_t handle));
// The previous suspend count, 0xFFFFFFFF on failure. A thread that has not started yet starts later;
// the calling thread blocks until resumed; another running thread only has its count raised (a host
// thread cannot be stopped at an arbitrary point).
TITLE_FUNCTION_AUTO(uint32_t, SuspendThread, (uint32_t handle));
// Places the thread on hardware thread 0-5; returns the previous one, 0xFFFFFFFF on failure.
TITLE_FUNCTION(0x822CA790, uint32_t, SetThreadProcessor, (uint32_t handle, uint32_t processor));
TITLE_FUNCTION_AUTO(uint32_t, SetThreadPriority, (uint32_t handle, int32_t priority));
// 0x7FFFFFFF (the error value) for a wrong handle.
TITLE_FUNCTION_AUTO(int32_t, GetThreadPriority, (uint32_t handle));
TITLE_FUNCTION_AUTO(uint32_t, GetExitCodeThread, (uint32_t handle, GuestPtr<be<uint32_t>> exit_code));
TITLE_FUNCTION_AUTO(uint32_t, GetCurrentThreadId, ());

}  // namespace rex::kernel
