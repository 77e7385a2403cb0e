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

// Records the drawing operations take: a rectangle in floats, a 3 x 3 float matrix (row-major, the
// translation in m02 and m12), a polygon vertex, a span of pixels and a textured triangle's vertex.
struct FRect {
  be<float> x;
  be<float> y;
  be<float> width;
  be<float> height;
  static constexpr bool kGuestPlainData = true;
};
GUEST_SIZE(FRect, 16);

struct Matrix3 {
  be<float> m[9];
  static constexpr bool kGuestPlainData = true;
};
GUEST_SIZE(Matrix3, 36);

struct Point {
  be<int32_t> x;
  be<int32_t> y;
};
GUEST_FIELD(Point, x, 0);
GUEST_FIELD(Point, y, 4);
GUEST_SIZE(Point, 8);

struct Span {
  be<int32_t> y;
  be<int32_t> x;
  be<int32_t> width;
};
GUEST_FIELD(Span, y, 0);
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
GUEST_FIELD(TriVertex, x, 0);
GUEST_FIELD(TriVertex, y, 4);
GUEST_FIELD(TriVertex, colour, 16);
GUEST_FIELD(TriVertex, u, 24);
GUEST_FIELD(TriVertex, v, 28);
GUEST_SIZE(TriVertex, 32);

struct Rect;
struct Color;

