// The platform layer's hooks into the application base's life cycle.
#pragma once

#include "rex/title_function.h"

namespace title::app {

// Run by the application base's constructor once the console's locale and language are known; the
// platform layer has nothing to do there.
TITLE_FUNCTION_AUTO(void, PlatformStartupHook, ());
// Run last by the application base's shutdown; the platform layer has nothing to do there.
TITLE_FUNCTION_AUTO(void, PlatformShutdownHook, ());

}  // namespace title::app
