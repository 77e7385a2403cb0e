#include "app/app_forwarding.h"

#include "app/app_images.h"
#include "framework/images/image.h"
#include "framework/images/texture_image.h"
#include "rex/calls.h"

namespace title::app {

void AppBaseForwardWithDisplayABody(GuestPtr<AppBase> app, GuestPtr<DisplayClient> object) {
  rex::CallVirtual(object.address(), kDisplayClientOnDisplayA, app->display);
}

void AppBaseForwardWithDisplayBBody(GuestPtr<AppBase> app, GuestPtr<DisplayClient> object) {
  rex::CallVirtual(object.address(), kDisplayClientOnDisplayB, app->display);
}

uint32_t AppBaseForwardToObjectBody(GuestPtr<AppBase>, GuestPtr<DisplayClient> object, uint32_t a1, uint32_t a2,
                                    uint32_t a3, uint32_t a4, uint32_t a5) {
  return rex::CallVirtual<uint32_t>(object.address(), kDisplayClientOnForward, a1, a2, a3, a4, a5);
}

GuestPtr<framework::TextureImage> AppBaseCopyImageBody(GuestPtr<AppBase> app, GuestPtr<Image> image) {
  rex::GuestFrame frame(*rex::ActiveContext());
  GuestPtr<Rect> whole = frame.Allocate<Rect>();
  whole->x = 0;
  whole->y = 0;
  whole->width = image->width;
  whole->height = image->height;
  return AppBaseExtractImageRegion(app, image, whole);
}

}  // namespace title::app
