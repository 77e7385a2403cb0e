#include "framework/graphics/polygon_fill.h"

#include <cstring>
#include <limits>

#include "framework/graphics/polygon_scan.h"
#include "rex/calls.h"
#include "rex/image.h"

namespace title::framework {

namespace {

const rex::image::SyntheticData kPolyVertices{rex::image::Words({0}), "polyVertices", 4};

}  // namespace

namespace detail {

GuestPtr<GuestPtr<Point>> PolyVertices() { return kPolyVertices.As<GuestPtr<Point>>(); }

PolyBounds ClipBounds(const Graphics& graphics) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const int64_t x = graphics.clipRect.x.get(), y = graphics.clipRect.y.get();
  return {x, y, std::min(kMax, x + graphics.clipRect.width.get() - 1),
          std::min(kMax, y + graphics.clipRect.height.get() - 1)};
}

uint32_t SaturatedSize(int32_t count, uint32_t size) {
  const uint64_t bytes = static_cast<uint64_t>(static_cast<uint32_t>(count)) * size;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

PolyScratch::PolyScratch(GuestPtr<Graphics> graphics, int32_t count)
    : index_(rex::crt::OperatorNew(SaturatedSize(count, 4))) {
  try {
    edges_ = rex::crt::OperatorNew(SaturatedSize(count, sizeof(PolyEdge)));
  } catch (...) {
    rex::crt::OperatorDelete(index_.address());
    throw;
  }
  graphics->polyEdges = GuestPtr<PolyEdge>(edges_);
  graphics->polyEdgeCount = 0;
}

PolyScratch::~PolyScratch() {
  rex::crt::OperatorDelete(index_.address());
  rex::crt::OperatorDelete(edges_);
}

SpanBatch::SpanBatch(GuestPtr<Graphics> graphics, GuestPtr<Span> buffer, int32_t capacity, const Coverage* coverage)
    : graphics_(graphics), buffer_(buffer), spans_(buffer.get()), capacity_(capacity), coverage_(coverage) {}

void SpanBatch::Flush() {
  Graphics* context = graphics_.get();
  const GuestPtr<Color> colour = GuestPtr<Color>::FromHost(&context->color);
  if (coverage_) {
    ImageVt::FillSpansCoverage(context->destImage, buffer_, stored_, colour, context->drawMode.get(), coverage_->map,
                               coverage_->left, coverage_->top, coverage_->stride, coverage_->height);
  } else {
    ImageVt::FillSpans(context->destImage, buffer_, stored_, colour, context->drawMode.get());
  }
  stored_ = 0;
}

int32_t SpanCapacity(const Point* vertices, int32_t count, int64_t top, int64_t lastRow) {
  int64_t low = vertices[0].y.get(), high = low;
  for (int32_t i = 1; i < count; ++i) {
    low = std::min<int64_t>(low, vertices[i].y.get());
    high = std::max<int64_t>(high, vertices[i].y.get());
  }
  // The translation moves the rows but adds at most one to their number.
  const int64_t rows = std::max<int64_t>(0, std::min(high - low + 2, lastRow - top + 1));
  const int64_t per_row = std::max(1, count / 2);
  return static_cast<int32_t>(std::clamp<int64_t>(rows * per_row, 1, kPolySpanBatch));
}

}  // namespace detail

void GraphicsFillPolygonBody(GuestPtr<Graphics> graphics, GuestPtr<Point> vertices, int32_t count, bool convex) {
  Graphics* context = graphics.get();
  if (convex && ImageVt::FillConvexPolygon(context->destImage, vertices, count,
                                           GuestPtr<Rect>::FromHost(&context->clipRect),
                                           GuestPtr<Color>::FromHost(&context->color), context->drawMode.get(),
                                           rex::TruncateToInt32(context->transX.get()),
                                           rex::TruncateToInt32(context->transY.get()), convex)) {
    return;
  }
  const detail::PolyBounds bounds = detail::ClipBounds(*context);
  context->polyVertexCount = count;
  *detail::PolyVertices() = vertices;
  if (count <= 0) return;

  rex::GuestFrame frame(rex::CallingContext());
  const int32_t capacity = detail::SpanCapacity(vertices.get(), count, bounds.top, bounds.lastRow);
  detail::SpanBatch batch(graphics, GuestPtr<Span>(frame.Allocate(capacity * sizeof(Span), 8)), capacity, nullptr);
  constexpr double kOffset = data::kPolySampleOffset;
  detail::ScanPolygon(graphics, vertices, count, bounds.top, bounds.lastRow,
                      [&](int32_t y, const PolyEdge& a, const PolyEdge& b) {
                        const int64_t left = std::max(bounds.left, rex::TruncateToInt64(std::ceil(a.x.get() - kOffset)));
                        const int64_t right =
                            std::min(bounds.lastColumn, rex::TruncateToInt64(std::floor(b.x.get() - kOffset)));
                        if (left <= right) {
                          batch.Add(y, static_cast<int32_t>(left), static_cast<int32_t>(right - left + 1));
                        }
                      });
  batch.Finish();
}
TITLE_ENTRY(GraphicsFillPolygon);

void GraphicsPolyInsertEdgeBody(GuestPtr<Graphics> graphics, int32_t vertex, int32_t y) {
  Graphics* context = graphics.get();
  const int32_t count = context->polyVertexCount.get();
  const int32_t used = context->polyEdgeCount.get();
  if (used >= count) return;  // every edge is in already
  const Point* vertices = detail::PolyVertices()->get();
  const int32_t next = vertex == count - 1 ? 0 : vertex + 1;
  const bool forward = vertices[vertex].y.get() < vertices[next].y.get();
  const Point& upper = vertices[forward ? vertex : next];
  const Point& lower = vertices[forward ? next : vertex];
  const double ux = upper.x.get(), uy = upper.y.get();
  const double dx = static_cast<double>(int64_t{lower.x.get()} - upper.x.get()) /
                    static_cast<double>(int64_t{lower.y.get()} - upper.y.get());
  const double trans_x = context->transX.get(), trans_y = context->transY.get();
  PolyEdge& edge = context->polyEdges.get()[used];
  edge.x = (ux + (((y + data::kPolySampleOffset) - uy) - trans_y) * dx) + trans_x;
  edge.dx = dx;
  edge.vertex = vertex;
  // In destination coordinates, like the spans the anti-aliased fill walks.
  edge.lineIntercept = (uy + trans_y) - (data::kPolySlopeUnit / dx) * (ux + trans_x);
  context->polyEdgeCount = used + 1;
}
TITLE_ENTRY(GraphicsPolyInsertEdge);

void GraphicsPolyDeleteEdgeBody(GuestPtr<Graphics> graphics, int32_t vertex) {
  Graphics* context = graphics.get();
  PolyEdge* edges = context->polyEdges.get();
  const int32_t used = context->polyEdgeCount.get();
  for (int32_t i = 0; i < used; ++i) {
    if (edges[i].vertex.get() != vertex) continue;
    std::memmove(&edges[i], &edges[i + 1], sizeof(PolyEdge) * static_cast<size_t>(used - i - 1));
    context->polyEdgeCount = used - 1;
    return;
  }
}
TITLE_ENTRY(GraphicsPolyDeleteEdge);

int32_t ComparePolyVertexYBody(GuestPtr<be<int32_t>> a, GuestPtr<be<int32_t>> b) {
  const Point* vertices = detail::PolyVertices()->get();
  return vertices[a->get()].y.get() <= vertices[b->get()].y.get() ? -1 : 1;
}
TITLE_ENTRY(ComparePolyVertexY);

int32_t ComparePolyEdgeXBody(GuestPtr<PolyEdge> a, GuestPtr<PolyEdge> b) { return a->x.get() <= b->x.get() ? -1 : 1; }
TITLE_ENTRY(ComparePolyEdgeX);

}  // namespace title::framework
