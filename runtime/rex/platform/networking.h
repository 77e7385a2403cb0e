// The console's networking library as the title calls it: start-up, the session and its objects.
// The library's records are its own: title code passes them on and never reads them here.
//
// There is no network: the start-ups succeed, the library makes no session and every socket fails
// with kSocketErrorNetworkDown, so nothing ever listens on a port.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace rex::audio {
// The audio engine the library's voice part uses (rex/audio/audio_engine.h).
struct AudioEngine;
}  // namespace rex::audio

namespace rex::platform {

// A networking session and one of its objects.
struct NetworkSession;
struct NetworkObject;

// The callback object a title gives the library: a guest object whose first word is its vtable. The
// title that implements it declares its operations.
struct NetworkCallback {
  be<uint32_t> vtable;
};
static_assert(sizeof(NetworkCallback) == 4);

// A network object's virtual interface as far as it is used: its 64-bit id. The table's length is not
// known; the interface ends at the last slot used here.
#define NETWORK_OBJECT_VIRTUALS(X) X(0, GetId, uint64_t, (GuestPtr<NetworkObject> object), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(NetworkObjectVt, 1, NETWORK_OBJECT_VIRTUALS);

// The parameter record of the network start-up: its size first; the rest is the library's.
struct NetStartupParameters {
  uint8_t size;
  uint8_t flags;
};
GUEST_FIELD(NetStartupParameters, size, 0);
GUEST_FIELD(NetStartupParameters, flags, 1);
static_assert(sizeof(NetStartupParameters) == 2);

inline constexpr int32_t kNetLibNotAvailable = -1;
inline constexpr uint32_t kInvalidSocket = 0xFFFFFFFF;
inline constexpr int32_t kSocketErrorNetworkDown = 10050;

// (parameters, or null for the defaults) -> 0.
TITLE_FUNCTION_AUTO(int32_t, XNetStartup, (GuestPtr<NetStartupParameters> parameters));
// -> 0.
TITLE_FUNCTION_AUTO(int32_t, SocketsStartupDefault, ());
// (version asked for, out information, left untouched) -> 0.
TITLE_FUNCTION_AUTO(int32_t, WSAStartupApi, (uint32_t version, GuestPtr<uint8_t> information));
// (address family, type, protocol) -> kInvalidSocket; the last socket error is network down.
TITLE_FUNCTION_AUTO(uint32_t, SocketCreate, (int32_t family, int32_t type, int32_t protocol));
// (listening socket, out address, in/out address length) -> kInvalidSocket; the last socket error is
// network down.
TITLE_FUNCTION_AUTO(uint32_t, SocketAccept,
                    (uint32_t socket, GuestPtr<uint8_t> address, GuestPtr<be<uint32_t>> addressLength));
// The calling thread's last socket error.
TITLE_FUNCTION_AUTO(int32_t, WSAGetLastError, ());
// (mode, callback interface, reserved, audio engine, out session) -> kNetLibNotAvailable, with session 0
// written (when the out pointer is not null).
TITLE_FUNCTION_AUTO(int32_t, NetLibEntryInit,
                    (int32_t mode, GuestPtr<NetworkCallback> callback, uint32_t reserved,
                     GuestPtr<audio::AudioEngine> audioEngine, GuestPtr<GuestPtr<NetworkSession>> session));
// The session's object for a 64-bit id, or null.
TITLE_IMPORT(0x837FE0A0, GuestPtr<NetworkObject>, NetworkSessionFind, (GuestPtr<NetworkSession> session, uint64_t id));
// (sender, recipient, the first of length bytes, length, mode).
TITLE_IMPORT(0x837FE0A4, void, NetworkObjectSend,
             (GuestPtr<NetworkObject> sender, GuestPtr<NetworkObject> recipient, GuestPtr<uint8_t> data,
              int32_t length, int32_t mode));
// The session's work of one frame.
TITLE_IMPORT(0x837FE0A8, void, NetworkSessionTick, (GuestPtr<NetworkSession> session));

}  // namespace rex::platform
