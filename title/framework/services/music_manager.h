// The framework's music interface: music streams by id, with fades and volumes. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct MusicManager {
  be<uint32_t> vtable;
};
GUEST_FIELD(MusicManager, vtable, 0);

// The music manager's virtual interface as far as it is known here (the deleting destructor frees the
// memory when bit 0 of the flags is set; +4 loads a stream, with arguments whose types are not fixed
// here). The table's length is not known; the interface ends at its last known slot.
#define MUSIC_MANAGER_VIRTUALS(X)                                                                                 \
  X(0, DeletingDestructor, GuestPtr<MusicManager>, (GuestPtr<MusicManager> manager, uint32_t flags), REX_NO_BASE) \
  X(68, SetVolume, void, (GuestPtr<MusicManager> manager, double volume), REX_NO_BASE)                            \
  X(76, Update, void, (GuestPtr<MusicManager> manager), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(MusicManagerVt, 20, MUSIC_MANAGER_VIRTUALS);

// A new music manager, made with the application's parameter.
TITLE_IMPORT(0x837FE0C4, GuestPtr<MusicManager>, MusicManagerCreate, (int32_t parameter));
// Ends the music manager's work; the application runs it once, when it shuts down.
TITLE_IMPORT(0x837FE040, void, MusicManagerShutdown, (GuestPtr<MusicManager> manager));
// Still reached by a reserved address: the owner replaces it by the slot SetVolume above.
TITLE_IMPORT(0x837FE0C8, void, MusicManagerSetVolume, (GuestPtr<MusicManager> manager, double volume));

}  // namespace title::framework
