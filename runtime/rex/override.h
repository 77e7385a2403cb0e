// Overrides: host functions that stand in the function table in place of title functions.
//
//   rex::Override<&BoardToggleShovel>([](auto original, GuestPtr<Board> board, int32_t player) -> uint32_t {
//     if (original.return_address() == kShovelButtonReturn) return 0;
//     return original(board, player);
//   });
//
// The override receives the function's typed arguments, and `original`: calling it runs the entry the
// override replaced (the title's function or the override below it) with the arguments given, and it
// keeps the call's return address and register file at hand for call-site recognition. Every call of
// an overridden function, direct calls from title code included, goes through the override.
// Overrides are installed before the title starts.
//
// A typed override is reached two ways. A typed call whose shape matches the function's (a direct
// call, CallIndirect, a guest-vtable call) reaches it natively, without the register file: there
// return_address() is 0, context() is the calling context as it stands, and a typed original calls
// the entry below natively when that has a native entry of the same shape. A call that carries guest
// registers reaches it on the register path: one naming a return address or caller registers
// (`.From(caller, ...)`, CallIndirectFrom), a host-to-title call (HostCall), and a call whose shape
// differs; there the override sees lr, r3-r10 and f1-f13 of the call, and an override below it in a
// chain is reached on the register path too, so it sees the same. An override that recognises its
// call sites by return address is thus reached with one only from call sites that pass one, as the
// call sites the host recognises do. An override in the register form (InstallOverride with a
// function of the register file) has no native entry: every call of its function takes the register
// path.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "rex/abi.h"
#include "rex/calls.h"
#include "rex/function_table.h"

namespace rex {

// The entry an override replaced. Calling it runs the title's function (or the next override down
// the chain) on the context as given. The replaced native entry and shape are kept too, for a typed
// original to call; overridden says the replaced entry is itself an override.
struct Original {
  uint32_t address = 0;
  GuestFunc entry = nullptr;
  NativeEntry native = nullptr;
  uint32_t shape = 0;
  bool overridden = false;

  void operator()(PPCContext& ctx, uint8_t* base) const {
    if (entry) {
      entry(ctx, base);
    } else {
      UnresolvedGuestCall(address, ctx, base);
    }
  }
};

// What a typed override receives as its original: the replaced entry, called with typed arguments,
// and the call as it arrived.
template <typename Signature>
class TypedOriginal;

template <typename R, typename... Args>
class TypedOriginal<R(Args...)> {
 public:
  // The call as it arrived on the register path.
  TypedOriginal(PPCContext& ctx, uint8_t* base, const Original& original)
      : ctx_(&ctx), base_(base), original_(original), return_address_(static_cast<uint32_t>(ctx.lr)) {}
  // A call that arrived natively: no return address, the calling context (looked up when asked for).
  explicit TypedOriginal(const Original& original)
      : ctx_(nullptr), base_(nullptr), original_(original), return_address_(0) {}

  // Runs the replaced entry with these arguments and returns its result. Called on the register path,
  // it sees the return address and caller registers of the call this override received; lr, r1 and
  // r2 are kept across it. A title function's own body, which cannot see registers, is called in its
  // native form, and so is an override below when this call arrived natively.
  R operator()(Args... args) const {
    constexpr uint32_t kShape = abi::Shape<R, Args...>();
    if constexpr (kShape != 0) {
      if (original_.shape == kShape && (!ctx_ || !original_.overridden)) [[likely]] {
        return abi::CallNative<R>(original_.native, args...);
      }
    }
    return CallOnRegisters(ctx_, original_, args...);
  }

  // The return address of the call (its lr), by which an override recognises a call site; 0 for a
  // call that arrived natively.
  uint32_t return_address() const { return return_address_; }
  // The register file of the call: lr, r1, r2, r13-r31 and f14-f31 stay as the call arrived with
  // them; the argument registers too, until the original runs. For a call that arrived natively, the
  // calling context as it stands (its lr and argument registers are not this call's).
  PPCContext& context() const { return ctx_ ? *ctx_ : CallingContext(); }
  uint8_t* base() const { return ctx_ ? base_ : GuestBase(); }
  // The guest address the override stands at.
  uint32_t address() const { return original_.address; }
  // False when the override replaced an empty slot: calling the original then logs an unresolved call.
  bool available() const { return original_.entry != nullptr; }
  // The replaced entry in the register form.
  const Original& raw() const { return original_; }

