// The framework's global random generator.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace title::framework {

TITLE_IMPORT(0x837FE038, void, SeedGlobalRandom, (uint32_t seed));

}  // namespace title::framework
