// The image base class: a pixel size, a grid of cels, an optional cel animation and the path the image
// was loaded from. The layout is complete; virtual operations are declared as far as they are used.
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/widgets/rect.h"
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

// A polygon vertex, in the caller's untranslated space.
struct Point {
  be<int32_t> x;
  be<int32_t> y;
};
GUEST_FIELD(Point, y, 4);
GUEST_SIZE(Point, 8);

// One run of pixels on one row, in destination coordinates (width >= 1).
struct Span {
  be<int32_t> y;
  be<int32_t> x;
  be<int32_t> width;
};
GUEST_FIELD(Span, x, 4);
GUEST_FIELD(Span, width, 8);
GUEST_SIZE(Span, 12);

// A vertex of a textured triangle; three consecutive ones make a triangle.
struct TriVertex {
  be<float> x;
  be<float> y;
  Pad<8> pad8;
  be<uint32_t> colour;  // 0xAARRGGBB; 0 takes the draw's colour
  Pad<4> pad20;
  be<float> u;  // 0 at the texture's left edge, 1 at its right
  be<float> v;  // 0 at the top, 1 at the bottom
};
GUEST_FIELD(TriVertex, y, 4);
GUEST_FIELD(TriVertex, colour, 16);
GUEST_FIELD(TriVertex, u, 24);
GUEST_FIELD(TriVertex, v, 28);
GUEST_SIZE(TriVertex, 32);

// The image's virtual interface as far as it is used (the deleting destructor frees the memory when bit
// 0 of the flags is set). The table is longer; the interface ends at the last slot used here.
// (The interface names its object type by an alias: the interface's Image() would hide the class name.)
using ImagePtr = GuestPtr<Image>;
// FillConvexPolygon: offered a polygon its caller declares convex (untranslated vertices, the offset to
// add, the clip); true when the image drew it. FillSpans and FillSpansCoverage fill clipped spans, the
// second weighting pixel (x, y) by coverage[(y - top) * stride + (x - left)] (0 nothing, 255 full).
// BltTrianglesTex draws textured triangles offset by (x, y), clipped and tinted.
#define IMAGE_VIRTUALS(X)                                                                                   \
  X(0, DeletingDestructor, ImagePtr, (ImagePtr image, uint32_t flags), REX_NO_BASE)                         \
  X(4, Prepare, void, (ImagePtr image), REX_NO_BASE)                                                        \
  X(8, FillConvexPolygon, bool,                                                                             \
    (ImagePtr image, GuestPtr<Point> vertices, int32_t count, GuestPtr<Rect> clip, GuestPtr<Color> colour,  \
     int32_t mode, int32_t offsetX, int32_t offsetY, bool convex),                                          \
    REX_NO_BASE)                                                                                            \
  X(32, FillSpans, void,                                                                                    \
    (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode), REX_NO_BASE) \
  X(36, FillSpansCoverage, void,                                                                            \
    (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode,             \
     GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride, int32_t height),                \
    REX_NO_BASE)                                                                                            \
  X(72, BltTrianglesTex, void,                                                                              \
    (ImagePtr image, ImagePtr texture, GuestPtr<TriVertex> triangles, int32_t count, GuestPtr<Rect> clip,   \
     GuestPtr<Color> tint, int32_t mode, float offsetX, float offsetY, bool smooth),                        \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ImageVt, 23, IMAGE_VIRTUALS);  // Prepare: before the image is drawn from

// The run-time type tests: the image as a memory image or as a texture image, else null.
struct MemoryImage;
struct TextureImage;
TITLE_IMPORT(0x837FE400, GuestPtr<MemoryImage>, ImageAsMemoryImage, (GuestPtr<Image> image));
TITLE_IMPORT(0x837FE438, GuestPtr<TextureImage>, ImageAsTextureImage, (GuestPtr<Image> image));
// Copies the image attributes (cels and animation) of source.
TITLE_IMPORT(0x837FE404, void, ImageCopyAttributes, (GuestPtr<Image> image, GuestPtr<Image> source));

}  // namespace title::framework
