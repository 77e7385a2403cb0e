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

// The relays, one title function per callback slot: each hands its words on to the listener's operation at
// the same slot.
#define NETWORK_CALLBACK_RELAY_BODY_(OFFSET, NAME, RELAY, WORDS, ...)                    \
  void RELAY##Body(GuestPtr<NetworkCallback> callback, NETWORK_CALLBACK_WORDS_##WORDS) { \
    Relay(callback, NetworkListenerVt::NAME, NETWORK_CALLBACK_ARGS_##WORDS);             \
  }                                                                                      \
  TITLE_ENTRY(RELAY);
NETWORK_CALLBACK_SLOTS(NETWORK_CALLBACK_RELAY_BODY_, )
#undef NETWORK_CALLBACK_RELAY_BODY_

}  // namespace title::app
