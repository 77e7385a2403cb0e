// The networking start-up with the relay of the networking library's callbacks to the game's listener,
// and the queue of outgoing messages that the loop step hands to the session.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/platform/networking.h"
#include "rex/title_function.h"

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

// The network listener's state-change operation.
inline constexpr uint32_t kNetworkListenerStateSlot = 0;

// ---- Networking
TITLE_FUNCTION_AUTO(void, AppBaseSetNetworkListener, (GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener));
TITLE_FUNCTION_AUTO(void, AppBaseStartNetworkSession, (GuestPtr<AppBase> app));
// Refuses (queues nothing) a null sender and a length outside 0..259.
TITLE_FUNCTION_AUTO(void, AppBaseQueueNetworkMessage,
                    (GuestPtr<AppBase> app, GuestPtr<rex::platform::NetworkObject> sender,
                     GuestPtr<rex::platform::NetworkObject> recipient, uint32_t data, int32_t length));
TITLE_FUNCTION_AUTO(void, AppBaseClearNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCancelNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseAbortNetworkMessages, (GuestPtr<AppBase> app));
// The state change, the callback interface's first operation, goes to the listener's first operation.
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkState, (uint32_t callback, uint32_t a, uint32_t b, uint32_t c));
// Relays of the callback interface (`callback` is the application + 12): each hands its arguments to the
// listener's operation at the same slot. What the networking library's eleven callbacks after the state
// change stand for is the library's and the listener's concern, so the relays are named by their slot.
// Those at slots 16, 40 and 44 hand on their seven argument words unchanged.
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot4, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot8, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot12, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot16,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot20, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot24, (uint32_t callback, uint32_t member, uint32_t flag));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot28, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot32, (uint32_t callback, uint32_t a, uint32_t b, uint32_t c));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot36, (uint32_t callback, uint32_t a, uint32_t b));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot40,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot44,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));

}  // namespace title::app
