// The application base's pass-throughs that hand the display object, or further arguments, to an object's
// own operations.
#include "app/app_display_forwarding.h"

#include "rex/calls.h"

namespace title::app {

void AppBaseForwardDisplayToSlot4Body(GuestPtr<AppBase> app, GuestPtr<DisplayClient> object) {
  rex::CallVirtual(object.address(), kForwardDisplaySlot4, app->display);
}

void AppBaseForwardDisplayToSlot8Body(GuestPtr<AppBase> app, GuestPtr<DisplayClient> object) {
  rex::CallVirtual(object.address(), kForwardDisplaySlot8, app->display);
}

uint32_t AppBaseForwardToObjectBody(GuestPtr<AppBase>, GuestPtr<DisplayClient> object, uint32_t a1, uint32_t a2,
                                    uint32_t a3, uint32_t a4, uint32_t a5) {
  return rex::CallVirtual<uint32_t>(object.address(), kForwardArgumentsSlot, a1, a2, a3, a4, a5);
}

}  // namespace title::app
