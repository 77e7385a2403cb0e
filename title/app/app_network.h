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

// The listener's virtual interface: its operations mirror the library's callbacks (AppBaseNetworkCallbackVt),
// each relay handing its call to the listener's operation at the same slot with the same words. What the
// callbacks after the state change stand for is the library's and the listener's concern, so those
// operations are named by their slot. The game builds the listener. The words the library passes through
// unread (everything but the member objects and the flag) are named passThrough0, passThrough1, ...
#define NETWORK_LISTENER_VIRTUALS(X)                                                                                   \
  X(0, StateChanged, void,                                                                                             \
    (GuestPtr<NetworkListener> listener, uint32_t passThrough0, uint32_t passThrough1, uint32_t passThrough2),         \
    REX_NO_BASE)                                                                                                       \
  X(4, Slot4, void, (GuestPtr<NetworkListener> listener, GuestPtr<NetworkObject> member), REX_NO_BASE)                 \
  X(8, Slot8, void, (GuestPtr<NetworkListener> listener, GuestPtr<NetworkObject> member), REX_NO_BASE)                 \
  X(12, Slot12, void, (GuestPtr<NetworkListener> listener, GuestPtr<NetworkObject> member), REX_NO_BASE)               \
  X(16, Slot16, void,                                                                                                  \
    (GuestPtr<NetworkListener> listener, uint32_t passThrough0, uint32_t passThrough1, uint32_t passThrough2,          \
     uint32_t passThrough3, uint32_t passThrough4, uint32_t passThrough5, uint32_t passThrough6),                      \
    REX_NO_BASE)                                                                                                       \
  X(20, Slot20, void, (GuestPtr<NetworkListener> listener, GuestPtr<NetworkObject> member), REX_NO_BASE)               \
  X(24, Slot24, void, (GuestPtr<NetworkListener> listener, GuestPtr<NetworkObject> member, uint32_t flag),             \
    REX_NO_BASE)                                                                                                       \
  X(28, Slot28, void, (GuestPtr<NetworkListener> listener, GuestPtr<NetworkObject> member), REX_NO_BASE)               \
  X(32, Slot32, void,                                                                                                  \
    (GuestPtr<NetworkListener> listener, uint32_t passThrough0, uint32_t passThrough1, uint32_t passThrough2),         \
    REX_NO_BASE)                                                                                                       \
  X(36, Slot36, void, (GuestPtr<NetworkListener> listener, uint32_t passThrough0, uint32_t passThrough1), REX_NO_BASE) \
  X(40, Slot40, void,                                                                                                  \
    (GuestPtr<NetworkListener> listener, uint32_t passThrough0, uint32_t passThrough1, uint32_t passThrough2,          \
     uint32_t passThrough3, uint32_t passThrough4, uint32_t passThrough5, uint32_t passThrough6),                      \
    REX_NO_BASE)                                                                                                       \
  X(44, Slot44, void,                                                                                                  \
    (GuestPtr<NetworkListener> listener, uint32_t passThrough0, uint32_t passThrough1, uint32_t passThrough2,          \
     uint32_t passThrough3, uint32_t passThrough4, uint32_t passThrough5, uint32_t passThrough6),                      \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(NetworkListenerVt, 12, NETWORK_LISTENER_VIRTUALS);

}  // namespace title::app
