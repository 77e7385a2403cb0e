// Calls into the function table from title code and from host code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "rex/abi.h"
#include "rex/function_table.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace rex {

// Space on the guest stack for records whose guest address title code must hand to another title
// function. Records are placed below the current r1; r1 is lowered past them by an area that keeps
// the argument homes of calls made meanwhile clear of the records. r1 is restored on exit.
class GuestFrame {
 public:
  static constexpr uint32_t kCallArea = 0x100;

  explicit GuestFrame(PPCContext& ctx) : ctx_(ctx), saved_r1_(ctx.r[1]), cursor_(static_cast<uint32_t>(ctx.r[1])) {}
  ~GuestFrame() { ctx_.r[1] = saved_r1_; }
  GuestFrame(const GuestFrame&) = delete;
  GuestFrame& operator=(const GuestFrame&) = delete;

  // A zeroed record of size bytes; returns its guest address.
  uint32_t Allocate(uint32_t size, uint32_t align = 8) {
    cursor_ = (cursor_ - size) & ~(align - 1);
    ctx_.r[1] = (cursor_ - kCallArea) & ~uint32_t{15};
    std::memset(GuestBase() + cursor_, 0, size);
    return cursor_;
  }
  template <typename T>
  GuestPtr<T> Allocate() {
    return GuestPtr<T>(Allocate(sizeof(T), 8));
  }

 private:
  PPCContext& ctx_;
  uint64_t saved_r1_;
  uint32_t cursor_;
};

// Where a call comes from, for overrides that recognise their caller: the return address the callee
// sees in lr, and caller registers with their values at the call.
struct CallerRegister {
  uint8_t index;
  uint64_t value;
};
struct CallerInfo {
  uint32_t return_address = 0;
  std::initializer_list<CallerRegister> registers = {};
};

namespace detail {

// The registers a callee preserves for its caller, kept across a call through the table: the caller
// may read them again afterwards (an override that calls its original, then looks at its own lr).
class PreservedRegisters {
 public:
  explicit PreservedRegisters(PPCContext& ctx) : ctx_(ctx), lr_(ctx.lr), r1_(ctx.r[1]), r2_(ctx.r[2]) {
    std::memcpy(gpr_, &ctx.r[13], sizeof(gpr_));
    std::memcpy(fpr_, &ctx.f[14], sizeof(fpr_));
  }
  ~PreservedRegisters() {
    ctx_.lr = lr_;
    ctx_.r[1] = r1_;
    ctx_.r[2] = r2_;
    std::memcpy(&ctx_.r[13], gpr_, sizeof(gpr_));
    std::memcpy(&ctx_.f[14], fpr_, sizeof(fpr_));
  }
  PreservedRegisters(const PreservedRegisters&) = delete;
  PreservedRegisters& operator=(const PreservedRegisters&) = delete;

 private:
  PPCContext& ctx_;
  uint64_t lr_, r1_, r2_;
  uint64_t gpr_[19];
  double fpr_[18];
};

// The context title code calls with: the active one, or a thread's own when none is active.
PPCContext& CallingContext();

// Writes the arguments, calls the entry (or the resolver for an empty slot) and reads the result.
// A record result is placed in a guest frame of the calling context.
template <typename R, typename... Args, size_t... I>
inline R InvokeTyped(PPCContext& ctx, uint32_t address, GuestFunc entry, std::index_sequence<I...>,
                     Args... args) {
  uint8_t* base = GuestBase();
  constexpr bool kHidden = abi::kIsRecord<R>;
  [[maybe_unused]] constexpr auto kSlots = abi::Layout<Args...>(kHidden ? 1 : 0);
  std::optional<GuestFrame> frame;
  uint32_t result_address = 0;
  if constexpr (kHidden) {
    frame.emplace(ctx);
    result_address = frame->Allocate(sizeof(R), 8);
    ctx.r[3] = result_address;
  }
  (abi::WriteArg(ctx, base, kSlots[I], args), ...);
  if (entry) {
    entry(ctx, base);
  } else {
    CallGuest(address, ctx, base);
  }
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (kHidden) {
    R result;
    std::memcpy(&result, base + result_address, sizeof(R));
    return result;
  } else {
    return abi::ReadResult<R>(ctx);
  }
}

template <typename R, typename... Args>
inline R CallThroughTable(const CallerInfo* caller, uint32_t address, GuestFunc entry, Args... args) {
  PPCContext& ctx = CallingContext();
  PreservedRegisters preserved(ctx);
  ctx.lr = caller ? caller->return_address : 0;
  if (caller) {
    for (const CallerRegister& reg : caller->registers) ctx.r[reg.index] = reg.value;
  }
  return InvokeTyped<R, Args...>(ctx, address, entry, std::index_sequence_for<Args...>(), args...);
}

}  // namespace detail

