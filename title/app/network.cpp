// The networking start-up, the relay of the networking library's callbacks to the game's listener,
// and the queue of outgoing messages that the loop step hands to the session.
#include <cstring>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_network.h"
#include "app/platform_audio_device.h"
#include "rex/containers/list.h"
#include "rex/log.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"

namespace title::app {

using detail::PointerTo;
using rex::platform::NetworkObject;

namespace {

rex::Logger NetworkLog() {
  static const rex::Logger logger = rex::LogCategory("app");
  return logger;
}

// Calls the registered listener's operation `slot` (a NetworkListenerVt entry) with the words of a
// callback, when a listener is registered.
template <typename Slot, typename... Words>
void Relay(GuestPtr<NetworkCallback> callback, const Slot& slot, Words... words) {
  const GuestPtr<NetworkListener> listener = detail::AppOfPart(callback)->networkListener;
  if (!listener) return;
  slot(listener, words...);
}

// The 64-bit id a networking object reports through its first operation.
uint64_t ObjectId(GuestPtr<NetworkObject> object) { return rex::platform::NetworkObjectVt::GetId(object); }

}  // namespace

void AppBaseSetNetworkListenerBody(GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener) {
  app->networkListener = listener;
}
TITLE_ENTRY(AppBaseSetNetworkListener);

void AppBaseStartNetworkSessionBody(GuestPtr<AppBase> app) {
  // A null application gives the library a null callback.
  const GuestPtr<NetworkCallback> callback = app ? PointerTo(app->networkCallback) : nullptr;
  rex::platform::NetLibEntryInit(data::kNetLibMode, callback, 0, PlatformAudioEngine(), PointerTo(app->networkSession));
  app->notificationListener = rex::platform::XNotifyCreateListener(data::kNotificationAreas);
  if (app->notificationListener == 0) {
    NetworkLog().error("the system notification listener could not be created");
    throw AppFatalError();
  }
}
TITLE_ENTRY(AppBaseStartNetworkSession);

void AppBaseQueueNetworkMessageBody(GuestPtr<AppBase> app, GuestPtr<NetworkObject> sender,
                                    GuestPtr<NetworkObject> recipient, GuestPtr<uint8_t> data, int32_t length) {
  if (!sender) return;
  if (length < 0 || length > data::kNetworkPayloadSize) {
    NetworkLog().warn("network message of {} bytes refused (at most {})", length, data::kNetworkPayloadSize);
    return;
  }
  NetworkMessage message{};
  message.senderId = ObjectId(sender);
  if (recipient) {
    message.recipientId = ObjectId(recipient);
    message.loopBack = 0;
  } else {
    message.loopBack = 1;
  }
  message.length = length;
  if (length > 0) std::memcpy(message.data, data.get(), static_cast<size_t>(length));
  app->outgoingMessages.PushBack(message);
}
TITLE_ENTRY(AppBaseQueueNetworkMessage);

void AppBaseClearNetworkMessagesBody(GuestPtr<AppBase> app) {
  app->outgoingMessages.Clear();
}
TITLE_ENTRY(AppBaseClearNetworkMessages);

uint32_t AppBaseCancelNetworkMessagesBody(GuestPtr<AppBase> app) {
  AppBaseClearNetworkMessagesBody(app);
  return 1;
}
TITLE_ENTRY(AppBaseCancelNetworkMessages);

uint32_t AppBaseAbortNetworkMessagesBody(GuestPtr<AppBase> app) {
  AppBaseClearNetworkMessagesBody(app);
  return 1;
}
TITLE_ENTRY(AppBaseAbortNetworkMessages);

void AppBaseRelayNetworkStateBody(GuestPtr<NetworkCallback> callback, uint32_t passThrough0, uint32_t passThrough1,
                                  uint32_t passThrough2) {
  Relay(callback, NetworkListenerVt::StateChanged, passThrough0, passThrough1, passThrough2);
}
TITLE_ENTRY(AppBaseRelayNetworkState);

void AppBaseRelayNetworkSlot4Body(GuestPtr<NetworkCallback> callback, GuestPtr<NetworkObject> member) {
  Relay(callback, NetworkListenerVt::Slot4, member);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot4);
void AppBaseRelayNetworkSlot8Body(GuestPtr<NetworkCallback> callback, GuestPtr<NetworkObject> member) {
  Relay(callback, NetworkListenerVt::Slot8, member);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot8);
void AppBaseRelayNetworkSlot12Body(GuestPtr<NetworkCallback> callback, GuestPtr<NetworkObject> member) {
  Relay(callback, NetworkListenerVt::Slot12, member);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot12);
void AppBaseRelayNetworkSlot16Body(GuestPtr<NetworkCallback> callback, uint32_t passThrough0, uint32_t passThrough1,
                                   uint32_t passThrough2, uint32_t passThrough3, uint32_t passThrough4,
                                   uint32_t passThrough5, uint32_t passThrough6) {
  Relay(callback, NetworkListenerVt::Slot16, passThrough0, passThrough1, passThrough2, passThrough3, passThrough4,
        passThrough5, passThrough6);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot16);
void AppBaseRelayNetworkSlot20Body(GuestPtr<NetworkCallback> callback, GuestPtr<NetworkObject> member) {
  Relay(callback, NetworkListenerVt::Slot20, member);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot20);
void AppBaseRelayNetworkSlot24Body(GuestPtr<NetworkCallback> callback, GuestPtr<NetworkObject> member, uint32_t flag) {
  Relay(callback, NetworkListenerVt::Slot24, member, flag);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot24);
void AppBaseRelayNetworkSlot28Body(GuestPtr<NetworkCallback> callback, GuestPtr<NetworkObject> member) {
  Relay(callback, NetworkListenerVt::Slot28, member);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot28);
void AppBaseRelayNetworkSlot32Body(GuestPtr<NetworkCallback> callback, uint32_t passThrough0, uint32_t passThrough1,
                                   uint32_t passThrough2) {
  Relay(callback, NetworkListenerVt::Slot32, passThrough0, passThrough1, passThrough2);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot32);
void AppBaseRelayNetworkSlot36Body(GuestPtr<NetworkCallback> callback, uint32_t passThrough0, uint32_t passThrough1) {
  Relay(callback, NetworkListenerVt::Slot36, passThrough0, passThrough1);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot36);
void AppBaseRelayNetworkSlot40Body(GuestPtr<NetworkCallback> callback, uint32_t passThrough0, uint32_t passThrough1,
                                   uint32_t passThrough2, uint32_t passThrough3, uint32_t passThrough4,
                                   uint32_t passThrough5, uint32_t passThrough6) {
  Relay(callback, NetworkListenerVt::Slot40, passThrough0, passThrough1, passThrough2, passThrough3, passThrough4,
        passThrough5, passThrough6);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot40);
void AppBaseRelayNetworkSlot44Body(GuestPtr<NetworkCallback> callback, uint32_t passThrough0, uint32_t passThrough1,
                                   uint32_t passThrough2, uint32_t passThrough3, uint32_t passThrough4,
                                   uint32_t passThrough5, uint32_t passThrough6) {
  Relay(callback, NetworkListenerVt::Slot44, passThrough0, passThrough1, passThrough2, passThrough3, passThrough4,
        passThrough5, passThrough6);
}
TITLE_ENTRY(AppBaseRelayNetworkSlot44);

}  // namespace title::app
