// The drawing context: a destination image, a colour, a font and the drawing state. The layout is
// partial: the fields that image operations read by offset; the size is the class's.
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/graphics/font.h"
#include "framework/widgets/rect.h"
#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct Image;
struct PolyEdge;

struct Graphics {
  be<uint32_t> vtable;
  GuestPtr<Image> destImage;  // every primitive goes to this image; not owned
  be<float> transX;           // added to every x coordinate
  be<float> transY;           // added to every y coordinate
  Pad<16> pad16;
  Rect clipRect;  // destination coordinates, translation applied; half-open
  Color color;
  Pad<4> pad64;
  be<int32_t> drawMode;    // passed to the image's drawing operations
  uint8_t colorizeImages;  // image draws are tinted with the context's colour
  uint8_t fastStretch;     // passed to the stretched image draws
  Pad<1> pad74;
  uint8_t smoothing;  // passed to the transformed image draws
  Pad<36> pad76;
  // Scratch of one polygon fill: never copied or pushed.
  GuestPtr<PolyEdge> polyEdges;  // the active edges of the polygon being filled
  be<int32_t> polyEdgeCount;     // entries of polyEdges in use
  be<int32_t> polyVertexCount;   // the polygon's vertex count
  Pad<28> pad124;
};
GUEST_FIELD(Graphics, destImage, 4);
GUEST_FIELD(Graphics, transX, 8);
GUEST_FIELD(Graphics, transY, 12);
GUEST_FIELD(Graphics, clipRect, 32);
GUEST_FIELD(Graphics, color, 48);
GUEST_FIELD(Graphics, drawMode, 68);
GUEST_FIELD(Graphics, colorizeImages, 72);
GUEST_FIELD(Graphics, fastStretch, 73);
GUEST_FIELD(Graphics, smoothing, 75);
GUEST_FIELD(Graphics, polyEdges, 112);
GUEST_FIELD(Graphics, polyEdgeCount, 116);
GUEST_FIELD(Graphics, polyVertexCount, 120);
GUEST_SIZE(Graphics, 152);

// A new drawing context on the image.
TITLE_IMPORT(0x8249DBE0, GuestPtr<Graphics>, GraphicsForImage, (GuestPtr<Image> image));
// Ends a context made by GraphicsForImage.
TITLE_IMPORT(0x8249DD50, void, GraphicsDestruct, (GuestPtr<Graphics> graphics));
TITLE_IMPORT(0x8249D0E8, void, GraphicsDrawImage,
             (GuestPtr<Graphics> graphics, GuestPtr<Image> image, int32_t x, int32_t y));
TITLE_IMPORT(0x8249A0B8, void, GraphicsSetFont, (GuestPtr<Graphics> graphics, GuestPtr<Font> font));
TITLE_IMPORT(0x8249A0C0, void, GraphicsSetColor, (GuestPtr<Graphics> graphics, GuestPtr<Color> color));
TITLE_IMPORT(0x8249B650, void, GraphicsFillRect,
             (GuestPtr<Graphics> graphics, int32_t x, int32_t y, int32_t width, int32_t height));
// Draws a wide text with its baseline at y.
TITLE_IMPORT(0x8249B1A0, void, GraphicsDrawString,
             (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y));

}  // namespace title::framework
