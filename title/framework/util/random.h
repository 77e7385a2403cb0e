// The framework's global random generator and the free functions in front of it. It starts seeded with
// the generator's default seed; the application base re-seeds it at start-up.
#pragma once

#include <cstdint>

#include "framework/renderer/mt19937.h"
#include "rex/title_function.h"

namespace title::framework {

GuestPtr<Mt19937> GlobalRandomGenerator();

// The next value, 0..2,147,483,647.
TITLE_FUNCTION_AUTO(int32_t, GlobalRandom, ());
// The next value modulo range (unsigned remainder); 0 for a range of 0.
TITLE_FUNCTION(0x82494380, int32_t, GlobalRandomInt, (int32_t range));
// One draw as a fraction of 1, times max.
TITLE_FUNCTION(0x82494390, float, GlobalRandomFloat, (float max));
// A seed of 0 is taken as the default seed.
TITLE_FUNCTION_AUTO(void, SeedGlobalRandom, (uint32_t seed));
// Start-up initialiser: the generator at its default seed.
TITLE_FUNCTION_AUTO(void, InitGlobalRandom, ());

}  // namespace title::framework
