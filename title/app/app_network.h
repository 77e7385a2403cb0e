// The game's network listener, to which the application relays the networking library's callbacks, and
// the limits of the queue of outgoing messages. The application's networking operations and its callback
// part are declared with its vtables in app_base.h.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/layout.h"
#include "rex/virtual.h"

namespace title::app {

namespace data {
inline constexpr int32_t kNetLibMode = 2;
inline constexpr int32_t kNetworkPayloadSize = 259;
}  // namespace data

// The game's network listener: the application relays the networking library's callbacks to it.
struct NetworkListener {
  be<uint32_t> vtable;
};
GUEST_FIELD(NetworkListener, vtable, 0);

// The listener's virtual interface: the networking library's callbacks (NETWORK_CALLBACK_SLOTS, app_base.h),
// the same slots with the same words as the application's callback part (AppBaseNetworkCallbackVt), whose
// relays hand each call on to the listener's operation at the same slot. The game builds the listener.
#define NETWORK_LISTENER_VIRTUALS(X) NETWORK_CALLBACK_VIRTUALS(X, NetworkListener, NETWORK_CALLBACK_NO_BASE_)
REX_VIRTUAL_INTERFACE(NetworkListenerVt, NETWORK_CALLBACK_SLOT_COUNT, NETWORK_LISTENER_VIRTUALS);

}  // namespace title::app
