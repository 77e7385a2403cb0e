// The application base's pass-throughs to objects that work with the display.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/virtual.h"

namespace title::app {

// An object that works with the display: the pass-throughs call its operations (slots below).
struct DisplayClient {
  be<uint32_t> vtable;
};
GUEST_FIELD(DisplayClient, vtable, 0);

// The operations of the object handed to a pass-through that the pass-throughs call. Which objects they
// receive and what those operations do is the callers' concern, so the two display hand-overs are named
// by their slot; the third receives the further arguments unchanged. The application passes those words
// through unread, so they are named passThrough0 to passThrough4 in their order. The table's length is not
// known; the interface ends at the last slot used here.
#define DISPLAY_CLIENT_VIRTUALS(X)                                                                                 \
  X(4, TakeDisplayAtSlot4, void, (GuestPtr<DisplayClient> client, GuestPtr<PlatformDisplay> display), REX_NO_BASE) \
  X(8, TakeDisplayAtSlot8, void, (GuestPtr<DisplayClient> client, GuestPtr<PlatformDisplay> display), REX_NO_BASE) \
  X(12, TakeArguments, uint32_t,                                                                                   \
    (GuestPtr<DisplayClient> client, uint32_t passThrough0, uint32_t passThrough1, uint32_t passThrough2,          \
     uint32_t passThrough3, uint32_t passThrough4),                                                                \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(DisplayClientVt, 4, DISPLAY_CLIENT_VIRTUALS);

// Hand the display object to the object's operation at slot 4 or 8; the object is not checked.
TITLE_FUNCTION_AUTO(void, AppBaseForwardDisplayToSlot4, (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object));
TITLE_FUNCTION_AUTO(void, AppBaseForwardDisplayToSlot8, (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object));
// Hands the object and the further (integer) arguments, unchanged, to the object's own operation;
// returns its result.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseForwardToObject,
                    (GuestPtr<AppBase> app, GuestPtr<DisplayClient> object, uint32_t passThrough0,
                     uint32_t passThrough1, uint32_t passThrough2, uint32_t passThrough3, uint32_t passThrough4));

}  // namespace title::app
