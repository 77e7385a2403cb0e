// The drawing context: a destination image, a colour, a font and the drawing state. The layout is
// partial: the fields that image operations read by offset; the size is the class's.
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/graphics/font.h"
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
  Pad<68> pad0;
  be<int32_t> drawMode;    // passed to the image's drawing operations
  uint8_t colorizeImages;  // image draws are tinted with the context's colour
  uint8_t fastStretch;     // passed to the stretched image draws
  Pad<1> pad74;
  uint8_t smoothing;  // passed to the transformed image draws
  Pad<76> pad76;
};
GUEST_FIELD(Graphics, drawMode, 68);
GUEST_FIELD(Graphics, colorizeImages, 72);
GUEST_FIELD(Graphics, fastStretch, 73);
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
// Draws a wide text with its baseline at y.
TITLE_IMPORT(0x8249B1A0, void, GraphicsDrawString,
             (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y));

}  // namespace title::framework
