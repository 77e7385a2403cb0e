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

struct Graphics {
  Pad<12> pad0;
  be<float> transY;  // translation added to every y coordinate
  Pad<16> pad16;
  Rect clipRect;           // in destination coordinates, half-open
  Color color;             // current colour
  GuestPtr<Font> font;     // current font, not owned; null when none is set
  be<int32_t> drawMode;    // passed to the image's drawing operations
  uint8_t colorizeImages;  // image draws are tinted with the context's colour
  uint8_t fastStretch;     // passed to the stretched image draws
  uint8_t colorCodes;      // text drawing interprets colour codes introduced by '^'
  uint8_t smoothing;  // passed to the transformed image draws
  Pad<76> pad76;
};
GUEST_FIELD(Graphics, transY, 12);
GUEST_FIELD(Graphics, clipRect, 32);
GUEST_FIELD(Graphics, color, 48);
GUEST_FIELD(Graphics, font, 64);
GUEST_FIELD(Graphics, drawMode, 68);
GUEST_FIELD(Graphics, colorizeImages, 72);
GUEST_FIELD(Graphics, fastStretch, 73);
GUEST_FIELD(Graphics, colorCodes, 74);
GUEST_FIELD(Graphics, smoothing, 75);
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
// Draws a wide text with its baseline at y through the current font, without colour codes; nothing
// without a font.
TITLE_FUNCTION(0x8249B1A0, void, GraphicsDrawString,
               (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y));

}  // namespace title::framework
