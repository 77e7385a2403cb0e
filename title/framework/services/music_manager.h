// The framework's music interface: music streams by id, with fades and volumes. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct MusicManager {
  be<uint32_t> vtable;
};
GUEST_FIELD(MusicManager, vtable, 0);

// Byte offsets of the music manager's virtual slots.
namespace music_manager_slot {
inline constexpr uint32_t kDeletingDestructor = 0;  // (manager, flags): bit 0 frees the memory
inline constexpr uint32_t kLoad = 4;
inline constexpr uint32_t kSetVolume = 68;  // (volume)
inline constexpr uint32_t kUpdate = 76;     // ()
}  // namespace music_manager_slot

// A new music manager, made with the application's parameter.
TITLE_IMPORT(0x837FE0C4, GuestPtr<MusicManager>, MusicManagerCreate, (int32_t parameter));
// Stops every stream.
TITLE_IMPORT(0x837FE040, void, MusicManagerStopAll, (GuestPtr<MusicManager> manager));
// Reached by address until the slot above is called typed.
TITLE_IMPORT(0x837FE0C8, void, MusicManagerSetVolume, (GuestPtr<MusicManager> manager, double volume));

}  // namespace title::framework
