// The guest processor's register file, as every title function receives it, and the register file of
// the title call running on each thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rex {

struct alignas(16) VectorRegister {
  uint32_t u32[4];
};

struct PPCContext {
  uint64_t r[32];  // general registers; r1 is the guest stack pointer, r3-r10 arguments, r3 the result
  double f[32];    // floating-point registers; f1-f13 arguments, f1 the result
  uint64_t lr;     // link register: the return address of the call that entered the function
  uint64_t ctr;
  uint32_t cr;
  uint64_t xer;
  uint32_t fpscr;
  VectorRegister v[128];  // kept, not interpreted; last, so that a copy can leave them out
};

// The bytes of a register file before its vector registers: what a host-to-title call copies.
inline constexpr size_t kScalarRegisterBytes = offsetof(PPCContext, v);

namespace detail {
inline constinit thread_local PPCContext* t_active_context = nullptr;
// A register file of the thread's own, for title code running outside any guest call.
PPCContext& OwnContext();
}  // namespace detail

// The register file of the title call running on this thread, or null outside title code.
inline PPCContext* ActiveContext() { return detail::t_active_context; }
inline void SetActiveContext(PPCContext* context) { detail::t_active_context = context; }

// The register file title code calls with and reaches the guest stack through: the active one, or,
// on a thread with none (a host thread in tests), one of the thread's own with no guest stack, where
// calls that need stack memory fault on the null guard.
inline PPCContext& CallingContext() {
  PPCContext* active = detail::t_active_context;
  return active ? *active : detail::OwnContext();
}

// Makes a context the active one for a scope; restores the previous one on exit, also by exception.
class ActiveContextScope {
 public:
  explicit ActiveContextScope(PPCContext& context) : previous_(ActiveContext()) { SetActiveContext(&context); }
  ~ActiveContextScope() { SetActiveContext(previous_); }
  ActiveContextScope(const ActiveContextScope&) = delete;
  ActiveContextScope& operator=(const ActiveContextScope&) = delete;

 private:
  PPCContext* previous_;
};

namespace detail {
// The adapter's form of ActiveContextScope: switches (and later switches back) only when the context
// is not the active one already, which is the common case of a call from title code.
class ActiveContextSwitch {
 public:
  explicit ActiveContextSwitch(PPCContext& context) : previous_(t_active_context), switched_(previous_ != &context) {
    if (switched_) t_active_context = &context;
  }
  ~ActiveContextSwitch() {
    if (switched_) t_active_context = previous_;
  }
  ActiveContextSwitch(const ActiveContextSwitch&) = delete;
  ActiveContextSwitch& operator=(const ActiveContextSwitch&) = delete;

 private:
  PPCContext* previous_;
  bool switched_;
};
}  // namespace detail

}  // namespace rex
