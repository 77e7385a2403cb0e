// The framework's Mersenne Twister generator: 624 state words and an index; every value it hands out
// has its top bit cleared (0..2,147,483,647).
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct Mt19937 {
  be<uint32_t> state[624];
  be<int32_t> index;  // the next word to temper; 624 regenerates the whole state first
};
GUEST_FIELD(Mt19937, state, 0);
GUEST_FIELD(Mt19937, index, 2496);
GUEST_SIZE(Mt19937, 2500);

inline constexpr uint32_t kMt19937DefaultSeed = 4357;

// Re-seeds; a seed of 0 is taken as the default seed.
TITLE_FUNCTION_AUTO(void, Mt19937Seed, (GuestPtr<Mt19937> generator, uint32_t seed));
TITLE_FUNCTION_AUTO(int32_t, Mt19937Next, (GuestPtr<Mt19937> generator));
// Next modulo range as an unsigned remainder; a range of 0 gives 0.
TITLE_FUNCTION_AUTO(int32_t, Mt19937NextInRange, (GuestPtr<Mt19937> generator, uint32_t range));
// Next divided by 2^31: a fraction in [0, 1).
TITLE_FUNCTION_AUTO(float, Mt19937NextFloat, (GuestPtr<Mt19937> generator));

}  // namespace title::framework
