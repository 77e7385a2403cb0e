// The guest processor's register file, as every title function receives it.
#pragma once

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
  VectorRegister v[128];  // kept, not interpreted
};

// The register file of the title call running on this thread, or null outside title code.
PPCContext* ActiveContext();
void SetActiveContext(PPCContext* context);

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

}  // namespace rex
