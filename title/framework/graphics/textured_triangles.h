// Drawing textured triangles: the caller's triangles go to the destination image unchanged, with the
// context's translation, clip, tint, drawing mode and smoothing.
#pragma once

#include <cstdint>

#include "framework/graphics/graphics.h"
#include "framework/images/image.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

// Draws count triangles (three vertices each) of the texture. The tint is the context's colour when
// images are tinted, else white. Nothing is checked: the image takes the count as it comes.
TITLE_FUNCTION(0x8249B408, void, GraphicsDrawTrianglesTex,
               (GuestPtr<Graphics> graphics, GuestPtr<Image> texture, GuestPtr<TriVertex> triangles, int32_t count));
// Draws the one triangle first, second, third.
TITLE_FUNCTION_AUTO(void, GraphicsDrawTriangleTex,
                    (GuestPtr<Graphics> graphics, GuestPtr<Image> texture, GuestPtr<TriVertex> first,
                     GuestPtr<TriVertex> second, GuestPtr<TriVertex> third));

}  // namespace title::framework
