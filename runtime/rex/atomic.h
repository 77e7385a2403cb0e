// Atomic read-modify-write on big-endian guest words shared between threads.
#pragma once

#include <cstdint>

#include "rex/be.h"

namespace rex {

namespace detail {
inline uint32_t* AlignedWord(be<uint32_t>& word) {
  auto* p = reinterpret_cast<uint32_t*>(word.raw);
  // Guest words that threads share are naturally aligned; an unaligned one cannot be atomic.
  if (reinterpret_cast<uintptr_t>(p) & 3) __builtin_trap();
  return p;
}
}  // namespace detail

// Applies op to the word's value atomically; returns the previous value.
template <typename Op>
inline uint32_t AtomicUpdateBE(be<uint32_t>& word, Op op) {
  uint32_t* p = detail::AlignedWord(word);
  uint32_t expected = __atomic_load_n(p, __ATOMIC_RELAXED);
  for (;;) {
    uint32_t old_value = __builtin_bswap32(expected);
    uint32_t desired = __builtin_bswap32(static_cast<uint32_t>(op(old_value)));
    if (__atomic_compare_exchange_n(p, &expected, desired, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
      return old_value;
    }
  }
}

inline uint32_t AtomicLoadBE(be<uint32_t>& word) {
  return __builtin_bswap32(__atomic_load_n(detail::AlignedWord(word), __ATOMIC_SEQ_CST));
}
inline void AtomicStoreBE(be<uint32_t>& word, uint32_t value) {
  __atomic_store_n(detail::AlignedWord(word), __builtin_bswap32(value), __ATOMIC_SEQ_CST);
}
// Returns the new value, as the reference-count idiom wants.
inline uint32_t AtomicAddBE(be<uint32_t>& word, int32_t delta) {
  return AtomicUpdateBE(word, [delta](uint32_t v) { return v + static_cast<uint32_t>(delta); }) +
         static_cast<uint32_t>(delta);
}
inline uint32_t AtomicIncrementBE(be<uint32_t>& word) { return AtomicAddBE(word, 1); }
inline uint32_t AtomicDecrementBE(be<uint32_t>& word) { return AtomicAddBE(word, -1); }
// These return the previous value.
inline uint32_t AtomicOrBE(be<uint32_t>& word, uint32_t bits) {
  return AtomicUpdateBE(word, [bits](uint32_t v) { return v | bits; });
}
inline uint32_t AtomicAndBE(be<uint32_t>& word, uint32_t bits) {
  return AtomicUpdateBE(word, [bits](uint32_t v) { return v & bits; });
}
inline uint32_t AtomicExchangeBE(be<uint32_t>& word, uint32_t value) {
  return __builtin_bswap32(
      __atomic_exchange_n(detail::AlignedWord(word), __builtin_bswap32(value), __ATOMIC_SEQ_CST));
}
// Stores desired when the word holds expected; returns the value found.
inline uint32_t AtomicCompareExchangeBE(be<uint32_t>& word, uint32_t expected, uint32_t desired) {
  uint32_t raw_expected = __builtin_bswap32(expected);
  __atomic_compare_exchange_n(detail::AlignedWord(word), &raw_expected, __builtin_bswap32(desired), false,
                              __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return __builtin_bswap32(raw_expected);
}

}  // namespace rex
