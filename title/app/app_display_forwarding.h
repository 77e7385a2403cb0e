// The application base's pass-throughs to objects that work with the display.
#pragma once

#include <cstdint>

#include "app/app_base.h"

namespace title::app {

// An object that works with the display: the pass-throughs call its operations (slots below).
struct DisplayClient {
  be<uint32_t> vtable;
};
GUEST_FIELD(DisplayClient, vtable, 0);

// Slots of the object handed to a pass-through that the pass-throughs call. Which objects they receive and
// what those operations do is the callers' concern, so the two display hand-overs are named by the slot.
inline constexpr uint32_t kForwardDisplaySlot4 = 4;
inline constexpr uint32_t kForwardDisplaySlot8 = 8;
inline constexpr uint32_t kForwardArgumentsSlot = 12;

// Hand the display object to the object's operation at slot 4 or 8; the object is not checked.
TITLE_FUNCTION_AUTO(void, AppBaseForwardDisplayToSlot4, (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object));
TITLE_FUNCTION_AUTO(void, AppBaseForwardDisplayToSlot8, (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object));
// Hands the object and the further (integer) arguments, unchanged, to the object's own operation;
// returns its result.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseForwardToObject,
                    (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object, uint32_t a1, uint32_t a2, uint32_t a3,
                     uint32_t a4, uint32_t a5));

}  // namespace title::app
