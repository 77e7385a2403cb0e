// The calling convention between typed title functions and the register file.
//
// Argument positions count from 0, the object first. Integers, enums and guest pointers at positions
// 0-7 travel in r3-r10 (sign- or zero-extended to 64 bits by their type); a float or double travels in
// the next of f1-f13 and also uses up its integer position. Position n has its home at r1 + 0x10 + 8n
// (a doubleword); arguments past the eighth integer position are passed there: 64-bit values and
// doubles fill the doubleword, narrower values its low word at r1 + 0x14 + 8n. Results come back in r3
// (integers, pointers) or f1 (floats). A record result travels through a hidden address passed first,
// at position 0, and the callee returns that address in r3.
//
// Beside that register form, a function with at most eight positions and no record result has a
// native form: every argument travels as a C++ argument, integers, enums, bool and guest pointers as
// the 64-bit value the register would hold (so both sides apply exactly the conversions of the
// register path), floats as float and doubles as double. An integer result of up to 32 bits comes
// back as the low 32 bits of that register value, which is all a caller of such a result reads, so a
// body's result passes through the native entry unchanged; a 64-bit integer result as all 64. Its
// register shape, a number built from the argument kinds, their count and the result kind, names
// that native type: a caller whose shape equals a slot's calls the slot's native entry directly.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rex/be.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"
#include "rex/title_entry.h"

