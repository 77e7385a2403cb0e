// Filling polygons with the context's colour: the polygon is scan-converted into horizontal spans
// (even-odd rule, each pixel sampled at its centre offset, framework_data.h) that go to the destination
// image, unless a polygon declared convex is drawn by the image itself. The anti-aliased fill
// (antialias_fill.h) shares the edge bookkeeping.
#pragma once

#include <cstdint>

#include "framework/graphics/graphics.h"
#include "framework/images/image.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

// One active edge: the edge from vertex `vertex` to the next one (0 after the last).
struct PolyEdge {
  be<double> x;              // destination x where the edge crosses the current scan line's sample row
  be<double> dx;             // change of x per scan line
  be<int32_t> vertex;        // the edge's first vertex, which names the edge
  Pad<4> pad20;
  be<double> lineIntercept;  // c of the edge's line y = (slope unit / dx) * x + c, destination coordinates
};
GUEST_FIELD(PolyEdge, x, 0);
GUEST_FIELD(PolyEdge, dx, 8);
GUEST_FIELD(PolyEdge, vertex, 16);
GUEST_FIELD(PolyEdge, lineIntercept, 24);
GUEST_SIZE(PolyEdge, 32);

// The spans of one fill are handed to the image in batches of at most this many.
inline constexpr int32_t kPolySpanBatch = 8192;

// Fills the polygon (count vertices, untranslated) with the colour in the drawing mode. A polygon
// declared convex is first offered to the image's FillConvexPolygon. Past kPolySpanBatch spans the
// batch is handed over and the fill goes on; FillSpans is called once more at the end, also with no
// spans. A count of 0 or less draws nothing.
TITLE_FUNCTION_AUTO(void, GraphicsFillPolygon,
                    (GuestPtr<Graphics> graphics, GuestPtr<Point> vertices, int32_t count, bool convex));
// Appends the edge that starts at the vertex to the active edges, placed on scan line y.
TITLE_FUNCTION_AUTO(void, GraphicsPolyInsertEdge, (GuestPtr<Graphics> graphics, int32_t vertex, int32_t y));
// Removes the active edge that starts at the vertex, if there is one; the others keep their order.
TITLE_FUNCTION_AUTO(void, GraphicsPolyDeleteEdge, (GuestPtr<Graphics> graphics, int32_t vertex));
// Orders of vertex indices by the y of the vertices of the fill under way, and of edges by x: -1 when
// the first is at or before the second, else 1.
TITLE_FUNCTION_AUTO(int32_t, ComparePolyVertexY, (GuestPtr<be<int32_t>> a, GuestPtr<be<int32_t>> b));
TITLE_FUNCTION_AUTO(int32_t, ComparePolyEdgeX, (GuestPtr<PolyEdge> a, GuestPtr<PolyEdge> b));

namespace detail {
// The vertex list of the fill under way (a framework-wide word).
GuestPtr<GuestPtr<Point>> PolyVertices();
}  // namespace detail

}  // namespace title::framework
