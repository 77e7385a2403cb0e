// The drawing context: a destination image and the drawing state (translation, scale, clip rectangle,
// colour, font, drawing mode and flags). Every primitive ends in one drawing operation of the
// destination image with its geometry translated and clipped.
//
// Destination coordinates: an int coordinate is converted to float, the float translation is added in
// float and the sum truncated toward zero (saturating); widths and heights are never translated. The
// clip rectangle is stored translated and is half-open. The scale applies to image drawing only.
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/graphics/font.h"
#include "framework/images/image.h"
#include "framework/renderer/image_transform.h"
#include "framework/widgets/rect.h"
#include "rex/containers/list.h"
#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct PolyEdge;

// The fields of the copyable drawing state, in their order.
#define GRAPHICS_STATE_FIELDS                                                                             \
  GuestPtr<Image> destImage; /* not owned: every primitive is forwarded to it */                          \
  be<float> transX;          /* added to every x */                                                       \
  be<float> transY;                                                                                       \
  be<float> scaleX; /* image drawing only */                                                              \
  be<float> scaleY;                                                                                       \
  be<float> scaleOrigX; /* the point the scale keeps fixed, translated */                                 \
  be<float> scaleOrigY;                                                                                   \
  Rect clipRect; /* translated, half-open */                                                              \
  Color color;                                                                                            \
  GuestPtr<Font> font;    /* not owned; null for none */                                                  \
  be<int32_t> drawMode;   /* handed to every destination operation */                                     \
  uint8_t colorizeImages; /* image draws are tinted with color, else drawn white */                       \
  uint8_t fastStretch;    /* the stretched draws' last argument: stretch without smoothing */             \
  uint8_t colorCodes;     /* text interprets colour codes */                                              \
  uint8_t linearBlend;    /* smoothing of the transformed and triangle draws */                           \
  uint8_t gpuDestination; /* the destination is drawn by the graphics processor */                        \
  uint8_t useClipBase;    /* ClearClipRect resets to clipBaseRect instead of the image */                 \
  Pad<2> pad_flags;                                                                                       \
  Rect clipBaseRect;                                                                                      \
  Rect parentClipRect; /* the clip of the state this one was last copied from */

// The state that copying, pushing and popping carry.
struct GraphicsState {
  GRAPHICS_STATE_FIELDS
  static constexpr bool kGuestPlainData = true;
};
GUEST_FIELD(GraphicsState, destImage, 0);
GUEST_FIELD(GraphicsState, parentClipRect, 92);
GUEST_SIZE(GraphicsState, 108);

// The context: its vtable word, the state, the polygon fill's scratch fields (never copied) and the
// stack of pushed states.
struct Graphics {
  be<uint32_t> vtable;
  GRAPHICS_STATE_FIELDS
  GuestPtr<PolyEdge> polyEdges;  // the active edges of the polygon being filled
  be<int32_t> polyEdgeCount;
  be<int32_t> polyVertexCount;
  rex::stl::GuestList<GraphicsState> stateStack;  // owned
};
GUEST_FIELD(Graphics, vtable, 0);
GUEST_FIELD(Graphics, destImage, 4);
GUEST_FIELD(Graphics, transX, 8);
GUEST_FIELD(Graphics, transY, 12);
GUEST_FIELD(Graphics, scaleX, 16);
GUEST_FIELD(Graphics, scaleY, 20);
GUEST_FIELD(Graphics, scaleOrigX, 24);
GUEST_FIELD(Graphics, scaleOrigY, 28);
GUEST_FIELD(Graphics, clipRect, 32);
GUEST_FIELD(Graphics, color, 48);
GUEST_FIELD(Graphics, font, 64);
GUEST_FIELD(Graphics, drawMode, 68);
GUEST_FIELD(Graphics, colorizeImages, 72);
GUEST_FIELD(Graphics, fastStretch, 73);
GUEST_FIELD(Graphics, colorCodes, 74);
GUEST_FIELD(Graphics, linearBlend, 75);
GUEST_FIELD(Graphics, gpuDestination, 76);
GUEST_FIELD(Graphics, useClipBase, 77);
GUEST_FIELD(Graphics, clipBaseRect, 80);
GUEST_FIELD(Graphics, parentClipRect, 96);
GUEST_FIELD(Graphics, polyEdges, 112);
GUEST_FIELD(Graphics, polyEdgeCount, 116);
GUEST_FIELD(Graphics, polyVertexCount, 120);
GUEST_FIELD(Graphics, stateStack, 124);
GUEST_SIZE(Graphics, 152);
inline constexpr uint32_t kGraphicsStateOffset = 4;  // where the state lies in the context

