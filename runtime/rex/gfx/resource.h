// Creating, counting and describing the graphics runtime's resources: textures, surfaces, shaders and
// vertex declarations (headers in texture.h).
//
// Reference counts are big-endian words changed atomically. A resource is destroyed when its count
// reaches 0; binding one to a device takes a reference of the device's own, so a bound resource lives
// until it is unbound. A release past zero, or of anything that is not a live resource, is logged and
// changes nothing.
#pragma once

#include <cstdint>

#include "rex/gfx/backend.h"
#include "rex/gfx/texture.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::gfx {

// The creation record of a surface: word 0 is a place in surface memory counted in tiles. Every
// surface here has memory of its own, so the record is read by nobody.
struct SurfaceParameters {
  be<uint32_t> tile_base;
  Pad<12> reserved;
};
GUEST_FIELD(SurfaceParameters, tile_base, 0);
GUEST_SIZE(SurfaceParameters, 16);

// One element of a vertex declaration as the title writes it; a stream of 0xFF ends the list.
struct VertexElementRecord {
  be<uint16_t> stream;
  be<uint16_t> offset;
  be<uint32_t> type;
  uint8_t method;
  uint8_t usage;
  uint8_t usage_index;
  uint8_t pad;
};
GUEST_FIELD(VertexElementRecord, stream, 0);
GUEST_FIELD(VertexElementRecord, offset, 2);
GUEST_FIELD(VertexElementRecord, type, 4);
GUEST_FIELD(VertexElementRecord, method, 8);
GUEST_FIELD(VertexElementRecord, usage, 9);
GUEST_FIELD(VertexElementRecord, usage_index, 10);
GUEST_SIZE(VertexElementRecord, 12);

inline constexpr uint16_t kVertexElementEndStream = 0xFF;
// A declaration longer than this is refused (the list has no end marker).
inline constexpr uint32_t kMaxVertexElements = 16;

// A texture of one level (levels, array size, usage, pool and placement are not used): 0 when the
// format is unknown or a side is 0 or above 8192 (logged) or memory is exhausted.
TITLE_FUNCTION(0x822C7550, GuestPtr<Texture>, GfxCreateTexture,
               (uint32_t width, uint32_t height, uint32_t levels, uint32_t array_size, uint32_t usage,
                uint32_t format, uint32_t pool, uint32_t placement));
// A colour or depth surface; its size word holds whole tiles. 0 as for textures.
TITLE_FUNCTION(0x822C7670, GuestPtr<Surface>, GfxCreateSurfaceOrTarget,
               (uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                GuestPtr<SurfaceParameters> parameters));
// The surface of level 0 of a texture (a new resource, which holds a reference on the texture and
// shares its texels); 0 for another level or a non-texture (logged).
TITLE_FUNCTION_AUTO(GuestPtr<Surface>, GfxCreateObject7468, (GuestPtr<Texture> texture, uint32_t level));
// A vertex declaration from its element list; 0 for a list without an end marker (logged).
TITLE_FUNCTION_AUTO(GuestPtr<Resource>, GfxCreateVertexDeclaration, (GuestPtr<VertexElementRecord> elements));
// Shaders from their microcode address. The title's shaders are recognised by that address and given
// the role of their native equivalent (PixelShaderRoleOf, VertexShaderRoleOf); 0 for a null address.
TITLE_FUNCTION_AUTO(GuestPtr<Resource>, GfxCreateResourceA, (GuestPtr<uint8_t> microcode));   // pixel
TITLE_FUNCTION_AUTO(GuestPtr<Resource>, GfxCreateResourceB2, (GuestPtr<uint8_t> microcode));  // vertex

// The count after the change; 0 for a refused call.
TITLE_FUNCTION(0x822B6968, uint32_t, GfxResourceAddRef, (GuestPtr<Resource> resource));
TITLE_FUNCTION(0x822B7928, uint32_t, GfxResourceRelease, (GuestPtr<Resource> resource));
// Drops what the runtime keeps on the host for a texture (its decoded copy); called before a release.
// For a header the title set up and will free itself, the runtime forgets it here, or when it is
// unbound if a device still has it on a sampler.
TITLE_FUNCTION(0x822B4E30, void, GfxDeviceHelper4e30, (GuestPtr<Resource> resource));

// Level 0 descriptions (level must be 0).
TITLE_FUNCTION(0x82617A38, void, GfxResourceHelperAlias,
               (GuestPtr<Resource> resource, uint32_t level, GuestPtr<LevelDescription> out));
TITLE_FUNCTION(0x822C7540, void, GfxTextureHeaderHelper,
               (GuestPtr<Resource> resource, uint32_t level, GuestPtr<LevelDescription> out));
TITLE_FUNCTION(0x822C77A8, void, GfxTextureLayoutQuery, (GuestPtr<Resource> resource, GuestPtr<TextureLayout> out));

// Microcode addresses of the title's shaders and what each does here.
PixelShaderRole PixelShaderRoleOf(uint32_t microcode);
VertexShaderRole VertexShaderRoleOf(uint32_t microcode);

}  // namespace rex::gfx
