// The image base class: a pixel size, a grid of cels, an optional cel animation and the path the image
// was loaded from. The layout is complete; virtual operations are declared as far as they are used.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct CelAnimation;

struct Image {
  be<uint32_t> vtable;
  uint8_t drawn;  // set on the source image of a blit
  Pad<3> pad5;
  rex::stl::StlString path;  // the path the image was loaded from
  be<int32_t> width;
  be<int32_t> height;
  be<int32_t> celRows;
  be<int32_t> celColumns;
  GuestPtr<CelAnimation> celAnimation;  // owned, or null
};
GUEST_FIELD(Image, vtable, 0);
GUEST_FIELD(Image, drawn, 4);
GUEST_FIELD(Image, path, 8);
GUEST_FIELD(Image, width, 36);
GUEST_FIELD(Image, height, 40);
GUEST_FIELD(Image, celRows, 44);
GUEST_FIELD(Image, celColumns, 48);
GUEST_FIELD(Image, celAnimation, 52);
GUEST_SIZE(Image, 56);

inline constexpr uint32_t kImageVtable = 0x82064A5C;

// The image's virtual interface as far as it is used (the deleting destructor frees the memory when bit
// 0 of the flags is set). The table is longer; the interface ends at the last slot used here.
// (The interface names its object type by an alias: the interface's Image() would hide the class name.)
using ImagePtr = GuestPtr<Image>;
#define IMAGE_VIRTUALS(X)                                                           \
  X(0, DeletingDestructor, ImagePtr, (ImagePtr image, uint32_t flags), REX_NO_BASE) \
  X(4, Prepare, void, (ImagePtr image), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ImageVt, 2, IMAGE_VIRTUALS);  // Prepare: before the image is drawn from

// The run-time type tests: the image as a memory image or as a texture image, else null.
struct MemoryImage;
struct TextureImage;
TITLE_IMPORT(0x837FE400, GuestPtr<MemoryImage>, ImageAsMemoryImage, (GuestPtr<Image> image));
TITLE_IMPORT(0x837FE438, GuestPtr<TextureImage>, ImageAsTextureImage, (GuestPtr<Image> image));
// Copies the image attributes (cels and animation) of source.
TITLE_IMPORT(0x837FE404, void, ImageCopyAttributes, (GuestPtr<Image> image, GuestPtr<Image> source));

}  // namespace title::framework
