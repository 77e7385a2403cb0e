// The console's networking library as the title calls it: start-up, the session and its objects.
// The library's records are its own: title code passes them on and never reads them here.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace rex::platform {

// A networking session, one of its objects and the audio engine the library's voice part uses.
struct NetworkSession;
struct NetworkObject;
struct AudioEngine;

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

// (parameters, or 0 for none) -> result code.
TITLE_IMPORT(0x837FE030, int32_t, XNetStartup, (uint32_t parameters));
TITLE_IMPORT(0x837FE034, int32_t, SocketsStartupDefault, ());
// (mode, callback interface, reserved, audio engine, out session) -> result code.
TITLE_IMPORT(0x837FEA80, int32_t, NetLibEntryInit,
             (int32_t mode, GuestPtr<NetworkCallback> callback, uint32_t reserved, GuestPtr<AudioEngine> audioEngine,
              GuestPtr<GuestPtr<NetworkSession>> session));
// The session's object for a 64-bit id, or null.
TITLE_IMPORT(0x837FE0A0, GuestPtr<NetworkObject>, NetworkSessionFind, (GuestPtr<NetworkSession> session, uint64_t id));
// (sender, recipient, the first of length bytes, length, mode).
TITLE_IMPORT(0x837FE0A4, void, NetworkObjectSend,
             (GuestPtr<NetworkObject> sender, GuestPtr<NetworkObject> recipient, GuestPtr<uint8_t> data,
              int32_t length, int32_t mode));
// The session's work of one frame.
TITLE_IMPORT(0x837FE0A8, void, NetworkSessionTick, (GuestPtr<NetworkSession> session));

}  // namespace rex::platform
