// One playable channel of a sound of the sound manager. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct SoundInstance {
  be<uint32_t> vtable;
};
GUEST_FIELD(SoundInstance, vtable, 0);

// Byte offsets of the instance's virtual slots.
namespace sound_instance_slot {
inline constexpr uint32_t kAdjustPitch = 16;
inline constexpr uint32_t kSetVolume = 20;
inline constexpr uint32_t kSetPan = 24;
inline constexpr uint32_t kSet3DParams = 28;
inline constexpr uint32_t kPlay = 32;  // (looping, autoRelease)
}  // namespace sound_instance_slot

// Reached by address until the slots above are called typed.
TITLE_IMPORT(0x837FE0D8, void, SoundInstanceSetVolume, (GuestPtr<SoundInstance> instance, double volume));
TITLE_IMPORT(0x837FE0DC, void, SoundInstanceSetPan, (GuestPtr<SoundInstance> instance, int32_t pan));
TITLE_IMPORT(0x837FE0E0, void, SoundInstanceSet3DParams,
             (GuestPtr<SoundInstance> instance, double first, double second, double third));

}  // namespace title::framework
