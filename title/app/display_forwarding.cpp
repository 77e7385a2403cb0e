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

uint32_t AppBaseForwardToObjectBody(GuestPtr<AppBase>, GuestPtr<DisplayClient> object, uint32_t passThrough0,
                                    uint32_t passThrough1, uint32_t passThrough2, uint32_t passThrough3,
                                    uint32_t passThrough4) {
  return DisplayClientVt::TakeArguments(object, passThrough0, passThrough1, passThrough2, passThrough3,
                                        passThrough4);
}
TITLE_ENTRY(AppBaseForwardToObject);

}  // namespace title::app
