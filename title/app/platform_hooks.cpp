#include "app/platform_hooks.h"

namespace title::app {

void PlatformStartupHookBody() {}
TITLE_ENTRY(PlatformStartupHook);

void PlatformShutdownHookBody() {}
TITLE_ENTRY(PlatformShutdownHook);

}  // namespace title::app
