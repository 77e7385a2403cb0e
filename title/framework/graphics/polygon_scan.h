// The scan conversion shared by the two polygon fills: vertex order, active edges, scan lines and the
// batches of spans handed to the image.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/framework_data.h"
#include "framework/graphics/polygon_fill.h"
#include "rex/crt.h"
#include "rex/numeric.h"

namespace title::framework::detail {

// The clip rectangle's inclusive limits, in 64 bits so that no sum wraps; columns and rows stay within
// the int range.
struct PolyBounds {
  int64_t left;
  int64_t top;
  int64_t lastColumn;
  int64_t lastRow;
};
PolyBounds ClipBounds(const Graphics& graphics);

// count × size bytes, or the largest request when that does not fit in 32 bits (which the allocator
// refuses the way it refuses any request too large).
uint32_t SaturatedSize(int32_t count, uint32_t size);

// The index array and the active edges of one fill, from the C runtime's heap; freed on every way out.
class PolyScratch {
 public:
  PolyScratch(GuestPtr<Graphics> graphics, int32_t count);
  ~PolyScratch();
  PolyScratch(const PolyScratch&) = delete;
  PolyScratch& operator=(const PolyScratch&) = delete;
  be<int32_t>* index() const { return index_.get(); }

 private:
  GuestPtr<be<int32_t>> index_;
  uint32_t edges_ = 0;
};

// Spans gathered in a guest buffer and handed to the image in batches: when the buffer is full, and
// once at the end (also with none). With a coverage map, through FillSpansCoverage.
class SpanBatch {
 public:
  struct Coverage {
    GuestPtr<uint8_t> map;
    int32_t left;
    int32_t top;
    int32_t stride;
    int32_t height;
  };
  SpanBatch(GuestPtr<Graphics> graphics, GuestPtr<Span> buffer, int32_t capacity, const Coverage* coverage);
  void Add(int32_t y, int32_t x, int32_t width) {
    if (stored_ == capacity_) Flush();
    Span& span = spans_[stored_++];
    span.y = y;
    span.x = x;
    span.width = width;
  }
  void Finish() { Flush(); }

 private:
  void Flush();
  GuestPtr<Graphics> graphics_;
  GuestPtr<Span> buffer_;
  Span* spans_;
  int32_t capacity_;
  int32_t stored_ = 0;
  const Coverage* coverage_;
};

// Room for the spans of one fill: a batch, or less when the polygon cannot make that many.
int32_t SpanCapacity(const Point* vertices, int32_t count, int64_t top, int64_t lastRow);

// The scan conversion of a polygon of count > 0 vertices over rows top..lastRow: sorts the vertices by
// y, walks the scan lines from the first vertex's to the last one's, inserts and deletes edges at the
// vertices, sorts the active edges by x and calls on_pair(y, a, b) for each pair of crossings left to
// right; both edges then step to the next line. polyVertexCount and polyVertices are set by the caller.
template <typename OnPair>
void ScanPolygon(GuestPtr<Graphics> graphics, GuestPtr<Point> vertices, int32_t count, int64_t top,
                 int64_t lastRow, OnPair&& on_pair) {
  Graphics& context = *graphics.get();
  const Point* vertex = vertices.get();
  PolyScratch scratch(graphics, count);
  be<int32_t>* index = scratch.index();
  for (int32_t k = 0; k < count; ++k) index[k] = k;
  // Ascending y; equal ys in index order (any order of them gives the same spans).
  std::sort(index, index + count, [vertex](be<int32_t> a, be<int32_t> b) {
    const int32_t ya = vertex[a.get()].y.get(), yb = vertex[b.get()].y.get();
    return ya < yb || (ya == yb && a.get() < b.get());
  });

  constexpr double kOffset = data::kPolySampleOffset;
  const float trans_y = context.transY.get();
  auto vertex_y = [&](int32_t v) -> double { return static_cast<float>(static_cast<float>(vertex[v].y.get()) + trans_y); };
  const int64_t first = std::max<int64_t>(
      top, rex::TruncateToInt32(std::ceil((static_cast<double>(vertex[index[0].get()].y.get()) - kOffset) + trans_y)));
  const int64_t last = std::min<int64_t>(
      lastRow,
      rex::TruncateToInt32(std::floor((static_cast<double>(vertex[index[count - 1].get()].y.get()) - kOffset) + trans_y)));

  int32_t k = 0;
  for (int64_t row = first; row <= last; ++row) {
    const int32_t y = static_cast<int32_t>(row);
    const double sample = static_cast<double>(y) + kOffset;
    const double above = static_cast<double>(y) - kOffset;
    while (k < count && vertex_y(index[k].get()) <= sample) {
      const int32_t i = index[k].get();
      const int32_t previous = i == 0 ? count - 1 : i - 1;
      if (vertex_y(previous) <= above) {
        GraphicsPolyDeleteEdge(graphics, previous);
      } else if (vertex_y(previous) > sample) {
        GraphicsPolyInsertEdge(graphics, previous, y);
      }
      const int32_t next = i == count - 1 ? 0 : i + 1;
      if (vertex_y(next) <= above) {
        GraphicsPolyDeleteEdge(graphics, i);
      } else if (vertex_y(next) > sample) {
        GraphicsPolyInsertEdge(graphics, i, y);
      }
      ++k;
    }

    PolyEdge* edges = context.polyEdges.get();
    const int32_t active = context.polyEdgeCount.get();
    // By x, equal xs keeping their order: an insertion sort, as the order changes little between lines.
    for (int32_t i = 1; i < active; ++i) {
      const PolyEdge moving = edges[i];
      const double x = moving.x.get();
      int32_t j = i;
      while (j > 0 && edges[j - 1].x.get() > x) {
        edges[j] = edges[j - 1];
        --j;
      }
      edges[j] = moving;
    }
    for (int32_t j = 0; j + 1 < active; j += 2) {
      PolyEdge& a = edges[j];
      PolyEdge& b = edges[j + 1];
      on_pair(y, a, b);
      a.x = a.x.get() + a.dx.get();
      b.x = b.x.get() + b.dx.get();
    }
  }
}

}  // namespace title::framework::detail