// ---- Construction, copying and lifetime --------------------------------------------------------------

// A context on the image (null: the shared empty image): clip (0, 0, width, height), no translation,
// unit scale, opaque black, mode 0, colour codes on, every other flag off. Returns graphics.
TITLE_FUNCTION(0x8249DBE0, GuestPtr<Graphics>, GraphicsForImage, (GuestPtr<Graphics> graphics, GuestPtr<Image> image));
// A context with other's state (its parent clip other's clip) and an empty stack. Returns graphics.
TITLE_FUNCTION(0x8249DB80, GuestPtr<Graphics>, GraphicsCopy, (GuestPtr<Graphics> graphics, GuestPtr<Graphics> other));
// A new heap copy, destroyed through its vtable's deleting destructor.
TITLE_FUNCTION(0x8249DDB0, GuestPtr<Graphics>, GraphicsCreate, (GuestPtr<Graphics> graphics));
// Frees the pushed states and the stack.
TITLE_FUNCTION(0x8249DD50, void, GraphicsDestruct, (GuestPtr<Graphics> graphics));
// The vtable's destructor: GraphicsDestruct, then frees the memory when bit 0 of flags is set.
TITLE_FUNCTION_AUTO(GuestPtr<Graphics>, GraphicsDeletingDestructor, (GuestPtr<Graphics> graphics, uint32_t flags));

#define GRAPHICS_VIRTUALS(X) X(0, DeletingDestructor, GuestPtr<Graphics>, (GuestPtr<Graphics> graphics, uint32_t flags), GraphicsDeletingDestructor)
REX_VIRTUAL_INTERFACE(GraphicsVt, 1, GRAPHICS_VIRTUALS);

// The default state: the three rectangles (0, 0, 0, 0), the colour opaque black; the rest as it was.
TITLE_FUNCTION_AUTO(GuestPtr<GraphicsState>, GraphicsStateConstruct, (GuestPtr<GraphicsState> state));
// Every field of source, then parentClipRect = source's clipRect.
TITLE_FUNCTION_AUTO(void, GraphicsStateCopyStateFrom, (GuestPtr<GraphicsState> state, GuestPtr<GraphicsState> source));
// The state part of a context.
inline GuestPtr<GraphicsState> StateOf(GuestPtr<Graphics> graphics) {
  return GuestPtr<GraphicsState>(graphics.address() + kGraphicsStateOffset);
}

// ---- State stack and accessors -----------------------------------------------------------------------

TITLE_FUNCTION(0x8249F010, void, GraphicsPushState, (GuestPtr<Graphics> graphics));
// Restores the last pushed state and drops it; nothing when none is pushed.
TITLE_FUNCTION(0x8249E360, void, GraphicsPopState, (GuestPtr<Graphics> graphics));

