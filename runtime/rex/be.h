// Values stored big-endian, as the guest keeps them in its memory.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rex {

template <typename T>
concept GuestScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <typename T>
constexpr T ByteSwap(T value) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(ByteSwap(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
  } else {
    static_assert(sizeof(T) == 8, "unsupported width");
    return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  }
}

// Reads and writes a big-endian value at any (possibly unaligned) host address.
template <GuestScalar T>
inline T LoadBE(const void* p) {
  T raw;
  std::memcpy(&raw, p, sizeof(T));
  return ByteSwap(raw);
}
template <GuestScalar T>
inline void StoreBE(void* p, T value) {
  T raw = ByteSwap(value);
  std::memcpy(p, &raw, sizeof(T));
}

// A big-endian field of a guest layout. Byte-aligned storage: every gap in a layout is written out,
// so a layout's offsets never depend on the host compiler's padding rules.
template <GuestScalar T>
struct be {
  using value_type = T;
  unsigned char raw[sizeof(T)];

  be() = default;
  be(T value) { set(value); }  // NOLINT: implicit on purpose, as for a plain field

  T get() const { return LoadBE<T>(raw); }
  void set(T value) { StoreBE<T>(raw, value); }
  operator T() const { return get(); }  // NOLINT
  be& operator=(T value) {
    set(value);
    return *this;
  }

  be& operator+=(T v) { return *this = static_cast<T>(get() + v); }
  be& operator-=(T v) { return *this = static_cast<T>(get() - v); }
  be& operator*=(T v) { return *this = static_cast<T>(get() * v); }
  be& operator/=(T v) { return *this = static_cast<T>(get() / v); }
  be& operator|=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() | v); }
  be& operator&=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() & v); }
  be& operator^=(T v) requires std::is_integral_v<T> { return *this = static_cast<T>(get() ^ v); }
  be& operator++() requires std::is_integral_v<T> { return *this = static_cast<T>(get() + 1); }
  be& operator--() requires std::is_integral_v<T> { return *this = static_cast<T>(get() - 1); }
  T operator++(int) requires std::is_integral_v<T> {
    T old = get();
    set(static_cast<T>(old + 1));
    return old;
  }
  T operator--(int) requires std::is_integral_v<T> {
    T old = get();
    set(static_cast<T>(old - 1));
    return old;
  }
};

static_assert(sizeof(be<uint32_t>) == 4 && alignof(be<uint32_t>) == 1);
static_assert(std::is_trivial_v<be<uint32_t>> && std::is_standard_layout_v<be<double>>);

template <typename T>
struct IsBe : std::false_type {};
template <typename T>
struct IsBe<be<T>> : std::true_type {};

}  // namespace rex
