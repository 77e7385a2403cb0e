// Filling polygons with blended edges: the spans of the polygon fill (polygon_fill.h) go to the image
// with a coverage map over the polygon's bounding box, in destination pixels and cut to the clip
// rectangle: pixels well inside get 255, pixels near an edge less.
#pragma once

#include <cstdint>

#include "framework/graphics/graphics.h"
#include "framework/images/image.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

// The side of the shared coverage map used when the bounding box fits (stride and height both this).
inline constexpr int32_t kPolyCoverageSide = 256;

// Fills the polygon with the colour in the drawing mode, edges weighted by coverage. As the polygon
// fill: the convex hand-off, batches of spans, nothing drawn for a count of 0 or less (the shared map is
// still cleared). A box that fits in kPolyCoverageSide pixels each way uses the shared map; a larger one
// gets a map of its own, and when that cannot be had the fill is logged and draws nothing.
TITLE_FUNCTION_AUTO(void, GraphicsFillPolygonAntialiased,
                    (GuestPtr<Graphics> graphics, GuestPtr<Point> vertices, int32_t count, bool convex));

namespace detail {
// The shared coverage map (kPolyCoverageSide squared bytes).
GuestPtr<uint8_t> PolyCoverageBuffer();
}  // namespace detail

}  // namespace title::framework
