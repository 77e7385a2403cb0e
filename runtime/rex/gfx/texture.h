// The graphics runtime's textures as title code sees them: a 52-byte resource header in guest memory
// whose texels the runtime keeps, reached through the level lock. Header only for now: the layout of
// the header is the runtime's.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::gfx {

struct Texture {
  Pad<52> header;
};
GUEST_SIZE(Texture, 52);

// The block-compressed format of four-by-four blocks (DXT5 type).
inline constexpr uint32_t kTextureFormatDxt5 = 0x1A200054;

// A locked texture level: row pitch in bytes and the first texel.
struct LockedLevel {
  be<int32_t> pitch;
  GuestPtr<uint8_t> bits;
};
GUEST_FIELD(LockedLevel, pitch, 0);
GUEST_FIELD(LockedLevel, bits, 4);
GUEST_SIZE(LockedLevel, 8);

// (texture, level, out) -> 0 on success.
TITLE_IMPORT(0x837FE408, uint32_t, GfxLockTextureLevel,
             (GuestPtr<Texture> texture, uint32_t level, GuestPtr<LockedLevel> out));
TITLE_IMPORT(0x837FE40C, void, GfxUnlockTextureLevel, (GuestPtr<Texture> texture, uint32_t level));
// Waits until the graphics processor no longer uses the resource.
TITLE_IMPORT(0x837FE410, void, GfxBlockOnResource, (GuestPtr<Texture> texture));
// Sets up a texture header: (width, height, levels, usage, format, the three words of the runtime's
// default set-up, pitch, header, the two trailing words).
TITLE_IMPORT(0x837FE414, uint32_t, GfxSetUpTextureHeader,
             (uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t reserved1,
              uint32_t reserved2, uint32_t reserved3, uint32_t pitch, GuestPtr<Texture> header, uint32_t reserved4,
              uint32_t reserved5));
// Points the header at its texels.
TITLE_IMPORT(0x837FE418, void, GfxRelocateResourceHeader, (GuestPtr<Texture> header, GuestPtr<uint8_t> base));

}  // namespace rex::gfx