// The image's virtual interface as far as it is used (the deleting destructor frees the memory when bit
// 0 of the flags is set). Rectangles and points are in the image's pixels, already translated and
// clipped by the drawing context unless a clip rectangle is passed; the colour is the tint (white draws
// a source untinted) and the mode the context's drawing mode. The table is longer; the interface ends
// at the last slot used here.
// (The interface names its object type by an alias: the interface's Image() would hide the class name.)
using ImagePtr = GuestPtr<Image>;
using RectPtr = GuestPtr<Rect>;
using ColorPtr = GuestPtr<Color>;
using MatrixPtr = GuestPtr<Matrix3>;
#define IMAGE_VIRTUALS(X)                                                                                    \
  X(0, DeletingDestructor, ImagePtr, (ImagePtr image, uint32_t flags), REX_NO_BASE)                          \
  X(4, Prepare, void, (ImagePtr image), REX_NO_BASE)                                                         \
  X(8, FillConvexPolygon, bool,                                                                              \
    (ImagePtr image, GuestPtr<Point> vertices, int32_t count, RectPtr clip, ColorPtr color, int32_t mode,   \
     int32_t offsetX, int32_t offsetY, bool convex),                                                         \
    REX_NO_BASE)                                                                                             \
  X(12, FillRect, void, (ImagePtr image, RectPtr rect, ColorPtr color, int32_t mode), REX_NO_BASE)          \
  X(16, DrawRect, void, (ImagePtr image, RectPtr rect, ColorPtr color, int32_t mode), REX_NO_BASE)          \
  X(20, ClearRect, void, (ImagePtr image, RectPtr rect), REX_NO_BASE)                                        \
  X(24, DrawLine, void,                                                                                      \
    (ImagePtr image, double x1, double y1, double x2, double y2, ColorPtr color, int32_t mode), REX_NO_BASE) \
  X(28, DrawLineAlt, void,                                                                                   \
    (ImagePtr image, double x1, double y1, double x2, double y2, ColorPtr color, int32_t mode), REX_NO_BASE) \
  X(32, FillSpans, void, (ImagePtr image, GuestPtr<Span> spans, int32_t count, ColorPtr color, int32_t mode), \
    REX_NO_BASE)                                                                                             \
  X(36, FillSpansCoverage, void,                                                                             \
    (ImagePtr image, GuestPtr<Span> spans, int32_t count, ColorPtr color, int32_t mode,                     \
     GuestPtr<uint8_t> coverage, int32_t coverageLeft, int32_t coverageTop, int32_t coverageStride,          \
     int32_t coverageHeight),                                                                                \
    REX_NO_BASE)                                                                                             \
  X(40, Blt, void, (ImagePtr image, ImagePtr source, int32_t x, int32_t y, RectPtr src, ColorPtr color,      \
                    int32_t mode),                                                                           \
    REX_NO_BASE)                                                                                             \
  X(44, BltF, void, (ImagePtr image, ImagePtr source, float x, float y, RectPtr src, RectPtr clip,           \
                     ColorPtr color, int32_t mode),                                                          \
    REX_NO_BASE)                                                                                             \
  X(48, BltRotated, void,                                                                                    \
    (ImagePtr image, ImagePtr source, float x, float y, RectPtr src, RectPtr clip, ColorPtr color,           \
     int32_t mode, double angle, float centreX, float centreY),                                              \
    REX_NO_BASE)                                                                                             \
  X(52, StretchBlt, void,                                                                                    \
    (ImagePtr image, ImagePtr source, GuestPtr<FRect> dest, RectPtr src, RectPtr clip, ColorPtr color,       \
     int32_t mode, bool fastStretch),                                                                        \
    REX_NO_BASE)                                                                                             \
  X(60, BltMatrix, void,                                                                                     \
    (ImagePtr image, ImagePtr source, float x, float y, MatrixPtr matrix, RectPtr clip, ColorPtr color,      \
     int32_t mode, RectPtr src, bool smoothing, bool blend),                                                 \
    REX_NO_BASE)                                                                                             \
  X(64, StretchBltMatrixPiece, void,                                                                         \
    (ImagePtr image, ImagePtr source, float x, float y, float width, float height, MatrixPtr matrix,         \
     RectPtr clip, ColorPtr color, int32_t mode, RectPtr src, bool smoothing, bool blend),                   \
    REX_NO_BASE)                                                                                             \
  X(68, BltMatrixPiece, void,                                                                                \
    (ImagePtr image, ImagePtr source, float x, float y, MatrixPtr matrix, RectPtr clip, ColorPtr color,      \
     int32_t mode, RectPtr src, bool smoothing, bool blend),                                                 \
    REX_NO_BASE)                                                                                             \
  X(72, BltTrianglesTex, void,                                                                               \
    (ImagePtr image, ImagePtr texture, GuestPtr<TriVertex> triangles, int32_t count, RectPtr clip,           \
     ColorPtr color, int32_t mode, float offsetX, float offsetY, bool smooth),                               \
    REX_NO_BASE)                                                                                             \
  X(76, BltMirror, void, (ImagePtr image, ImagePtr source, int32_t x, int32_t y, RectPtr src, ColorPtr color, \
                          int32_t mode),                                                                     \
    REX_NO_BASE)                                                                                             \
  X(80, StretchBltMirror, void,                                                                              \
    (ImagePtr image, ImagePtr source, GuestPtr<FRect> dest, RectPtr src, RectPtr clip, ColorPtr color,       \
     int32_t mode, bool fastStretch),                                                                        \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ImageVt, 23, IMAGE_VIRTUALS);  // Prepare: before the image is drawn from

// The width and the height in pixels.
TITLE_IMPORT(0x824AC938, int32_t, ImageGetWidth, (GuestPtr<Image> image));
TITLE_IMPORT(0x824AC940, int32_t, ImageGetHeight, (GuestPtr<Image> image));
// The cel that the image's animation shows at the time; 0 without an animation.
TITLE_IMPORT(0x824ACD88, int32_t, ImageGetAnimCel, (GuestPtr<Image> image, int32_t time));
// The one image of width and height 0 that drawing contexts without a destination draw on.
TITLE_IMPORT(0x837FED00, GuestPtr<Image>, SharedEmptyImage, ());

// The run-time type tests: the image as a memory image or as a texture image, else null.
struct MemoryImage;
struct TextureImage;
TITLE_IMPORT(0x837FE400, GuestPtr<MemoryImage>, ImageAsMemoryImage, (GuestPtr<Image> image));
TITLE_IMPORT(0x837FE438, GuestPtr<TextureImage>, ImageAsTextureImage, (GuestPtr<Image> image));
// Copies the image attributes (cels and animation) of source.
TITLE_IMPORT(0x837FE404, void, ImageCopyAttributes, (GuestPtr<Image> image, GuestPtr<Image> source));

}  // namespace title::framework
