// The graphics runtime's resources as title code sees them: a 52-byte header in guest memory for every
// texture, surface, shader and vertex declaration, with a big-endian reference count. Texels live in
// physical memory; title code reaches them only through the level lock, which hands out the first texel
// and the row pitch.
//
// Texel formats (the codes the title passes; bit 0x100 asks for the tiled layout, which is stored
// linear here, so the lock always sees plain rows):
//   0x18280086, 0x18280186, 0x18280106, 0x28280106  32-bit ARGB, big-endian words A<<24|R<<16|G<<8|B
//   0x04900002, 0x04900102                          8-bit alpha
//   0x2D200196, 0x1A220197                          32-bit depth and stencil
//   0x1A200054                                      DXT5 blocks (below)
// Any other code is refused. Rows of the 32-bit and alpha formats start 256 bytes apart at least: the
// pitch is width × bytes per texel rounded up to a multiple of 256.
//
// DXT5: rows of 4×4 blocks, pitch bytes from one block row to the next. A block is 16 bytes read as
// eight big-endian 16-bit words: alpha 0 and 1 (the low and high byte of word 0), the 48 bits of alpha
// indices (words 1..3, least significant first), colour 0 and 1 (RGB 5:6:5, words 4 and 5) and the 32
// bits of colour indices (words 6 and 7, least significant first). Draws decode a DXT5 texture once
// into a host copy, which GfxDeviceHelper4e30 and the texture's destruction drop.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::gfx {

inline constexpr uint32_t kTextureHeaderSize = 52;

// What a header stands for (its kind word): the marker in the upper half, the kind in the lower.
inline constexpr uint32_t kResourceMarker = 0x47520000;
enum class ResourceKind : uint32_t {
  kTexture = 1,
  kSurface = 2,
  kVertexShader = 3,
  kPixelShader = 4,
  kVertexDeclaration = 5,
};

// The header every resource has.
struct Resource {
  be<uint32_t> kind;             // kResourceMarker | ResourceKind; 0 in a header not set up
  be<uint32_t> reference_count;  // destroyed at 0; a title header starts at 0 and counts bindings only
  be<uint32_t> lock_count;       // 1 while level 0 is locked
  be<uint32_t> format;           // texel format code
  be<uint32_t> width;
  be<uint32_t> height;
  be<uint32_t> pitch;            // bytes from one row (of blocks, for DXT5) to the next
  GuestPtr<uint8_t> texels;      // level 0; shaders: their microcode
  be<uint32_t> levels;
  be<uint32_t> usage;
  be<uint32_t> source;           // a level's surface: its texture; a declaration: its element count
  be<uint32_t> size;             // bytes of texels; surfaces: whole 5120-byte tiles
  be<uint32_t> flags;            // kResourceOwnsTexels, kResourceTitleHeader
};
GUEST_FIELD(Resource, kind, 0);
GUEST_FIELD(Resource, reference_count, 4);
GUEST_FIELD(Resource, lock_count, 8);
GUEST_FIELD(Resource, format, 12);
GUEST_FIELD(Resource, width, 16);
GUEST_FIELD(Resource, height, 20);
GUEST_FIELD(Resource, pitch, 24);
GUEST_FIELD(Resource, texels, 28);
GUEST_FIELD(Resource, levels, 32);
GUEST_FIELD(Resource, usage, 36);
GUEST_FIELD(Resource, source, 40);
GUEST_FIELD(Resource, size, 44);
GUEST_FIELD(Resource, flags, 48);
GUEST_SIZE(Resource, kTextureHeaderSize);

// Flags: the runtime allocated the texels and frees them with the resource; the title allocated the
// header and set it up (GfxRelocateResourceHeaderB), so the runtime never frees it.
inline constexpr uint32_t kResourceOwnsTexels = 0x1;
inline constexpr uint32_t kResourceTitleHeader = 0x2;

struct Texture {
  using GuestBase = Resource;
  Resource header;
};
GUEST_SIZE(Texture, kTextureHeaderSize);

