// The framework's sound interface: sounds by id over the sound middleware. The layout is partial: only
// the size is known here.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct SoundManager {
  be<uint32_t> vtable;
  Pad<1056> pad4;
};
GUEST_FIELD(SoundManager, vtable, 0);
GUEST_SIZE(SoundManager, 1060);

// Byte offsets of the sound manager's virtual slots.
namespace sound_manager_slot {
inline constexpr uint32_t kDeletingDestructor = 0;  // (manager, flags): bit 0 frees the memory
inline constexpr uint32_t kSetVolume = 24;          // (volume)
inline constexpr uint32_t kGetSoundInstance = 36;   // (id) -> instance or null
inline constexpr uint32_t kGetFixedValue = 52;      // () -> double
inline constexpr uint32_t kUpdate = 60;             // ()
inline constexpr uint32_t kStopAll = 64;            // ()
}  // namespace sound_manager_slot

// Reached by address until the slots above are called typed.
TITLE_IMPORT(0x837FE0CC, void, SoundManagerSetVolume, (GuestPtr<SoundManager> manager, double volume));
TITLE_IMPORT(0x837FE0D0, double, SoundManagerGetFixedValue, (GuestPtr<SoundManager> manager));
TITLE_IMPORT(0x837FE0D4, void, SoundManagerSetMasterVolume, (GuestPtr<SoundManager> manager, double volume));

}  // namespace title::framework
