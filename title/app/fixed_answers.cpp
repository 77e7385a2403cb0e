// The application base's operations whose whole body is a fixed answer: the versions of its hooks that
// the derived applications replace where they need behaviour.
#include "app/app_base.h"

namespace title::app {

void AppBaseEmptyHookBody(GuestPtr<AppBase>) {}

uint32_t AppBaseReturnTrueBody(GuestPtr<AppBase>) { return 1; }
uint32_t AppBaseReturnFalseBody(GuestPtr<AppBase>) { return 0; }

SharedImageRef AppBaseGetEmptySharedImageBody(GuestPtr<AppBase>) { return SharedImageRef{}; }

uint32_t AppBaseReturnArgumentBody(GuestPtr<AppBase>, uint32_t value) { return value; }

}  // namespace title::app