// A colour or depth surface: one of its own, or level 0 of a texture.
struct Surface {
  using GuestBase = Resource;
  Resource header;
};
GUEST_SIZE(Surface, kTextureHeaderSize);

// Surface memory comes in tiles of this many bytes.
inline constexpr uint32_t kSurfaceTileBytes = 5120;
// The largest side of a texture or surface.
inline constexpr uint32_t kMaxTextureSide = 8192;

inline constexpr uint32_t kTextureFormatArgb8888 = 0x18280086;
inline constexpr uint32_t kTextureFormatAlpha8 = 0x04900002;
inline constexpr uint32_t kTextureFormatTiled = 0x100;
inline constexpr uint32_t kTextureFormatFrameArgb = 0x28280106;
inline constexpr uint32_t kTextureFormatExtraArgb = 0x18280106;
inline constexpr uint32_t kTextureFormatDepth = 0x2D200196;
inline constexpr uint32_t kTextureFormatDepthStencil = 0x1A220197;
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

// Level 0 of a texture or surface, as the level queries describe it.
struct LevelDescription {
  be<uint32_t> format;
  be<uint32_t> width;
  be<uint32_t> height;
  be<uint32_t> pitch;
  be<uint32_t> size;
  be<uint32_t> kind;
  Pad<8> reserved;
};
GUEST_FIELD(LevelDescription, width, 4);
GUEST_FIELD(LevelDescription, height, 8);
GUEST_SIZE(LevelDescription, 32);

// A texture's layout as GfxTextureLayoutQuery reports it.
struct TextureLayout {
  be<uint32_t> format;
  be<uint32_t> size;
  be<uint32_t> pitch;
  GuestPtr<uint8_t> texels;
  be<uint32_t> levels;
  be<uint32_t> usage;
  be<uint32_t> width;
  be<uint32_t> height;
};
GUEST_FIELD(TextureLayout, width, 24);
GUEST_FIELD(TextureLayout, height, 28);
GUEST_SIZE(TextureLayout, 32);

// Locks level 0 of a texture or surface (level must be 0; the rectangle and flags are not used): the
// record gets the pitch and the first texel. 0 on success; a header with no texels gives 1 and writes
// nothing.
TITLE_FUNCTION(0x822C7520, uint32_t, GfxTextureHeaderInit,
               (GuestPtr<Resource> resource, uint32_t level, GuestPtr<LockedLevel> out, GuestPtr<void> rectangle,
                uint32_t flags));
TITLE_FUNCTION(0x822C7840, uint32_t, GfxTextureHeaderInitB,
               (GuestPtr<Resource> resource, GuestPtr<LockedLevel> out, GuestPtr<void> rectangle, uint32_t flags));
// Ends the access a lock began (a texel change reaches the next draw).
TITLE_FUNCTION(0x822C5B28, void, GfxTextureHeaderSetAddress, (GuestPtr<Resource> resource, uint32_t level));
TITLE_FUNCTION(0x822C5B40, void, GfxTextureHeaderSetAddressB, (GuestPtr<Resource> resource));
// Waits until drawing no longer uses the resource: every draw here finishes at its call, so it returns.
TITLE_FUNCTION_AUTO(void, GfxBlockOnResource, (GuestPtr<Resource> resource));
// Sets up a texture header that the title allocated: (width, height, levels, usage, format, two
// unused words, a word the runtime's default set-up passes as -1, pitch, header, two unused words).
// The header then describes a texture whose texels the title places with GfxRelocateResourceHeader
// and still owns. Result: the bytes of level 0 (pitch × rows), 0 when refused (unknown format, a side
// of 0 or above 8192, no header), with nothing written.
TITLE_FUNCTION_AUTO(uint32_t, GfxRelocateResourceHeaderB,
                    (uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                     uint32_t reserved1, uint32_t reserved2, uint32_t default_word, uint32_t pitch,
                     GuestPtr<Texture> header, uint32_t reserved3, uint32_t reserved4));
// Points a header the title set up at its texels.
TITLE_FUNCTION_AUTO(void, GfxRelocateResourceHeader, (GuestPtr<Texture> header, GuestPtr<uint8_t> texels));

}  // namespace rex::gfx
