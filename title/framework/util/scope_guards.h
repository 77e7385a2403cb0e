// Scope guards of the framework: each undoes on every way out of a scope (an exception included) what
// its operation did on the way in.
#pragma once

#include "framework/renderer/debug_log.h"
#include "rex/kernel/critical_section.h"
#include "rex/memory.h"

namespace title::framework {

// Holds a critical section for the length of a scope: enters it when made, leaves it when it ends.
// A null section is neither entered nor left.
class ScopedCriticalSection {
 public:
  explicit ScopedCriticalSection(rex::GuestPtr<rex::kernel::CriticalSection> section) : section_(section) {
    if (section_) rex::kernel::RtlEnterCriticalSection(section_);
  }
  ~ScopedCriticalSection() {
    if (section_) rex::kernel::RtlLeaveCriticalSection(section_);
  }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

 private:
  rex::GuestPtr<rex::kernel::CriticalSection> section_;
};

// For an operation that lowers the framework's nesting counter for the length of a scope: raises it by
// one again when the scope ends.
class ScopedCounterRelease {
 public:
  ScopedCounterRelease() = default;
  ~ScopedCounterRelease() { AppCounterStep(0); }
  ScopedCounterRelease(const ScopedCounterRelease&) = delete;
  ScopedCounterRelease& operator=(const ScopedCounterRelease&) = delete;
};

}  // namespace title::framework
