#include "framework/graphics/antialias_fill.h"

#include <cstring>
#include <limits>

#include "framework/graphics/polygon_scan.h"
#include "rex/calls.h"
#include "rex/image.h"
#include "rex/log.h"

namespace title::framework {

namespace {

constexpr uint32_t kCoverageBytes = kPolyCoverageSide * kPolyCoverageSide;
const rex::image::SyntheticData kPolyCoverageBuffer{std::vector<uint8_t>(kCoverageBytes, 0), "polyCoverageBuffer", 8};

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("graphics");
  return logger;
}

// The coverage map of one fill: the shared one, or one of its own freed on every way out.
class CoverageMap {
 public:
  ~CoverageMap() {
    if (owned_) rex::crt::Free(map_.address());
  }
  // False when a map of this many bytes cannot be had.
  bool Make(int64_t stride, int64_t height) {
    if (stride <= kPolyCoverageSide && height <= kPolyCoverageSide) {
      map_ = detail::PolyCoverageBuffer();
      stride_ = height_ = kPolyCoverageSide;
    } else {
      const int64_t bytes = stride * height;
      if (bytes > std::numeric_limits<uint32_t>::max()) return false;
      map_ = GuestPtr<uint8_t>(rex::crt::Malloc(static_cast<uint32_t>(bytes)));
      if (!map_) return false;
      owned_ = true;
      stride_ = static_cast<int32_t>(stride);
      height_ = static_cast<int32_t>(height);
    }
    std::memset(map_.get(), 0, static_cast<size_t>(stride_) * static_cast<size_t>(height_));
    return true;
  }
  GuestPtr<uint8_t> map() const { return map_; }
  int32_t stride() const { return stride_; }
  int32_t height() const { return height_; }

 private:
  GuestPtr<uint8_t> map_;
  int32_t stride_ = 0;
  int32_t height_ = 0;
  bool owned_ = false;
};

int32_t CoverageOf(double distance) {
  return std::min(255, rex::TruncateToInt32(distance * data::kPolyCoverageScale));
}

}  // namespace

namespace detail {
GuestPtr<uint8_t> PolyCoverageBuffer() { return kPolyCoverageBuffer.As<uint8_t>(); }
}  // namespace detail

