// The application base's pass-throughs that hand the display object, or further arguments, to an object's
// own operations.
#include "app/app_display_forwarding.h"

namespace title::app {

void AppBaseForwardDisplayToSlot4Body(GuestPtr<AppBase> app, GuestPtr<DisplayClient> object) {
  DisplayClientVt::TakeDisplayAtSlot4(object, app->display);
}
TITLE_ENTRY(AppBaseForwardDisplayToSlot4);

void AppBaseForwardDisplayToSlot8Body(GuestPtr<AppBase> app, GuestPtr<DisplayClient> object) {
  DisplayClientVt::TakeDisplayAtSlot8(object, app->display);
}
TITLE_ENTRY(AppBaseForwardDisplayToSlot8);

uint32_t AppBaseForwardToObjectBody(GuestPtr<AppBase>, GuestPtr<DisplayClient> object, uint32_t a1, uint32_t a2,
                                    uint32_t a3, uint32_t a4, uint32_t a5) {
  return DisplayClientVt::TakeArguments(object, a1, a2, a3, a4, a5);
}
TITLE_ENTRY(AppBaseForwardToObject);

}  // namespace title::app
