// The kernel stand-ins as a whole: handles, threads, locks, waits, asynchronous requests, the clock and
// the virtual file system.
#pragma once

#include <chrono>
#include <memory>

#include "rex/kernel/clock.h"
#include "rex/kernel/critical_section.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/object.h"
#include "rex/kernel/overlapped.h"
#include "rex/kernel/sync.h"
#include "rex/kernel/thread.h"
#include "rex/kernel/vfs.h"

namespace rex::kernel {

// Ends the guest threads and the request worker (each waited for at most guard, in real time), closes
// every handle and forgets stack placements, thread ids and mounts. Returns true when every thread ended.
bool ShutdownKernel(std::chrono::milliseconds guard = std::chrono::seconds(5));

// A fresh kernel for a test: shuts the old one down and installs a new fake clock, which it returns.
std::shared_ptr<FakeClock> ResetKernelForTest();

}  // namespace rex::kernel