namespace rex::abi {

template <typename T>
inline constexpr bool kIsFloat = std::is_floating_point_v<T>;
template <typename T>
inline constexpr bool kIsInteger = std::is_integral_v<T> || std::is_enum_v<T>;
template <typename T>
inline constexpr bool kIsPointer = IsGuestPtr<T>::value;
// A record: a guest layout returned by value.
template <typename T>
inline constexpr bool kIsRecord =
    std::is_class_v<T> && !kIsPointer<T> && !IsBe<T>::value && std::is_trivially_copyable_v<T>;

template <typename T>
inline constexpr bool kIsArgument = kIsFloat<T> || kIsInteger<T> || kIsPointer<T>;
template <typename T>
inline constexpr bool kIsResult = std::is_void_v<T> || kIsArgument<T> || kIsRecord<T>;

inline constexpr int kIntegerRegisters = 8;  // r3-r10
inline constexpr int kFloatRegisters = 13;   // f1-f13
inline constexpr uint32_t kHomeOffset = 0x10;

struct ArgSlot {
  int position;  // integer position, counting a hidden result address
  int fpr;       // f register for floats (1-13), 0 for a float passed in memory, -1 for integers
};

template <typename... Args>
constexpr std::array<ArgSlot, sizeof...(Args)> Layout(int first_position) {
  std::array<ArgSlot, sizeof...(Args)> slots{};
  constexpr bool is_float[] = {kIsFloat<Args>..., false};
  int next_fpr = 1;
  for (size_t i = 0; i < sizeof...(Args); ++i) {
    slots[i].position = first_position + static_cast<int>(i);
    slots[i].fpr = is_float[i] ? (next_fpr <= kFloatRegisters ? next_fpr++ : 0) : -1;
  }
  return slots;
}

inline uint32_t HomeAddress(const PPCContext& ctx, int position) {
  return static_cast<uint32_t>(ctx.r[1]) + kHomeOffset + 8u * static_cast<uint32_t>(position);
}

template <typename T>
inline uint64_t ToRegister(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? 1 : 0;
  } else if constexpr (kIsPointer<T>) {
    return value.address();
  } else if constexpr (std::is_enum_v<T>) {
    return ToRegister(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  } else {
    return static_cast<uint64_t>(value);
  }
}

template <typename T>
inline T FromRegister(uint64_t raw) {
  if constexpr (std::is_same_v<T, bool>) {
    return (raw & 0xFF) != 0;
  } else if constexpr (kIsPointer<T>) {
    return T(static_cast<uint32_t>(raw));
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(FromRegister<std::underlying_type_t<T>>(raw));
  } else {
    return static_cast<T>(raw);
  }
}

template <typename T>
inline T ReadArg(const PPCContext& ctx, uint8_t* base, ArgSlot slot) {
  static_assert(kIsArgument<T>, "title function arguments are integers, enums, floats or GuestPtr");
  if constexpr (kIsFloat<T>) {
    if (slot.fpr > 0) return static_cast<T>(ctx.f[slot.fpr]);
    uint32_t home = HomeAddress(ctx, slot.position);
    if constexpr (sizeof(T) == 8) {
      return LoadBE<double>(base + home);
    } else {
      return LoadBE<float>(base + home + 4);
    }
  } else {
    if (slot.position < kIntegerRegisters) return FromRegister<T>(ctx.r[3 + slot.position]);
    uint32_t home = HomeAddress(ctx, slot.position);
    if constexpr (sizeof(T) == 8) {
      return FromRegister<T>(LoadBE<uint64_t>(base + home));
    } else {
      return FromRegister<T>(LoadBE<uint32_t>(base + home + 4));
    }
  }
}

template <typename T>
inline void WriteArg(PPCContext& ctx, uint8_t* base, ArgSlot slot, T value) {
  static_assert(kIsArgument<T>, "title function arguments are integers, enums, floats or GuestPtr");
  if constexpr (kIsFloat<T>) {
    if (slot.fpr > 0) {
      ctx.f[slot.fpr] = static_cast<double>(value);
      return;
    }
    uint32_t home = HomeAddress(ctx, slot.position);
    if constexpr (sizeof(T) == 8) {
      StoreBE<double>(base + home, value);
    } else {
      StoreBE<float>(base + home + 4, value);
    }
  } else {
    uint64_t raw = ToRegister(value);
    if (slot.position < kIntegerRegisters) {
      ctx.r[3 + slot.position] = raw;
      return;
    }
    uint32_t home = HomeAddress(ctx, slot.position);
    if constexpr (sizeof(T) == 8) {
      StoreBE<uint64_t>(base + home, raw);
    } else {
      StoreBE<uint32_t>(base + home + 4, static_cast<uint32_t>(raw));
    }
  }
}

template <typename R>
inline void WriteResult(PPCContext& ctx, R value) {
  if constexpr (kIsFloat<R>) {
    ctx.f[1] = static_cast<double>(value);
  } else {
    ctx.r[3] = ToRegister(value);
  }
}

template <typename R>
inline R ReadResult(const PPCContext& ctx) {
  if constexpr (kIsFloat<R>) {
    return static_cast<R>(ctx.f[1]);
  } else {
    return FromRegister<R>(ctx.r[3]);
  }
}

template <typename Fn>
struct FunctionTraits;
template <typename R, typename... Args>
struct FunctionTraits<R (*)(Args...)> {
  using Result = R;
  using ArgsTuple = std::tuple<Args...>;
  static constexpr size_t kArity = sizeof...(Args);
};

namespace detail {
template <auto Fn, typename R, typename... Args, size_t... I>
inline void EnterTyped(PPCContext& ctx, uint8_t* base, std::index_sequence<I...>) {
  constexpr bool kHidden = kIsRecord<R>;
  [[maybe_unused]] constexpr auto kSlots = Layout<Args...>(kHidden ? 1 : 0);
  const uint32_t result_address = kHidden ? static_cast<uint32_t>(ctx.r[3]) : 0;
  // Every argument is read before the body runs (as arguments of the call): the body's own calls
  // reuse the registers.
  rex::detail::ActiveContextSwitch active(ctx);
  if constexpr (std::is_void_v<R>) {
    Fn(ReadArg<Args>(ctx, base, kSlots[I])...);
  } else if constexpr (kHidden) {
    R result = Fn(ReadArg<Args>(ctx, base, kSlots[I])...);
    std::memcpy(base + result_address, &result, sizeof(R));
    ctx.r[3] = result_address;
  } else {
    WriteResult<R>(ctx, Fn(ReadArg<Args>(ctx, base, kSlots[I])...));
  }
}

template <auto Fn, typename R, typename... Args>
inline void Enter(PPCContext& ctx, uint8_t* base, R (*)(Args...)) {
  static_assert(kIsResult<R>, "title function results are void, integers, enums, floats, GuestPtr or records");
  EnterTyped<Fn, R, Args...>(ctx, base, std::index_sequence_for<Args...>());
}
}  // namespace detail

// The table form of a typed title function.
template <auto Fn>
void Entry(PPCContext& ctx, uint8_t* base) {
  detail::Enter<Fn>(ctx, base, Fn);
}

// Register shapes. Kinds: 1 integer (also enum, bool, guest pointer), 2 float, 3 double; 0 for none.
// A result has a kind more: 4, an integer wider than 32 bits.
inline constexpr int kNativePositions = 8;

template <typename T>
constexpr uint32_t KindOf() {
  if constexpr (kIsFloat<T>) {
    return sizeof(T) == sizeof(float) ? 2u : 3u;
  } else {
    return 1u;
  }
}
template <typename T>
inline constexpr uint32_t kKind = KindOf<T>();
template <typename R>
constexpr uint32_t ResultKindOf() {
  if constexpr (std::is_void_v<R>) {
    return 0u;
  } else if constexpr (kKind<R> == 1 && sizeof(R) > sizeof(uint32_t)) {
    return 4u;
  } else {
    return kKind<R>;
  }
}

// The shape of a call with result R and arguments Args, 0 when it has no native form.
template <typename R, typename... Args>
constexpr uint32_t Shape() {
  if constexpr (!(kIsArgument<Args> && ...) || !(std::is_void_v<R> || kIsArgument<R>) ||
                sizeof...(Args) > kNativePositions) {
    return 0;
  } else {
    uint32_t kinds = 0;
    uint32_t position = 0;
    ((kinds |= kKind<Args> << (2 * position++)), ...);
    return 0x80000000u | ResultKindOf<R>() << 20 | static_cast<uint32_t>(sizeof...(Args)) << 16 | kinds;
  }
}

// The C++ type a value of T travels as in the native form.
template <typename T>
using NativeType = std::conditional_t<kKind<T> == 1, uint64_t, std::conditional_t<kKind<T> == 2, float, double>>;
template <typename R>
using NativeResult = typename std::conditional_t<
    std::is_void_v<R>, std::type_identity<void>,
    std::conditional_t<ResultKindOf<R>() == 1, std::type_identity<uint32_t>, std::type_identity<NativeType<R>>>>::type;

template <typename T>
inline NativeType<T> ToNative(T value) {
  if constexpr (kKind<T> == 1) {
    return ToRegister(value);
  } else {
    return static_cast<NativeType<T>>(value);
  }
}
template <typename T>
inline T FromNative(NativeType<T> value) {
  if constexpr (kKind<T> == 1) {
    return FromRegister<T>(value);
  } else {
    return static_cast<T>(value);
  }
}
// The same for a result (NativeResult).
template <typename R>
inline NativeResult<R> ToNativeResult(R value) {
  if constexpr (ResultKindOf<R>() == 1 && std::is_integral_v<R> && !std::is_same_v<R, bool>) {
    // The low 32 bits of the register value in one conversion, so that a body's result of 32 bits
    // passes through as it is (and a native entry can end in a jump to the body).
    return static_cast<uint32_t>(value);
  } else {
    return static_cast<NativeResult<R>>(ToNative<R>(value));
  }
}
template <typename R>
inline R FromNativeResult(NativeResult<R> value) {
  return FromNative<R>(value);
}

namespace detail {
template <auto Fn, typename Signature = decltype(Fn)>
struct Native;
template <auto Fn, typename R, typename... Args>
struct Native<Fn, R (*)(Args...)> {
  static constexpr uint32_t kShape = Shape<R, Args...>();
  static NativeResult<R> Call(NativeType<Args>... args) {
    if constexpr (std::is_void_v<R>) {
      Fn(FromNative<Args>(args)...);
    } else {
      return ToNativeResult<R>(Fn(FromNative<Args>(args)...));
    }
  }
};
}  // namespace detail

// Calls a native entry whose shape is Shape<R, Args...>().
template <typename R, typename... Args>
inline R CallNative(NativeEntry native, Args... args) {
  using Function = NativeResult<R> (*)(NativeType<Args>...);
  auto function = reinterpret_cast<Function>(native);
  if constexpr (std::is_void_v<R>) {
    function(ToNative<Args>(args)...);
  } else {
    return FromNativeResult<R>(function(ToNative<Args>(args)...));
  }
}

// A typed title function's entries: the register form and, when it has one, the native form.
template <auto Fn>
TitleEntry MakeTitleEntry() {
  constexpr uint32_t kShape = detail::Native<Fn>::kShape;
  NativeEntry body = reinterpret_cast<NativeEntry>(Fn);
  if constexpr (kShape == 0) {
    return TitleEntry{&Entry<Fn>, nullptr, 0, body};
  } else {
    return TitleEntry{&Entry<Fn>, reinterpret_cast<NativeEntry>(&detail::Native<Fn>::Call), kShape, body};
  }
}

}  // namespace rex::abi
