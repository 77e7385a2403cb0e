// Calls into the function table from title code and from host code.
//
// A typed call (CallIndirect, CallVirtual, an import's call operator) reads the slot of the address
// inline. When the slot's register shape equals the call's, it calls the slot's native entry
// directly: nothing passes through the register file. That native entry is the title function's
// body, or a typed override standing in the slot (override.h). A call that names caller registers
// (CallerInfo), a call that names a return address to an overridden slot, and a host-to-title call
// (HostCall) always take the register path, so an override sees what they set. Otherwise the
// register path is taken when the shapes differ or the slot has no native entry: the
// arguments go into the calling context's registers and the slot's register entry runs on it. Only
// lr, r1 and r2 (and the caller registers a CallerInfo names) are kept across such a call; the callee
// keeps r13-r31 and f14-f31 itself, as the guest's calling convention has it, which debug and
// sanitizer builds check.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "rex/abi.h"
#include "rex/function_table.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define REX_CHECK_CALLEE_SAVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REX_CHECK_CALLEE_SAVED 1
#endif
#endif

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

// lr, r1 and r2 of the caller, put back after a call through the table (also when it throws): the
// caller may read them again afterwards (an override that calls its original, then looks at its own lr).
class CallRegisters {
 public:
  explicit CallRegisters(PPCContext& ctx) : ctx_(ctx), lr_(ctx.lr), r1_(ctx.r[1]), r2_(ctx.r[2]) {}
  ~CallRegisters() {
    ctx_.lr = lr_;
    ctx_.r[1] = r1_;
    ctx_.r[2] = r2_;
  }
  CallRegisters(const CallRegisters&) = delete;
  CallRegisters& operator=(const CallRegisters&) = delete;

 private:
  PPCContext& ctx_;
  uint64_t lr_, r1_, r2_;
};

// Sets the registers a CallerInfo names for the length of a call and puts the caller's values back.
class NamedCallerRegisters {
 public:
  NamedCallerRegisters(PPCContext& ctx, const CallerInfo& caller) : ctx_(ctx), caller_(caller) {
    size_t i = 0;
    for (const CallerRegister& reg : caller.registers) {
      if (i == kMax) break;
      saved_[i++] = ctx.r[reg.index & 31];
      ctx.r[reg.index & 31] = reg.value;
    }
    count_ = i;
  }
  ~NamedCallerRegisters() {
    // Backwards, so a register named twice ends with the caller's own value.
    const CallerRegister* regs = caller_.registers.begin();
    for (size_t i = count_; i-- > 0;) ctx_.r[regs[i].index & 31] = saved_[i];
  }
  NamedCallerRegisters(const NamedCallerRegisters&) = delete;
  NamedCallerRegisters& operator=(const NamedCallerRegisters&) = delete;

 private:
  static constexpr size_t kMax = 32;
  PPCContext& ctx_;
  const CallerInfo& caller_;
  uint64_t saved_[kMax];
  size_t count_;
};

#ifdef REX_CHECK_CALLEE_SAVED
// r13-r31 and f14-f31 before a call, to find a callee that does not keep them.
struct CalleeSaved {
  uint64_t gpr[19];
  double fpr[18];
  explicit CalleeSaved(const PPCContext& ctx) {
    std::memcpy(gpr, &ctx.r[13], sizeof(gpr));
    std::memcpy(fpr, &ctx.f[14], sizeof(fpr));
  }
  bool Same(const PPCContext& ctx) const {
    return std::memcmp(gpr, &ctx.r[13], sizeof(gpr)) == 0 && std::memcmp(fpr, &ctx.f[14], sizeof(fpr)) == 0;
  }
};
// Logs every callee-saved register that the call to address changed.
void ReportCalleeSavedChange(uint32_t address, const CalleeSaved& before, const PPCContext& after);
#endif

// Runs the slot's register entry on the context (or the resolver's for an empty slot).
inline void CallEntry(PPCContext& ctx, uint8_t* base, uint32_t address, const FunctionSlot* slot) {
#ifdef REX_CHECK_CALLEE_SAVED
  CalleeSaved before(ctx);
#endif
  if (slot && slot->entry) [[likely]] {
    slot->entry(ctx, base);
  } else {
    CallUnregistered(address, ctx, base);
  }
#ifdef REX_CHECK_CALLEE_SAVED
  if (!before.Same(ctx)) ReportCalleeSavedChange(address, before, ctx);
#endif
}

