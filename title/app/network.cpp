// The networking start-up, the relay of the networking library's callbacks to the game's listener,
// and the queue of outgoing messages that the loop step hands to the session.
#include <cstring>

#include "app/app_data.h"
#include "app/app_files.h"
#include "app/app_imports.h"
#include "app/app_internal.h"
#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/log.h"

namespace title::app {

using detail::Addr;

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
  const uint32_t listener = FromCallback(callback)->networkListener.address();
  if (listener == 0) return;
  rex::CallVirtual(listener, NetworkListenerEventSlot(event), words...);
}

// The 64-bit id a networking object reports through its first operation.
uint64_t ObjectId(uint32_t object) { return rex::CallVirtual<uint64_t>(object, 0); }

}  // namespace

void AppBaseSetNetworkListenerBody(GuestPtr<AppBase> app, uint32_t listener) { app->networkListener = listener; }
TITLE_ENTRY(AppBaseSetNetworkListener);

void AppBaseStartNetworkSessionBody(GuestPtr<AppBase> app) {
  const uint32_t callback = app ? app.address() + kNetworkCallbackOffset : 0;
  NetLibEntryInit(data::kNetLibMode, callback, 0, PlatformAudioEngine(), Addr(app->networkSession));
  app->notificationListener = XNotifyCreateListener(data::kNotificationAreas);
  if (app->notificationListener == 0) {
    NetworkLog().error("the system notification listener could not be created");
    throw AppFatalError();
  }
}
TITLE_ENTRY(AppBaseStartNetworkSession);

void AppBaseQueueNetworkMessageBody(GuestPtr<AppBase> app, uint32_t sender, uint32_t recipient, uint32_t data,
                                    int32_t length) {
  if (sender == 0) return;
  if (length < 0 || length > data::kNetworkPayloadSize) {
    NetworkLog().warn("network message of {} bytes refused (at most {})", length, data::kNetworkPayloadSize);
    return;
  }
  NetworkMessage message{};
  message.senderId = ObjectId(sender);
  if (recipient != 0) {
    message.recipientId = ObjectId(recipient);
    message.loopBack = 0;
  } else {
    message.loopBack = 1;
  }
  message.length = length;
  if (length > 0) std::memcpy(message.data, rex::GuestToHost(data), static_cast<size_t>(length));
  rex::stl::ListPushBack(GuestPtr<rex::stl::StlList>(Addr(app->outgoingMessages)), message);
}
TITLE_ENTRY(AppBaseQueueNetworkMessage);

void AppBaseClearNetworkMessagesBody(GuestPtr<AppBase> app) {
  rex::stl::ListClear(GuestPtr<rex::stl::StlList>(Addr(app->outgoingMessages)));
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

void AppBaseRelayNetworkEvent1Body(uint32_t callback, uint32_t member) { Relay(callback, 1, member); }
TITLE_ENTRY(AppBaseRelayNetworkEvent1);
void AppBaseRelayNetworkEvent2Body(uint32_t callback, uint32_t member) { Relay(callback, 2, member); }
TITLE_ENTRY(AppBaseRelayNetworkEvent2);
void AppBaseRelayNetworkEvent3Body(uint32_t callback, uint32_t member) { Relay(callback, 3, member); }
TITLE_ENTRY(AppBaseRelayNetworkEvent3);
void AppBaseRelayNetworkEvent4Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t f, uint32_t g) {
  Relay(callback, 4, a, b, c, d, e, f, g);
}
TITLE_ENTRY(AppBaseRelayNetworkEvent4);
void AppBaseRelayNetworkEvent5Body(uint32_t callback, uint32_t member) { Relay(callback, 5, member); }
TITLE_ENTRY(AppBaseRelayNetworkEvent5);
void AppBaseRelayNetworkEvent6Body(uint32_t callback, uint32_t member, uint32_t flag) {
  Relay(callback, 6, member, flag);
}
TITLE_ENTRY(AppBaseRelayNetworkEvent6);
void AppBaseRelayNetworkEvent7Body(uint32_t callback, uint32_t member) { Relay(callback, 7, member); }
TITLE_ENTRY(AppBaseRelayNetworkEvent7);
void AppBaseRelayNetworkEvent8Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c) {
  Relay(callback, 8, a, b, c);
}
TITLE_ENTRY(AppBaseRelayNetworkEvent8);
void AppBaseRelayNetworkEvent9Body(uint32_t callback, uint32_t a, uint32_t b) { Relay(callback, 9, a, b); }
TITLE_ENTRY(AppBaseRelayNetworkEvent9);
void AppBaseRelayNetworkEvent10Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                    uint32_t f, uint32_t g) {
  Relay(callback, 10, a, b, c, d, e, f, g);
}
TITLE_ENTRY(AppBaseRelayNetworkEvent10);
void AppBaseRelayNetworkEvent11Body(uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                    uint32_t f, uint32_t g) {
  Relay(callback, 11, a, b, c, d, e, f, g);
}
TITLE_ENTRY(AppBaseRelayNetworkEvent11);

}  // namespace title::app
