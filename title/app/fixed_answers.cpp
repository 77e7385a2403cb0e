// The application base's operations whose whole body is a fixed answer: the versions of its hooks that
// the derived applications replace where they need behaviour.
#include "app/app_base.h"

namespace title::app {

void AppBaseEmptyHookBody(GuestPtr<AppBase>) {}
TITLE_ENTRY(AppBaseEmptyHook);

uint32_t AppBaseReturnTrueBody(GuestPtr<AppBase>) { return 1; }
TITLE_ENTRY(AppBaseReturnTrue);
uint32_t AppBaseReturnFalseBody(GuestPtr<AppBase>) { return 0; }
TITLE_ENTRY(AppBaseReturnFalse);

SharedImageRef AppBaseGetEmptySharedImageBody(GuestPtr<AppBase>) { return SharedImageRef{}; }
TITLE_ENTRY(AppBaseGetEmptySharedImage);

GuestPtr<SoundInstance> AppBaseNoSoundInstanceBody(GuestPtr<AppBase>) { return GuestPtr<SoundInstance>(); }
TITLE_ENTRY(AppBaseNoSoundInstance);

uint32_t AppBaseReturnArgumentBody(GuestPtr<AppBase>, uint32_t value) { return value; }
TITLE_ENTRY(AppBaseReturnArgument);

}  // namespace title::app
