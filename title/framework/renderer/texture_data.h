// The render device's record of an image's textures: a grid of texture pieces. The layout is complete.
#pragma once

#include <cstdint>

#include "rex/containers/vector.h"
#include "rex/gfx/texture.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct MemoryImage;

// One texture of the grid.
struct TexturePiece {
  GuestPtr<rex::gfx::Texture> texture;  // owned
  be<int32_t> width;                    // in texels
  be<int32_t> height;
  uint8_t ownsHeader;  // the texture's header was allocated by title code and is freed with it
  Pad<3> pad13;

  // Copied bytewise; the record's release frees the texture, never the vector.
  static constexpr bool kGuestPlainData = true;
};
GUEST_FIELD(TexturePiece, texture, 0);
GUEST_FIELD(TexturePiece, width, 4);
GUEST_FIELD(TexturePiece, height, 8);
GUEST_FIELD(TexturePiece, ownsHeader, 12);
GUEST_SIZE(TexturePiece, 16);

struct TextureData {
  rex::stl::GuestVector<TexturePiece> pieces;  // row by row
  be<int32_t> builtWidth;  // the image's size when the pieces were built
  be<int32_t> builtHeight;
  be<int32_t> columns;  // pieces per row
  be<int32_t> rows;     // pieces per column
  be<int32_t> pieceWidth;
  be<int32_t> pieceHeight;
  be<int32_t> builtRevision;  // the image's change count at the last build
  be<int32_t> textureBytes;
  be<float> maxU;           // image width / piece width
  be<float> maxV;           // image height / piece height
  be<int32_t> format;       // kTextureFormatArgb8888 ...
  be<uint32_t> builtFlags;  // the image's flags at the last build
};
GUEST_FIELD(TextureData, pieces, 0);
GUEST_FIELD(TextureData, builtWidth, 24);
GUEST_FIELD(TextureData, builtHeight, 28);
GUEST_FIELD(TextureData, columns, 32);
GUEST_FIELD(TextureData, rows, 36);
GUEST_FIELD(TextureData, pieceWidth, 40);
GUEST_FIELD(TextureData, pieceHeight, 44);
GUEST_FIELD(TextureData, builtRevision, 48);
GUEST_FIELD(TextureData, textureBytes, 52);
GUEST_FIELD(TextureData, maxU, 56);
GUEST_FIELD(TextureData, maxV, 60);
GUEST_FIELD(TextureData, format, 64);
GUEST_FIELD(TextureData, builtFlags, 68);
GUEST_SIZE(TextureData, 72);

// TextureData::format.
inline constexpr int32_t kTextureFormatArgb8888 = 1;
inline constexpr int32_t kTextureFormatAlpha8 = 16;

TITLE_IMPORT(0x824A3598, GuestPtr<TextureData>, TextureDataConstruct, (GuestPtr<TextureData> record));
TITLE_IMPORT(0x824A3BE0, void, TextureDataCreateTextures, (GuestPtr<TextureData> record, GuestPtr<MemoryImage> image));

}  // namespace title::framework
