#include "rex/platform/networking.h"

namespace rex::platform {
namespace {

thread_local int32_t last_socket_error = 0;

}  // namespace

int32_t XNetStartupBody(GuestPtr<NetStartupParameters>) { return 0; }
TITLE_ENTRY(XNetStartup);

int32_t SocketsStartupDefaultBody() { return 0; }
TITLE_ENTRY(SocketsStartupDefault);

int32_t WSAStartupApiBody(uint32_t, GuestPtr<uint8_t>) { return 0; }
TITLE_ENTRY(WSAStartupApi);

uint32_t SocketCreateBody(int32_t, int32_t, int32_t) {
  last_socket_error = kSocketErrorNetworkDown;
  return kInvalidSocket;
}
TITLE_ENTRY(SocketCreate);

uint32_t SocketAcceptBody(uint32_t, GuestPtr<uint8_t>, GuestPtr<be<uint32_t>>) {
  last_socket_error = kSocketErrorNetworkDown;
  return kInvalidSocket;
}
TITLE_ENTRY(SocketAccept);

int32_t WSAGetLastErrorBody() { return last_socket_error; }
TITLE_ENTRY(WSAGetLastError);

int32_t NetLibEntryInitBody(int32_t, GuestPtr<NetworkCallback>, uint32_t, GuestPtr<audio::AudioEngine>,
                            GuestPtr<GuestPtr<NetworkSession>> session) {
  if (session) *session = nullptr;
  return kNetLibNotAvailable;
}
TITLE_ENTRY(NetLibEntryInit);

}  // namespace rex::platform