void GraphicsFillPolygonAntialiasedBody(GuestPtr<Graphics> graphics, GuestPtr<Point> vertices, int32_t count,
                                        bool convex) {
  Graphics* context = graphics.get();
  if (convex && ImageVt::FillConvexPolygon(context->destImage, vertices, count,
                                           GuestPtr<Rect>::FromHost(&context->clipRect),
                                           GuestPtr<Color>::FromHost(&context->color), context->drawMode.get(),
                                           rex::TruncateToInt32(context->transX.get()),
                                           rex::TruncateToInt32(context->transY.get()), convex)) {
    return;
  }
  detail::PolyBounds bounds = detail::ClipBounds(*context);
  CoverageMap coverage;
  if (count <= 0) {
    coverage.Make(kPolyCoverageSide, kPolyCoverageSide);
    context->polyVertexCount = count;
    *detail::PolyVertices() = vertices;
    return;
  }

  // The bounding box in destination pixels (the spans' coordinates), cut to the clip rectangle: every
  // span lies inside it, and so does every pixel whose coverage is written.
  const Point* vertex = vertices.get();
  const double trans_x = context->transX.get(), trans_y = context->transY.get();
  double low_x = vertex[0].x.get() + trans_x, high_x = low_x;
  double low_y = vertex[0].y.get() + trans_y, high_y = low_y;
  for (int32_t i = 1; i < count; ++i) {
    const double x = vertex[i].x.get() + trans_x, y = vertex[i].y.get() + trans_y;
    low_x = std::min(low_x, x);
    high_x = std::max(high_x, x);
    low_y = std::min(low_y, y);
    high_y = std::max(high_y, y);
  }
  bounds.left = std::max(bounds.left, rex::TruncateToInt64(std::floor(low_x)));
  bounds.lastColumn = std::min(bounds.lastColumn, rex::TruncateToInt64(std::ceil(high_x)));
  bounds.top = std::max(bounds.top, rex::TruncateToInt64(std::floor(low_y)));
  bounds.lastRow = std::min(bounds.lastRow, rex::TruncateToInt64(std::ceil(high_y)));
  const int64_t box_width = std::max<int64_t>(0, bounds.lastColumn - bounds.left + 1);
  const int64_t box_height = std::max<int64_t>(0, bounds.lastRow - bounds.top + 1);
  if (!coverage.Make(box_width, box_height)) {
    Log().error("anti-aliased fill: no room for a coverage map of {} x {} pixels", box_width, box_height);
    return;
  }
  context->polyVertexCount = count;
  *detail::PolyVertices() = vertices;

  const int32_t map_left = static_cast<int32_t>(bounds.left), map_top = static_cast<int32_t>(bounds.top);
  const int32_t stride = coverage.stride();
  uint8_t* const map = coverage.map().get();
  const detail::SpanBatch::Coverage batch_coverage{coverage.map(), map_left, map_top, stride, coverage.height()};
  rex::GuestFrame frame(rex::CallingContext());
  const int32_t capacity = detail::SpanCapacity(vertex, count, bounds.top, bounds.lastRow);
  detail::SpanBatch batch(graphics, GuestPtr<Span>(frame.Allocate(capacity * sizeof(Span), 8)), capacity,
                          &batch_coverage);

  constexpr double kOffset = data::kPolySampleOffset;
  constexpr double kSlope = data::kPolySlopeUnit;
  constexpr double kWalkEnd = data::kPolyWalkEnd;
  detail::ScanPolygon(graphics, vertices, count, bounds.top, bounds.lastRow, [&](int32_t y, const PolyEdge& a,
                                                                                 const PolyEdge& b) {
    const double a_x = a.x.get() - kOffset, b_x = b.x.get() - kOffset;
    int64_t left = rex::TruncateToInt64(std::ceil(a_x));
    int32_t left_cover = CoverageOf(std::fabs(a_x - static_cast<double>(left)));
    if (left < bounds.left) {
      left = bounds.left;
      left_cover = 255;
    }
    int64_t right = rex::TruncateToInt64(std::floor(b_x));
    int32_t right_cover = CoverageOf(std::fabs(b_x - static_cast<double>(right)));
    if (right > bounds.lastColumn) {
      right = bounds.lastColumn;
      right_cover = 255;
    }
    if (left > right) return;
    const int32_t xl = static_cast<int32_t>(left), xr = static_cast<int32_t>(right);
    batch.Add(y, xl, xr - xl + 1);

    // Pixel x of this line is row[x - map_left]; xl..xr lie inside the map.
    uint8_t* const row = map + static_cast<ptrdiff_t>(y - map_top) * stride - map_left;
    auto add = [row](int32_t x, int32_t value) { row[x] = static_cast<uint8_t>(std::min(255, row[x] + value)); };
    if (xl == xr) {
      add(xl, (left_cover * right_cover) >> 8);
      return;
    }
    auto walk_value = [y, kOffset](const PolyEdge& edge, double slope, int32_t x) {
      return CoverageOf(std::fabs((x * slope + edge.lineIntercept.get() - y) - kOffset));
    };
    int32_t inner_left;
    const double a_dx = a.dx.get();
    if (std::fabs(a_dx) > kSlope) {
      const double slope = kSlope / a_dx;
      double budget = std::fabs(a_dx);
      int32_t x = xl;
      do {
        add(x, walk_value(a, slope, x));
        ++x;
        budget -= kSlope;
      } while (x <= xr && budget > kWalkEnd);
      inner_left = x;
    } else {
      add(xl, left_cover);
      inner_left = xl + 1;
    }
    int32_t inner_right;
    const double b_dx = b.dx.get();
    if (std::fabs(b_dx) > kSlope) {
      const double slope = kSlope / b_dx;
      double budget = std::fabs(b_dx);
      int32_t x = xr;
      do {
        add(x, walk_value(b, slope, x));
        --x;
        budget -= kSlope;
      } while (x >= inner_left && budget > kWalkEnd);
      inner_right = x;
    } else {
      add(xr, right_cover);
      inner_right = xr - 1;
    }
    if (inner_left <= inner_right) {
      std::memset(row + inner_left, 255, static_cast<size_t>(inner_right - inner_left + 1));
    }
  });
  batch.Finish();
}
TITLE_ENTRY(GraphicsFillPolygonAntialiased);

}  // namespace title::framework