TITLE_FUNCTION(0x8249A0B0, GuestPtr<Font>, GraphicsGetFont, (GuestPtr<Graphics> graphics));
TITLE_FUNCTION(0x8249A0B8, void, GraphicsSetFont, (GuestPtr<Graphics> graphics, GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(GuestPtr<Color>, GraphicsGetColor, (GuestPtr<Graphics> graphics));
TITLE_FUNCTION(0x8249A0C0, void, GraphicsSetColor, (GuestPtr<Graphics> graphics, GuestPtr<Color> color));
TITLE_FUNCTION_AUTO(int32_t, GraphicsGetDrawMode, (GuestPtr<Graphics> graphics));
TITLE_FUNCTION(0x8249A0F0, void, GraphicsSetDrawMode, (GuestPtr<Graphics> graphics, int32_t mode));
TITLE_FUNCTION_AUTO(bool, GraphicsGetColorizeImages, (GuestPtr<Graphics> graphics));
TITLE_FUNCTION(0x8249A100, void, GraphicsSetColorizeImages, (GuestPtr<Graphics> graphics, bool on));
TITLE_FUNCTION_AUTO(bool, GraphicsGetFastStretch, (GuestPtr<Graphics> graphics));
TITLE_FUNCTION(0x8249A110, void, GraphicsSetFastStretch, (GuestPtr<Graphics> graphics, bool on));
TITLE_FUNCTION_AUTO(bool, GraphicsGetLinearBlend, (GuestPtr<Graphics> graphics));
TITLE_FUNCTION(0x8249A120, void, GraphicsSetLinearBlend, (GuestPtr<Graphics> graphics, bool on));

// ---- Translation, scale and clip -----------------------------------------------------------------------

TITLE_FUNCTION(0x8249B4A0, void, GraphicsTranslate, (GuestPtr<Graphics> graphics, int32_t dx, int32_t dy));
TITLE_FUNCTION_AUTO(void, GraphicsTranslateF, (GuestPtr<Graphics> graphics, float dx, float dy));
// The scale of image drawing about (ox, oy), stored translated.
TITLE_FUNCTION(0x8249B508, void, GraphicsSetScale, (GuestPtr<Graphics> graphics, float sx, float sy, float ox, float oy));

// The clip back to the image (or to clipBaseRect when useClipBase is set).
TITLE_FUNCTION(0x8249C4E0, void, GraphicsClearClipRect, (GuestPtr<Graphics> graphics));
// ClearClipRect, then the clip narrowed to the translated rectangle.
TITLE_FUNCTION(0x8249C590, void, GraphicsSetClipRect,
               (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
TITLE_FUNCTION_AUTO(void, GraphicsSetClipRectR, (GuestPtr<Graphics> graphics, GuestPtr<Rect> rect));
// The clip narrowed to the translated rectangle.
TITLE_FUNCTION(0x8249C6A8, void, GraphicsClipRect,
               (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
TITLE_FUNCTION_AUTO(void, GraphicsClipRectR, (GuestPtr<Graphics> graphics, GuestPtr<Rect> rect));
// The clip set as given: no translation, no intersection.
TITLE_FUNCTION_AUTO(void, GraphicsSetClipRectDirect,
                    (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
// The clip back to the parent clip saved by the last state copy.
TITLE_FUNCTION_AUTO(void, GraphicsRestoreParentClipRect, (GuestPtr<Graphics> graphics));

// The current font's width of the text (the caller checks that a font is set).
TITLE_FUNCTION_AUTO(int32_t, GraphicsStringWidth, (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text));
// The translated rectangle, clipped, handed to the destination's ClearRect.
TITLE_FUNCTION_AUTO(void, GraphicsClearRect,
                    (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
TITLE_FUNCTION_AUTO(void, GraphicsClearRectR, (GuestPtr<Graphics> graphics, GuestPtr<Rect> rect));
TITLE_FUNCTION_AUTO(bool, RectEquals, (GuestPtr<Rect> a, GuestPtr<Rect> b));

// ---- Rectangles and lines --------------------------------------------------------------------------------

// Nothing when the colour's alpha is 0.
TITLE_FUNCTION(0x8249B650, void, GraphicsFillRect,
               (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
TITLE_FUNCTION_AUTO(void, GraphicsFillRectR, (GuestPtr<Graphics> graphics, GuestPtr<Rect> rect));
// The outline of the (width + 1) x (height + 1) block at (x, y); nothing when the alpha is 0.
TITLE_FUNCTION(0x8249B730, void, GraphicsDrawRect,
               (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
TITLE_FUNCTION_AUTO(void, GraphicsDrawRectR, (GuestPtr<Graphics> graphics, GuestPtr<Rect> rect));
TITLE_FUNCTION_AUTO(void, GraphicsDrawLine, (GuestPtr<Graphics> graphics, int32_t x1, int32_t y1, int32_t x2, int32_t y2));
TITLE_FUNCTION_AUTO(void, GraphicsDrawLineAlt,
                    (GuestPtr<Graphics> graphics, int32_t x1, int32_t y1, int32_t x2, int32_t y2));
// Clips the segment in place to the clip rectangle (its ends may swap); false when none of it is inside.
TITLE_FUNCTION_AUTO(bool, GraphicsClipLine,
                    (GuestPtr<Graphics> graphics, GuestPtr<be<double>> x1, GuestPtr<be<double>> y1,
                     GuestPtr<be<double>> x2, GuestPtr<be<double>> y2));

// ---- Images --------------------------------------------------------------------------------------------

TITLE_FUNCTION(0x8249D0E8, void, GraphicsDrawImage, (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y));
TITLE_FUNCTION(0x8249BC50, void, GraphicsDrawImageSrc,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, GuestPtr<Rect> src));
TITLE_FUNCTION(0x8249D388, void, GraphicsDrawImageF, (GuestPtr<Graphics> graphics, GuestPtr<Image> image, float x, float y));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageFSrc,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, float x, float y, GuestPtr<Rect> src));
TITLE_FUNCTION(0x8249C058, void, GraphicsDrawImageStretch,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, int32_t width, int32_t height));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageDestSrc,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Rect> dest, GuestPtr<Rect> src));
TITLE_FUNCTION(0x8249D250, void, GraphicsDrawImageMirror,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, bool mirror));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageMirrorSrc,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, GuestPtr<Rect> src,
                     bool mirror));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageMirrorDestSrc,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Rect> dest, GuestPtr<Rect> src,
                     bool mirror));
TITLE_FUNCTION(0x8249C430, void, GraphicsDrawImageMatrix,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Matrix3> matrix, float x, float y));
TITLE_FUNCTION(0x8249CFB8, void, GraphicsDrawImageCel,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, int32_t column, int32_t row));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageCelDest,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Rect> dest, int32_t column,
                     int32_t row));
