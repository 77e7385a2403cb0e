// The networking start-up, the relay of the networking library's callbacks to the game's listener,
// and the queue of outgoing messages that the loop step hands to the session.
#include <cstring>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_network.h"
#include "app/platform_audio_device.h"
#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/log.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"

namespace title::app {

using detail::PointerTo;
using rex::platform::NetworkObject;

namespace {

spdlog::logger& NetworkLog() {
  static spdlog::logger* logger = rex::GetLoggerRaw("app");
  return *logger;
}

// The application behind the callback interface.
GuestPtr<AppBase> FromCallback(uint32_t callback) { return GuestPtr<AppBase>(callback - kNetworkCallbackOffset); }

// Calls the listener's operation at the same slot as the callback with the given words, when a listener
// is registered.
template <typename... Words>
void Relay(uint32_t callback, uint32_t slot, Words... words) {
  const GuestPtr<NetworkListener> listener = FromCallback(callback)->networkListener;
  if (!listener) return;
  rex::CallVirtual(listener.address(), slot, words...);
}

// The 64-bit id a networking object reports through its first operation.
uint64_t ObjectId(GuestPtr<NetworkObject> object) { return rex::platform::NetworkObjectVt::GetId(object); }

}  // namespace

void AppBaseSetNetworkListenerBody(GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener) {
  app->networkListener = listener;
}

void AppBaseStartNetworkSessionBody(GuestPtr<AppBase> app) {
  const GuestPtr<rex::platform::NetworkCallback> callback(app ? app.address() + kNetworkCallbackOffset : 0);
  rex::platform::NetLibEntryInit(data::kNetLibMode, callback, 0, PlatformAudioEngine(), PointerTo(app->networkSession));
  app->notificationListener = rex::platform::XNotifyCreateListener(data::kNotificationAreas);
  if (app->notificationListener == 0) {
    NetworkLog().error("the system notification listener could not be created");
    throw AppFatalError();
  }
}

void AppBaseQueueNetworkMessageBody(GuestPtr<AppBase> app, GuestPtr<NetworkObject> sender,
                                    GuestPtr<NetworkObject> recipient, uint32_t data, int32_t length) {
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
  if (length > 0) std::memcpy(message.data, rex::GuestToHost(data), static_cast<size_t>(length));
  app->outgoingMessages.PushBack(message);
}

void AppBaseClearNetworkMessagesBody(GuestPtr<AppBase> app) {
  app->outgoingMessages.Clear();
}

uint32_t AppBaseCancelNetworkMessagesBody(GuestPtr<AppBase> app) {
  AppBaseClearNetworkMessagesBody(app);
  return 1;
}

uint32_t AppBaseAbortNetworkMessagesBody(GuestPtr<AppBase> app) {
  AppBaseClearNetworkMessagesBody(app);
  return 1;
}

void AppBaseRelayNetworkStateBody(uint32_t callback, uint32_t a, uint32_t b, uint32_t c) {
  if (const uint32_t listener = FromCallback(callback)->networkListener.address()) {
    rex::CallVirtual(listener, kNetworkListenerStateSlot, a, b, c);
  }
}

void AppBaseRelayNetworkSlot4Body(uint32_t callback, uint32_t member) { Relay(callback, 4, member); }
void AppBaseRelayNetworkSlot8Body(uint32_t callback, uint32_t member) { Relay(callback, 8, member); }
void AppBaseRelayNetworkSlot12Body(uint32_t callback, uint32_t member) { Relay(callback, 12, member); }
void AppBaseRelayNetworkSlot16Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t f, uint32_t g) {
  Relay(callback, 16, a, b, c, d, e, f, g);
}
void AppBaseRelayNetworkSlot20Body(uint32_t callback, uint32_t member) { Relay(callback, 20, member); }
void AppBaseRelayNetworkSlot24Body(uint32_t callback, uint32_t member, uint32_t flag) {
  Relay(callback, 24, member, flag);
}
void AppBaseRelayNetworkSlot28Body(uint32_t callback, uint32_t member) { Relay(callback, 28, member); }
void AppBaseRelayNetworkSlot32Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c) {
  Relay(callback, 32, a, b, c);
}
void AppBaseRelayNetworkSlot36Body(uint32_t callback, uint32_t a, uint32_t b) { Relay(callback, 36, a, b); }
void AppBaseRelayNetworkSlot40Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t f, uint32_t g) {
  Relay(callback, 40, a, b, c, d, e, f, g);
}
void AppBaseRelayNetworkSlot44Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t f, uint32_t g) {
  Relay(callback, 44, a, b, c, d, e, f, g);
}

}  // namespace title::app