// Writes the arguments, runs an entry and reads the result. A record result is placed in a guest
// frame of the context. The entry runs through run(ctx, base).
template <typename R, typename Run, typename... Args, size_t... I>
inline R InvokeTyped(PPCContext& ctx, const Run& run, std::index_sequence<I...>, Args... args) {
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
  run(ctx, base);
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

// The register path of a call from title code: on the calling context, lr set to the caller's return
// address (0 when none is given).
template <typename R, typename... Args>
inline R CallThroughTable(uint32_t address, const FunctionSlot* slot, Args... args) {
  PPCContext& ctx = CallingContext();
  CallRegisters kept(ctx);
  ctx.lr = 0;
  return InvokeTyped<R>(
      ctx, [address, slot](PPCContext& c, uint8_t* base) { CallEntry(c, base, address, slot); },
      std::index_sequence_for<Args...>(), args...);
}
template <typename R, typename... Args>
inline R CallThroughTableFrom(const CallerInfo& caller, uint32_t address, const FunctionSlot* slot, Args... args) {
  PPCContext& ctx = CallingContext();
  CallRegisters kept(ctx);
  ctx.lr = caller.return_address;
  NamedCallerRegisters named(ctx, caller);
  return InvokeTyped<R>(
      ctx, [address, slot](PPCContext& c, uint8_t* base) { CallEntry(c, base, address, slot); },
      std::index_sequence_for<Args...>(), args...);
}

// A typed call of the function in a slot (not null): its native entry when the shapes match, else the
// register path.
template <typename R, typename... Args>
inline R CallSlot(uint32_t address, const FunctionSlot* slot, Args... args) {
  constexpr uint32_t kShape = abi::Shape<R, Args...>();
  if constexpr (kShape != 0) {
    if (slot->shape == kShape) [[likely]] return abi::CallNative<R>(slot->native, args...);
  }
  return CallThroughTable<R>(address, slot, args...);
}
// The same from a call site an override may recognise. Caller registers are seen by anything the
// callee calls, so a call that names some takes the register path. A return address is seen only by
// an override, so a call that names one takes the register path when the slot is overridden, and may
// take the native entry of a title function's own body.
template <typename R, typename... Args>
inline R CallSlotFrom(const CallerInfo& caller, uint32_t address, const FunctionSlot* slot, Args... args) {
  constexpr uint32_t kShape = abi::Shape<R, Args...>();
  if constexpr (kShape != 0) {
    if (slot && slot->shape == kShape && caller.registers.size() == 0 &&
        (caller.return_address == 0 || !slot->overridden)) {
      return abi::CallNative<R>(slot->native, args...);
    }
  }
  return CallThroughTableFrom<R>(caller, address, slot, args...);
}

}  // namespace detail

// Calls the title function at a guest address (a function pointer read from guest memory).
template <typename R = void, typename... Args>
inline R CallIndirect(uint32_t address, Args... args) {
  uint32_t index = std::rotr(address - guest_map::kCodeBase, 2);
  const detail::SlotArray& array = detail::g_slot_array;
  if (index < array.count) [[likely]] return detail::CallSlot<R>(address, &array.slots[index], args...);
  return detail::CallThroughTable<R>(address, nullptr, args...);
}
template <typename R = void, typename... Args>
inline R CallIndirectFrom(const CallerInfo& caller, uint32_t address, Args... args) {
  return detail::CallSlotFrom<R>(caller, address, detail::SlotFor(address), args...);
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
  return CallIndirect<R>(VirtualSlot(object.address(), slot_offset), object, args...);
}

// A call from host code (an override) into title code: works on a copy of the caller's register
// file (its general, float and special registers; the vector registers are not copied), so the
// caller's registers stay as they were. Scratch records go below the caller's r1; the callee's r1 is
// lowered past them by the margin (256 bytes in the input bridge, 1280 in the PC settings and menus).
class HostCall {
 public:
  HostCall(const PPCContext& caller, uint32_t margin)
      : caller_r1_(static_cast<uint32_t>(caller.r[1])), cursor_(caller_r1_), margin_(margin) {
    std::memcpy(static_cast<void*>(&ctx_), &caller, kScalarRegisterBytes);
  }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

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
    const FunctionSlot* slot = detail::SlotFor(address);
    return detail::InvokeTyped<R>(
        ctx_,
        [address, slot](PPCContext& c, uint8_t* base) {
          if (slot && slot->entry) [[likely]] {
            slot->entry(c, base);
          } else {
            detail::CallUnregistered(address, c, base);
          }
        },
        std::index_sequence_for<Args...>(), args...);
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
  PPCContext ctx_;  // its vector registers are left unset
  uint32_t caller_r1_;
  uint32_t cursor_;
  uint32_t margin_;
};

}  // namespace rex