 private:
  // The register path of a call of the original, on the register file the call arrived with (null:
  // it arrived natively, and the calling context serves). Out of line and apart from the object, so
  // that the native path stays small.
  __attribute__((noinline)) static R CallOnRegisters(PPCContext* arrived, const Original& original, Args... args) {
    PPCContext& ctx = arrived ? *arrived : CallingContext();
    detail::CallRegisters kept(ctx);
    if (!arrived) ctx.lr = 0;
    return detail::InvokeTyped<R>(
        ctx,
        [&original](PPCContext& c, uint8_t* base) {
#ifdef REX_CHECK_CALLEE_SAVED
          detail::CalleeSaved before(c);
#endif
          original(c, base);
#ifdef REX_CHECK_CALLEE_SAVED
          if (!before.Same(c)) detail::ReportCalleeSavedChange(original.address, before, c);
#endif
        },
        std::index_sequence_for<Args...>(), args...);
  }

  PPCContext* ctx_;  // null for a call that arrived natively
  uint8_t* base_;
  const Original& original_;
  uint32_t return_address_;
};

using OverrideFn = std::function<void(PPCContext& ctx, uint8_t* base, const Original& original)>;

namespace detail {
// An installed override in its type-erased form: run(state, ctx, base, original) calls it.
using OverrideRun = void (*)(void* state, PPCContext& ctx, uint8_t* base, const Original& original);
struct OverrideHandler {
  OverrideRun run = nullptr;
  void* state = nullptr;
  void (*destroy)(void* state) = nullptr;
};
// An installed override bound to the entry that stands in the table for it.
struct OverrideBinding {
  OverrideHandler handler;
  Original original;
};
// Entries of its own for one kind of typed override (one override function of one title function),
// used by the first such override installed: the register entry, and the native entry with its shape
// (null and 0 when the function has no native form). Further ones take entries of the shared pool,
// which have no native form.
struct DedicatedEntry {
  GuestFunc entry;
  NativeEntry native;
  uint32_t shape;
  OverrideBinding* binding;
  bool* in_use;
};
bool InstallOverride(uint32_t address, OverrideHandler handler, const char* name,
                     const DedicatedEntry* dedicated = nullptr);
void ResetOverrides();

template <typename Fn, typename R, typename... Args, size_t... I>
void RunTypedOverride(Fn& fn, PPCContext& ctx, uint8_t* base, const Original& original, std::index_sequence<I...>) {
  constexpr bool kHidden = abi::kIsRecord<R>;
  [[maybe_unused]] constexpr auto kSlots = abi::Layout<Args...>(kHidden ? 1 : 0);
  const uint32_t result_address = kHidden ? static_cast<uint32_t>(ctx.r[3]) : 0;
  // Every argument is read before the override runs (as arguments of the call): its own calls reuse
  // the registers.
  TypedOriginal<R(Args...)> typed(ctx, base, original);
  if constexpr (std::is_void_v<R>) {
    fn(typed, abi::ReadArg<Args>(ctx, base, kSlots[I])...);
  } else if constexpr (kHidden) {
    R result = fn(typed, abi::ReadArg<Args>(ctx, base, kSlots[I])...);
    std::memcpy(base + result_address, &result, sizeof(R));
    ctx.r[3] = result_address;
  } else {
    abi::WriteResult<R>(ctx, fn(typed, abi::ReadArg<Args>(ctx, base, kSlots[I])...));
  }
}

template <typename Fn, typename Signature>
struct TypedOverride;
template <typename Fn, typename R, typename... Args>
struct TypedOverride<Fn, R(Args...)> {
  static void Run(void* state, PPCContext& ctx, uint8_t* base, const Original& original) {
    Fn& fn = *static_cast<Fn*>(state);
    if (ActiveContext() == &ctx) [[likely]] {
      RunTypedOverride<Fn, R, Args...>(fn, ctx, base, original, std::index_sequence_for<Args...>());
      return;
    }
    // Reached on another register file (a host-to-title call's): title code the override calls works on it.
    ActiveContextScope active(ctx);
    RunTypedOverride<Fn, R, Args...>(fn, ctx, base, original, std::index_sequence_for<Args...>());
  }
  static void Destroy(void* state) { delete static_cast<Fn*>(state); }
  static constexpr bool kInvocable = std::is_invocable_r_v<R, Fn&, TypedOriginal<R(Args...)>, Args...>;
};

template <auto Function, typename Fn, typename Signature>
struct DedicatedOverride;
template <auto Function, typename Fn, typename R, typename... Args>
struct DedicatedOverride<Function, Fn, R(Args...)> {
  static inline constinit OverrideBinding binding{};
  static inline constinit bool in_use = false;
  static constexpr uint32_t kShape = abi::Shape<R, Args...>();
  static void Entry(PPCContext& ctx, uint8_t* base) {
    TypedOverride<Fn, R(Args...)>::Run(binding.handler.state, ctx, base, binding.original);
  }
  // The override in the function's native form.
  static abi::NativeResult<R> Native(abi::NativeType<Args>... args) {
    Fn& fn = *static_cast<Fn*>(binding.handler.state);
    TypedOriginal<R(Args...)> typed(binding.original);
    if constexpr (std::is_void_v<R>) {
      fn(typed, abi::FromNative<Args>(args)...);
    } else {
      R result = fn(typed, abi::FromNative<Args>(args)...);
      return abi::ToNativeResult<R>(result);
    }
  }
  static NativeEntry NativeForm() {
    if constexpr (kShape == 0) {
      return nullptr;
    } else {
      return reinterpret_cast<NativeEntry>(&Native);
    }
  }
};
}  // namespace detail

// Installs a typed override of a declared title function or import: `fn(original, args...)` runs in
// place of every call of it. A second override of the same function chains on top of the first and
// receives it as its original. Refused (false, logged) once the title has started, when the address
// has no slot, or when every override entry is in use.
template <auto Function, typename Fn>
  requires std::is_pointer_v<decltype(Function)>
bool Override(Fn fn) {
  using Declared = std::remove_cvref_t<decltype(*Function)>;
  using Signature = typename Declared::Signature;
  using Handler = detail::TypedOverride<Fn, Signature>;
  static_assert(Handler::kInvocable,
                "an override takes (auto original, the function's parameters...) and returns its result type");
  using Dedicated = detail::DedicatedOverride<Function, Fn, Signature>;
  static const detail::DedicatedEntry kDedicated{&Dedicated::Entry, Dedicated::NativeForm(), Dedicated::kShape,
                                                 &Dedicated::binding, &Dedicated::in_use};
  detail::OverrideHandler handler{&Handler::Run, new Fn(std::move(fn)), &Handler::Destroy};
  return detail::InstallOverride(Function->address(), handler, Function->name(), &kDedicated);
}

// Installs an override in the register form at a guest address; chains and refusals as above.
bool InstallOverride(uint32_t address, OverrideFn fn, const char* name = nullptr);

// By function identity: anything with address(), such as a declared title function.
template <typename Function>
  requires requires(const Function& f) { f.address(); }
bool InstallOverride(const Function& function, OverrideFn fn, const char* name = nullptr) {
  return InstallOverride(function.address(), std::move(fn), name ? name : function.name());
}

// Saves a guest field, writes a value for the length of a scope and writes the saved value back on
// exit, also when an exception leaves the scope.
template <typename Field>
class ScopedGuestValue {
 public:
  using Value = decltype(std::declval<const Field&>().get());
  ScopedGuestValue(Field& field, Value value) : field_(field), saved_(field.get()) { field_.set(value); }
  ~ScopedGuestValue() { field_.set(saved_); }
  ScopedGuestValue(const ScopedGuestValue&) = delete;
  ScopedGuestValue& operator=(const ScopedGuestValue&) = delete;
  Value saved() const { return saved_; }

 private:
  Field& field_;
  Value saved_;
};

}  // namespace rex
