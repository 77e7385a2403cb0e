#include "app/app_forwarding.h"

#include "app/app_images.h"
#include "app/app_imports.h"
#include "rex/calls.h"

namespace title::app {

void AppBaseForwardWithDisplayABody(GuestPtr<AppBase> app, uint32_t object) {
  rex::CallVirtual(object, kDisplayClientOnDisplayA, app->display.address());
}
TITLE_ENTRY(AppBaseForwardWithDisplayA);

void AppBaseForwardWithDisplayBBody(GuestPtr<AppBase> app, uint32_t object) {
  rex::CallVirtual(object, kDisplayClientOnDisplayB, app->display.address());
}
TITLE_ENTRY(AppBaseForwardWithDisplayB);

uint32_t AppBaseForwardToObjectBody(GuestPtr<AppBase>, uint32_t object, uint32_t a1, uint32_t a2, uint32_t a3,
                                    uint32_t a4, uint32_t a5) {
  return rex::CallVirtual<uint32_t>(object, kDisplayClientOnForward, a1, a2, a3, a4, a5);
}
TITLE_ENTRY(AppBaseForwardToObject);

uint32_t AppBaseCopyImageBody(GuestPtr<AppBase> app, uint32_t image) {
  rex::GuestFrame frame(rex::CallingContext());
  GuestPtr<Rect> whole = frame.Allocate<Rect>();
  whole->x = 0;
  whole->y = 0;
  whole->width = rex::Load<int32_t>(image + kImageWidth);
  whole->height = rex::Load<int32_t>(image + kImageHeight);
  return AppBaseExtractImageRegion(app, image, whole);
}
TITLE_ENTRY(AppBaseCopyImage);

}  // namespace title::app