// Calls the title function at a guest address (a function pointer read from guest memory).
template <typename R = void, typename... Args>
inline R CallIndirect(uint32_t address, Args... args) {
  return detail::CallThroughTable<R>(nullptr, address, nullptr, args...);
}
template <typename R = void, typename... Args>
inline R CallIndirectFrom(const CallerInfo& caller, uint32_t address, Args... args) {
  return detail::CallThroughTable<R>(&caller, address, nullptr, args...);
}

// Calls a virtual function: the slot at byte offset slot_offset of the object's guest vtable, with
// the object as the first argument.
inline uint32_t VirtualSlot(uint32_t object, uint32_t slot_offset) {
  return Load<uint32_t>(Load<uint32_t>(object) + slot_offset);
}
template <typename R = void, typename... Args>
inline R CallVirtual(uint32_t object, uint32_t slot_offset, Args... args) {
  return CallIndirect<R>(VirtualSlot(object, slot_offset), object, args...);
}
template <typename R = void, typename T, typename... Args>
inline R CallVirtual(GuestPtr<T> object, uint32_t slot_offset, Args... args) {
  return CallVirtual<R>(object.address(), slot_offset, args...);
}

// A call from host code (an override) into title code: works on a copy of the caller's register
// file, so the caller's registers stay as they were. Scratch records go below the caller's r1; the
// callee's r1 is lowered past them by the margin (256 bytes in the input bridge, 1280 in the PC
// settings and menus).
class HostCall {
 public:
  HostCall(const PPCContext& caller, uint32_t margin)
      : ctx_(caller), caller_r1_(static_cast<uint32_t>(caller.r[1])), cursor_(caller_r1_), margin_(margin) {}

  // A zeroed scratch record; returns its guest address.
  uint32_t Scratch(uint32_t size, uint32_t align = 8) {
    cursor_ = (cursor_ - size) & ~(align - 1);
    std::memset(GuestBase() + cursor_, 0, size);
    return cursor_;
  }
  template <typename T>
  GuestPtr<T> Scratch() {
    return GuestPtr<T>(Scratch(sizeof(T), 8));
  }

  // Calls the title function at address with typed arguments; returns its typed result. The context
  // keeps the registers as the callee left them (r3, f1 and whatever else it set).
  template <typename R = void, typename... Args>
  R Call(uint32_t address, Args... args) {
    ctx_.r[1] = ((cursor_ & ~uint32_t{15}) - margin_);
    ctx_.lr = 0;
    return detail::InvokeTyped<R, Args...>(ctx_, address, nullptr, std::index_sequence_for<Args...>(), args...);
  }
  template <typename R = void, typename Function, typename... Args>
    requires requires(const Function& f) { f.address(); }
  R Call(const Function& function, Args... args) {
    return Call<R>(function.address(), args...);
  }

  PPCContext& context() { return ctx_; }
  uint64_t r3() const { return ctx_.r[3]; }
  double f1() const { return ctx_.f[1]; }
  uint32_t caller_r1() const { return caller_r1_; }

 private:
  PPCContext ctx_;
  uint32_t caller_r1_;
  uint32_t cursor_;
  uint32_t margin_;
};

}  // namespace rex
