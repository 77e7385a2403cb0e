// The memory image: an image whose picture lives in guest memory (0xAARRGGBB words, or indices into a
// 256-colour table). The layout is complete; virtual operations are declared as far as they are used.
#pragma once

#include <cstdint>

#include "framework/images/image.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::app {
struct AppBase;
}

namespace title::framework {

struct TextureData;

struct MemoryImage {
  using GuestBase = Image;
  Image image;
  GuestPtr<be<uint32_t>> bits;  // 32-bit pixels, width words per row; null when held in another form
  be<int32_t> changeCount;  // grows with every pixel change
  uint8_t ownsBits;         // the pixel array is freed with the image
  Pad<3> pad65;
  GuestPtr<TextureData> textureData;  // the render device's record of the image's textures, or null
  be<uint32_t> imageFlags;            // kImageFlagAlpha8Texture
  GuestPtr<be<uint32_t>> colorTable;  // 256 words of an image held as colour indices, else null
  GuestPtr<uint8_t> colorIndices;     // one byte per pixel, else null
  uint8_t transparencyFixed;          // the two transparency flags are set, no longer computed
  uint8_t hasTransparent;             // some pixel has alpha 0
  uint8_t hasTranslucent;             // some pixel has alpha 1..254
  uint8_t blitHint;
  uint8_t releaseRequested;     // the pixel arrays go once another copy of the picture exists
  uint8_t colorTableRequested;  // the image is to be held as colour indices
  Pad<2> pad90;
  GuestPtr<be<uint32_t>> devicePixels;  // the picture in the display's pixel format, else null
  GuestPtr<uint8_t> alphaRunTable;      // run lengths of equal alpha class, one byte per pixel, else null
  GuestPtr<uint8_t> colorRunTable;      // run lengths of zero and non-zero device colour, likewise
  uint8_t transparencyStale;            // the pixels changed since the transparency flags were computed
  Pad<3> pad105;
  GuestPtr<app::AppBase> app;
};
GUEST_FIELD(MemoryImage, image, 0);
GUEST_FIELD(MemoryImage, bits, 56);
GUEST_FIELD(MemoryImage, changeCount, 60);
GUEST_FIELD(MemoryImage, ownsBits, 64);
GUEST_FIELD(MemoryImage, textureData, 68);
GUEST_FIELD(MemoryImage, imageFlags, 72);
GUEST_FIELD(MemoryImage, colorTable, 76);
GUEST_FIELD(MemoryImage, colorIndices, 80);
GUEST_FIELD(MemoryImage, transparencyFixed, 84);
GUEST_FIELD(MemoryImage, hasTransparent, 85);
GUEST_FIELD(MemoryImage, hasTranslucent, 86);
GUEST_FIELD(MemoryImage, blitHint, 87);
GUEST_FIELD(MemoryImage, releaseRequested, 88);
GUEST_FIELD(MemoryImage, colorTableRequested, 89);
GUEST_FIELD(MemoryImage, devicePixels, 92);
GUEST_FIELD(MemoryImage, alphaRunTable, 96);
GUEST_FIELD(MemoryImage, colorRunTable, 100);
GUEST_FIELD(MemoryImage, transparencyStale, 104);
GUEST_FIELD(MemoryImage, app, 108);
GUEST_SIZE(MemoryImage, 112);

inline constexpr uint32_t kMemoryImageVtable = 0x82068FCC;
// imageFlags: the image's textures hold one alpha byte per pixel.
inline constexpr uint32_t kImageFlagAlpha8Texture = 0x20000000;
// Entries of the colour table.
inline constexpr uint32_t kColorTableEntries = 256;

// The memory image's virtual slots as far as they are used (its image slots are the image's: ImageVt).
// Declared on their own, since where the image's table ends is not known yet; the interface ends at the
// last slot used here. SetPixels: (pixels, width, height, keep).
#define MEMORY_IMAGE_VIRTUALS(X)                                                                                \
  X(140, SetPixels, void,                                                                                       \
    (GuestPtr<MemoryImage> image, GuestPtr<be<uint32_t>> pixels, int32_t width, int32_t height, uint32_t keep), \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(MemoryImageVt, 36, MEMORY_IMAGE_VIRTUALS);

// (image, width, height): new pixels of that size.
TITLE_IMPORT(0x824D5C60, void, MemoryImageCreate, (GuestPtr<MemoryImage> image, int32_t width, int32_t height));
// The 32-bit pixels (made on first use): width × height words.
TITLE_IMPORT(0x824D5CC8, GuestPtr<be<uint32_t>>, MemoryImageGetBits, (GuestPtr<MemoryImage> image));
TITLE_IMPORT(0x824D36D0, void, MemoryImageBitsChanged, (GuestPtr<MemoryImage> image));
// The copy constructor (image, source) -> image.
TITLE_IMPORT(0x824D32D0, GuestPtr<MemoryImage>, MemoryImageCopyConstruct,
             (GuestPtr<MemoryImage> image, GuestPtr<MemoryImage> source));
TITLE_IMPORT(0x824D35B8, void, MemoryImageDestruct, (GuestPtr<MemoryImage> image));
// Virtual operations the application base runs on every registered image (reached by address until
// their slots are declared): every cache dropped; the requested reductions applied again; the pixels
// in the display's format dropped.
TITLE_IMPORT(0x837FE124, void, MemoryImageDropAllCaches, (GuestPtr<MemoryImage> image));
TITLE_IMPORT(0x837FE128, void, MemoryImageReapplyReductions, (GuestPtr<MemoryImage> image));
TITLE_IMPORT(0x837FE12C, void, MemoryImageDropDevicePixels, (GuestPtr<MemoryImage> image));

}  // namespace title::framework
