// The application base's pass-throughs to objects that work with the display, and the whole-image copy.
#pragma once

#include <cstdint>

#include "app/app_base.h"

namespace title::framework {
struct TextureImage;
}

namespace title::app {

// An object that works with the display: the pass-throughs call its operations (slots below).
struct DisplayClient {
  be<uint32_t> vtable;
};
GUEST_FIELD(DisplayClient, vtable, 0);

// Slots of the display client interface that the pass-throughs call on the object handed to them.
inline constexpr uint32_t kDisplayClientOnDisplayA = 4;
inline constexpr uint32_t kDisplayClientOnDisplayB = 8;
inline constexpr uint32_t kDisplayClientOnForward = 12;

// Hand the display object to the object's own operation; the object is not checked.
TITLE_FUNCTION_AUTO(void, AppBaseForwardWithDisplayA, (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object));
TITLE_FUNCTION_AUTO(void, AppBaseForwardWithDisplayB, (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object));
// Hands the object and the further (integer) arguments, unchanged, to the object's own operation;
// returns its result.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseForwardToObject,
                    (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object, uint32_t a1, uint32_t a2, uint32_t a3,
                     uint32_t a4, uint32_t a5));
// A new image holding the whole of the given one.
TITLE_FUNCTION_AUTO(GuestPtr<framework::TextureImage>, AppBaseCopyImage, (GuestPtr<AppBase> app, GuestPtr<Image> image));

}  // namespace title::app