TITLE_FUNCTION(0x8249DA90, void, GraphicsDrawImageCelIndex,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, int32_t cel));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageCelIndexDest,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Rect> dest, int32_t cel));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageAnim,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, int32_t time));

// ---- Nine-grid boxes: the source cut in thirds, corners at their size ------------------------------------

// Edges and centre tiled.
TITLE_FUNCTION(0x8249DE38, void, GraphicsDrawImageBox,
               (GuestPtr<Graphics> graphics, GuestPtr<Rect> dest, GuestPtr<Image> image, GuestPtr<Rect> src));
TITLE_FUNCTION(0x8249E3C0, void, GraphicsDrawImageBoxWhole,
               (GuestPtr<Graphics> graphics, GuestPtr<Rect> dest, GuestPtr<Image> image));
// Edges and centre stretched.
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageBoxStretch,
                    (GuestPtr<Graphics> graphics, GuestPtr<Rect> dest, GuestPtr<Image> image, GuestPtr<Rect> src));
// Every piece through the matrix, untranslated.
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageBoxMatrix,
                    (GuestPtr<Graphics> graphics, GuestPtr<Rect> dest, GuestPtr<Image> image, GuestPtr<Rect> src,
                     GuestPtr<Matrix3> matrix));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageMatrixPiece,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Matrix3> matrix, float x, float y,
                     GuestPtr<Rect> src));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageMatrixPieceStretched,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Matrix3> matrix, float x, float y,
                     float width, float height, GuestPtr<Rect> src));

// ---- Transformed images ------------------------------------------------------------------------------------

// src may be null (the whole image) in the rotated group. Nothing is drawn without a matrix.
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageRotatedFAbout,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, float x, float y, double angle,
                     float centreX, float centreY, GuestPtr<Rect> src));
TITLE_FUNCTION(0x8249C378, void, GraphicsDrawImageRotatedF,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, float x, float y, double angle, GuestPtr<Rect> src));
TITLE_FUNCTION(0x8249D458, void, GraphicsDrawImageRotated,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, double angle,
                GuestPtr<Rect> src));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageRotatedAbout,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y, double angle,
                     int32_t centreX, int32_t centreY, GuestPtr<Rect> src));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageMatrixSrc,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<Matrix3> matrix, GuestPtr<Rect> src,
                     float x, float y));
// The image placed by the transform with (x, y) its anchor; nothing without a transform or a source.
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageTransformCore,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                     GuestPtr<Rect> src, float x, float y, bool useFloat));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageTransform,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<ImageTransform> transform, float x,
                     float y));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageTransformF,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<ImageTransform> transform, float x,
                     float y));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageTransformSrc,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                     GuestPtr<Rect> src, float x, float y));
TITLE_FUNCTION_AUTO(void, GraphicsDrawImageTransformSrcF,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> image, GuestPtr<ImageTransform> transform,
                     GuestPtr<Rect> src, float x, float y));

// Draws a wide text with its baseline at y through the current font, without colour codes; nothing
// without a font.
TITLE_FUNCTION(0x8249B1A0, void, GraphicsDrawString,
               (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y));

}  // namespace title::framework
