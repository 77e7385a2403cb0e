// The framework's sound interface: sounds by id over the sound middleware. The layout is partial: only
// the size is known here.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct SoundInstance;

struct SoundManager {
  be<uint32_t> vtable;
  Pad<1056> pad4;
};
GUEST_FIELD(SoundManager, vtable, 0);
GUEST_SIZE(SoundManager, 1060);

// The sound manager's virtual interface as far as it is known here (the deleting destructor frees the
// memory when bit 0 of the flags is set). The table's length is not known; the interface ends at its
// last known slot.
#define SOUND_MANAGER_VIRTUALS(X)                                                                                 \
  X(0, DeletingDestructor, GuestPtr<SoundManager>, (GuestPtr<SoundManager> manager, uint32_t flags), REX_NO_BASE) \
  X(24, SetVolume, void, (GuestPtr<SoundManager> manager, double volume), REX_NO_BASE)                            \
  X(36, GetSoundInstance, GuestPtr<SoundInstance>, (GuestPtr<SoundManager> manager, int32_t id), REX_NO_BASE)     \
  X(52, GetFixedValue, double, (GuestPtr<SoundManager> manager), REX_NO_BASE)                                     \
  X(60, Update, void, (GuestPtr<SoundManager> manager), REX_NO_BASE)                                              \
  X(64, StopAll, void, (GuestPtr<SoundManager> manager), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(SoundManagerVt, 17, SOUND_MANAGER_VIRTUALS);

// Still reached by reserved addresses: the owner replaces the first two by the slots SetVolume and
// GetFixedValue above, and the third by the operation that follows GetFixedValue in the table.
TITLE_IMPORT(0x837FE0CC, void, SoundManagerSetVolume, (GuestPtr<SoundManager> manager, double volume));
TITLE_IMPORT(0x837FE0D0, double, SoundManagerGetFixedValue, (GuestPtr<SoundManager> manager));
TITLE_IMPORT(0x837FE0D4, void, SoundManagerSetMasterVolume, (GuestPtr<SoundManager> manager, double volume));

}  // namespace title::framework
