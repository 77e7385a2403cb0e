#include "app/platform_hooks.h"

namespace title::app {

void PlatformShutdownHookBody() {}
TITLE_ENTRY(PlatformShutdownHook);

}  // namespace title::app
