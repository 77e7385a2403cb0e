// The application base's pass-throughs that hand the display object, or further arguments, to an object's
// own operations.
#include "app/app_display_forwarding.h"

#include "app/app_images.h"
#include "app/app_imports.h"
#include "rex/calls.h"

namespace title::app {

void AppBaseForwardDisplayToSlot4Body(GuestPtr<AppBase> app, uint32_t object) {
  rex::CallVirtual(object, kForwardDisplaySlot4, app->display.address());
}

void AppBaseForwardDisplayToSlot8Body(GuestPtr<AppBase> app, uint32_t object) {
  rex::CallVirtual(object, kForwardDisplaySlot8, app->display.address());
}

uint32_t AppBaseForwardToObjectBody(GuestPtr<AppBase>, uint32_t object, uint32_t a1, uint32_t a2, uint32_t a3,
                                    uint32_t a4, uint32_t a5) {
  return rex::CallVirtual<uint32_t>(object, kForwardArgumentsSlot, a1, a2, a3, a4, a5);
}

}  // namespace title::app
