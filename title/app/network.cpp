// The networking start-up, the relay of the networking library's callbacks to the game's listener,
// and the queue of outgoing messages that the loop step hands to the session.
#include <cstring>

#include "app/app_data.h"
#include "app/app_files.h"
#include "app/app_internal.h"
#include "app/platform_audio_device.h"
#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/log.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"

namespace title::app {

using detail::P;
using rex::platform::NetworkObject;

namespace {

spdlog::logger& NetworkLog() {
  static spdlog::logger* logger = rex::GetLoggerRaw("app");
  return *logger;
}

// The application behind the callback interface.
GuestPtr<AppBase> FromCallback(uint32_t callback) { return GuestPtr<AppBase>(callback - kNetworkCallbackOffset); }

// Calls the listener's operation for event n with the given words, when a listener is registered.
template <typename... Words>
void Relay(uint32_t callback, int event, Words... words) {
  const GuestPtr<NetworkListener> listener = FromCallback(callback)->networkListener;
  if (!listener) return;
  rex::CallVirtual(listener.address(), NetworkListenerEventSlot(event), words...);
}

// The 64-bit id a networking object reports through its first operation.
uint64_t ObjectId(GuestPtr<NetworkObject> object) {
  return rex::CallVirtual<uint64_t>(object.address(), rex::platform::network_object_slot::kGetId);
}

}  // namespace

void AppBaseSetNetworkListenerBody(GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener) {
  app->networkListener = listener;
}

void AppBaseStartNetworkSessionBody(GuestPtr<AppBase> app) {
  const GuestPtr<rex::platform::NetworkCallback> callback(app ? app.address() + kNetworkCallbackOffset : 0);
  rex::platform::NetLibEntryInit(data::kNetLibMode, callback, 0, PlatformAudioEngine(), P(app->networkSession));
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
  rex::stl::ListPushBack(P(app->outgoingMessages), message);
}

void AppBaseClearNetworkMessagesBody(GuestPtr<AppBase> app) {
  rex::stl::ListClear(P(app->outgoingMessages));
}

uint32_t AppBaseCancelNetworkMessagesBody(GuestPtr<AppBase> app) {
  AppBaseClearNetworkMessagesBody(app);
  return 1;
}

uint32_t AppBaseAbortNetworkMessagesBody(GuestPtr<AppBase> app) {
  AppBaseClearNetworkMessagesBody(app);
  return 1;
}

void AppBaseRelayNetworkEvent1Body(uint32_t callback, uint32_t member) { Relay(callback, 1, member); }
void AppBaseRelayNetworkEvent2Body(uint32_t callback, uint32_t member) { Relay(callback, 2, member); }
void AppBaseRelayNetworkEvent3Body(uint32_t callback, uint32_t member) { Relay(callback, 3, member); }
void AppBaseRelayNetworkEvent4Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t f, uint32_t g) {
  Relay(callback, 4, a, b, c, d, e, f, g);
}
void AppBaseRelayNetworkEvent5Body(uint32_t callback, uint32_t member) { Relay(callback, 5, member); }
void AppBaseRelayNetworkEvent6Body(uint32_t callback, uint32_t member, uint32_t flag) {
  Relay(callback, 6, member, flag);
}
void AppBaseRelayNetworkEvent7Body(uint32_t callback, uint32_t member) { Relay(callback, 7, member); }
void AppBaseRelayNetworkEvent8Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c) {
  Relay(callback, 8, a, b, c);
}
void AppBaseRelayNetworkEvent9Body(uint32_t callback, uint32_t a, uint32_t b) { Relay(callback, 9, a, b); }
void AppBaseRelayNetworkEvent10Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                    uint32_t f, uint32_t g) {
  Relay(callback, 10, a, b, c, d, e, f, g);
}
void AppBaseRelayNetworkEvent11Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                    uint32_t f, uint32_t g) {
  Relay(callback, 11, a, b, c, d, e, f, g);
}

}  // namespace title::app
