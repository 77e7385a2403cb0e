// The title's C runtime: its pseudo-random generator. Each thread has its own state, 1 when the thread
// starts: every draw makes state = state * 214013 + 2531011 and returns (state >> 16) & 0x7FFF.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace rex::crt {

inline constexpr int32_t kRandMax = 0x7FFF;

// The next value, 0..kRandMax, of the calling thread's generator.
TITLE_FUNCTION(0x825F9840, int32_t, Rand, ());
// Sets the calling thread's state.
TITLE_FUNCTION_AUTO(void, SeedRand, (uint32_t seed));

}  // namespace rex::crt
