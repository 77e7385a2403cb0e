// One playable channel of a sound of the sound manager. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct SoundInstance {
  be<uint32_t> vtable;
};
GUEST_FIELD(SoundInstance, vtable, 0);

// The instance's virtual interface as far as it is known here (+16 sets the pitch, with an argument
// whose type is not fixed here). The table's length is not known; the interface ends at its last known
// slot.
#define SOUND_INSTANCE_VIRTUALS(X)                                                                                     \
  X(20, SetVolume, void, (GuestPtr<SoundInstance> instance, double volume), REX_NO_BASE)                               \
  X(24, SetPan, void, (GuestPtr<SoundInstance> instance, int32_t pan), REX_NO_BASE)                                    \
  X(28, Set3DParams, void, (GuestPtr<SoundInstance> instance, double first, double second, double third), REX_NO_BASE) \
  X(32, Play, void, (GuestPtr<SoundInstance> instance, uint32_t looping, uint32_t autoRelease), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(SoundInstanceVt, 9, SOUND_INSTANCE_VIRTUALS);

// Still reached by reserved addresses: the owner replaces them by the slots SetVolume, SetPan and
// Set3DParams above.
TITLE_IMPORT(0x837FE0D8, void, SoundInstanceSetVolume, (GuestPtr<SoundInstance> instance, double volume));
TITLE_IMPORT(0x837FE0DC, void, SoundInstanceSetPan, (GuestPtr<SoundInstance> instance, int32_t pan));
TITLE_IMPORT(0x837FE0E0, void, SoundInstanceSet3DParams,
             (GuestPtr<SoundInstance> instance, double first, double second, double third));

}  // namespace title::framework
