// The console's networking library as the title calls it: start-up, the session and its objects.
// The library's records are its own: title code passes them on and never reads them here.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// A networking session, one of its objects, the callback interface a title gives the library, and
// the audio engine the library's voice part uses.
struct NetworkSession;
struct NetworkObject;
struct NetworkCallback;
struct AudioEngine;

// Byte offsets of a network object's virtual slots.
namespace network_object_slot {
inline constexpr uint32_t kGetId = 0;  // () -> the object's 64-bit id
}  // namespace network_object_slot

// (parameters, or 0 for none) -> result code.
TITLE_IMPORT(0x837FE030, int32_t, XNetStartup, (uint32_t parameters));
TITLE_IMPORT(0x837FE034, int32_t, SocketsStartupDefault, ());
// (mode, callback interface, reserved, audio engine, out session) -> result code.
TITLE_IMPORT(0x837FEA80, int32_t, NetLibEntryInit,
             (int32_t mode, GuestPtr<NetworkCallback> callback, uint32_t reserved, GuestPtr<AudioEngine> audioEngine,
              GuestPtr<GuestPtr<NetworkSession>> session));
// The session's object for a 64-bit id, or null.
TITLE_IMPORT(0x837FE0A0, GuestPtr<NetworkObject>, NetworkSessionFind, (GuestPtr<NetworkSession> session, uint64_t id));
// (sender, recipient, guest address of the bytes, length, mode).
TITLE_IMPORT(0x837FE0A4, void, NetworkObjectSend,
             (GuestPtr<NetworkObject> sender, GuestPtr<NetworkObject> recipient, uint32_t data, int32_t length,
              int32_t mode));
// The session's work of one frame.
TITLE_IMPORT(0x837FE0A8, void, NetworkSessionTick, (GuestPtr<NetworkSession> session));

}  // namespace rex::platform
