// The polygon fills and textured triangles of the drawing context, on a recording image: spans
// against a reference raster, coverage maps, batches, the convex hand-off and what the triangle draws
// hand the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/graphics/antialias_fill.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/polygon_fill.h"
#include "framework/graphics/textured_triangles.h"
#include "framework_test_support.h"
#include "rex/crt.h"
#include "rex/image.h"

namespace title::framework {
namespace {

using rex::GuestPtr;

// What the recording image was handed.
struct HostSpan {
  int32_t y, x, width;
  auto operator<=>(const HostSpan&) const = default;
};
struct Recording {
  bool convex_result = false;
  std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> convex_offers;  // count, offset x, y, convex
  std::vector<int32_t> batch_sizes;                                         // per FillSpans(Coverage) call
  std::vector<HostSpan> spans;
  std::map<std::pair<int32_t, int32_t>, int32_t> coverage;  // pixel (x, y) -> coverage read
  int32_t outside_map = 0;                                  // span pixels whose coverage lies outside the map
  uint32_t map = 0;
  int32_t map_left = 0, map_top = 0, map_stride = 0, map_height = 0;
  struct Triangles {
    uint32_t texture, triangles;
    int32_t count;
    Rect clip;
    Color tint;
    int32_t mode;
    float x, y;
    bool smooth;
    std::vector<uint8_t> first;  // the first triangle's bytes
  };
  std::vector<Triangles> triangles;
};
Recording* g_recording = nullptr;

struct RecordingImage {
  using GuestBase = Image;
  Image image;
};

TITLE_FUNCTION(0x837EE000, bool, RecordingFillConvexPolygon,
               (ImagePtr image, GuestPtr<Point> vertices, int32_t count, GuestPtr<Rect> clip, GuestPtr<Color> colour,
                int32_t mode, int32_t offsetX, int32_t offsetY, bool convex));
TITLE_FUNCTION(0x837EE004, void, RecordingFillSpans,
               (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode));
TITLE_FUNCTION(0x837EE008, void, RecordingFillSpansCoverage,
               (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode,
                GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride, int32_t height));
TITLE_FUNCTION(0x837EE00C, void, RecordingBltTrianglesTex,
               (ImagePtr image, ImagePtr texture, GuestPtr<TriVertex> triangles, int32_t count, GuestPtr<Rect> clip,
                GuestPtr<Color> tint, int32_t mode, float offsetX, float offsetY, bool smooth));

const rex::image::SyntheticVtable kRecordingImageVtable(
    "RecordingImage", ImageVt::ImageFor<RecordingImage>(ImageVt::FillConvexPolygon.Bind(RecordingFillConvexPolygon),
                                                         ImageVt::FillSpans.Bind(RecordingFillSpans),
                                                         ImageVt::FillSpansCoverage.Bind(RecordingFillSpansCoverage),
                                                         ImageVt::BltTrianglesTex.Bind(RecordingBltTrianglesTex)));

bool RecordingFillConvexPolygonBody(ImagePtr, GuestPtr<Point>, int32_t count, GuestPtr<Rect>, GuestPtr<Color>, int32_t,
                                    int32_t offsetX, int32_t offsetY, bool convex) {
  g_recording->convex_offers.emplace_back(count, offsetX, offsetY, convex);
  return g_recording->convex_result;
}
TITLE_ENTRY(RecordingFillConvexPolygon);

void RecordSpans(GuestPtr<Span> spans, int32_t count) {
  g_recording->batch_sizes.push_back(count);
  for (int32_t i = 0; i < count; ++i) {
    const Span& s = spans[i];
    g_recording->spans.push_back({s.y.get(), s.x.get(), s.width.get()});
  }
}

void RecordingFillSpansBody(ImagePtr, GuestPtr<Span> spans, int32_t count, GuestPtr<Color>, int32_t) {
  RecordSpans(spans, count);
}
TITLE_ENTRY(RecordingFillSpans);

void RecordingFillSpansCoverageBody(ImagePtr, GuestPtr<Span> spans, int32_t count, GuestPtr<Color>, int32_t,
                                    GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride,
                                    int32_t height) {
  Recording& r = *g_recording;
  r.map = coverage.address();
  std::tie(r.map_left, r.map_top, r.map_stride, r.map_height) = std::tie(left, top, stride, height);
  RecordSpans(spans, count);
  for (int32_t i = 0; i < count; ++i) {
    const Span& s = spans[i];
    for (int32_t x = s.x.get(); x < s.x.get() + s.width.get(); ++x) {
      const int64_t column = x - left, row = s.y.get() - top;
      if (column < 0 || column >= stride || row < 0 || row >= height) {
        ++r.outside_map;
        continue;
      }
      r.coverage[{x, s.y.get()}] = coverage.get()[row * stride + column];
    }
  }
}
TITLE_ENTRY(RecordingFillSpansCoverage);

void RecordingBltTrianglesTexBody(ImagePtr, ImagePtr texture, GuestPtr<TriVertex> triangles, int32_t count,
                                  GuestPtr<Rect> clip, GuestPtr<Color> tint, int32_t mode, float offsetX, float offsetY,
                                  bool smooth) {
  std::vector<uint8_t> first(3 * sizeof(TriVertex));
  std::memcpy(first.data(), triangles.get(), first.size());
  g_recording->triangles.push_back(
      {texture.address(), triangles.address(), count, *clip, *tint, mode, offsetX, offsetY, smooth, first});
}
TITLE_ENTRY(RecordingBltTrianglesTex);

using Polygon = std::vector<std::pair<int32_t, int32_t>>;

// The pixels an even-odd fill sampled at pixel centres covers, from each edge's exact crossing of each
// row (a vertex on a sample row counting as above it); `ties` counts crossings that land exactly on a
// pixel boundary, where the rounding of a stepped edge may decide either way.
std::set<std::pair<int32_t, int32_t>> ReferenceRaster(const Polygon& polygon, int32_t tx, int32_t ty, Rect clip,
                                                      int* ties) {
  std::set<std::pair<int32_t, int32_t>> pixels;
  const size_t n = polygon.size();
  for (int32_t y = clip.y.get(); y < clip.y.get() + clip.height.get(); ++y) {
    const double sample = y + 0.5 - ty;
    std::vector<double> crossings;
    for (size_t i = 0; i < n; ++i) {
      auto [x0, y0] = polygon[i];
      auto [x1, y1] = polygon[(i + 1) % n];
      if (y0 == y1) continue;
      if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
      if (!(y0 <= sample && sample < y1)) continue;
      crossings.push_back(x0 + (sample - y0) * (x1 - x0) / (y1 - y0) + tx);
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t j = 0; j + 1 < crossings.size(); j += 2) {
      for (double c : {crossings[j], crossings[j + 1]}) {
        const double f = c - 0.5 - std::floor(c - 0.5);
        if (f < 1e-9 || f > 1 - 1e-9) ++*ties;
      }
      const int32_t first = std::max<int32_t>(clip.x.get(), static_cast<int32_t>(std::ceil(crossings[j] - 0.5)));
      const int32_t last = std::min<int32_t>(clip.x.get() + clip.width.get() - 1,
                                             static_cast<int32_t>(std::floor(crossings[j + 1] - 0.5)));
      for (int32_t x = first; x <= last; ++x) pixels.insert({x, y});
    }
  }
  return pixels;
}

// A star of `spikes` points between two radii about (cx, cy). Every x is even and consecutive ys
// differ by an odd number, so that no edge crosses a sample row on a pixel boundary.
Polygon Star(int spikes, double inner, double outer, double cx, double cy) {
  Polygon star;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double angle = i * 3.14159265358979 / spikes + 0.013;
    const double radius = i % 2 ? inner : outer;
    int32_t y = static_cast<int32_t>(std::lround(cy + radius * std::sin(angle)));
    if ((y - i) % 2 != 0) ++y;
    star.emplace_back(2 * static_cast<int32_t>(std::lround((cx + radius * std::cos(angle)) / 2)), y);
  }
  return star;
}

const Polygon kConcave = {{12, 9}, {90, 12}, {49, 42}, {95, 83}, {13, 72}, {29, 43}};
const Polygon kPentagram = {{50, 3}, {79, 93}, {3, 37}, {97, 38}, {21, 93}};

class GraphicsFillTest : public test::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    Register(RecordingFillConvexPolygon);
    Register(RecordingFillSpans);
    Register(RecordingFillSpansCoverage);
    Register(RecordingBltTrianglesTex);
    g_recording = &recording_;
    image_ = GuestPtr<RecordingImage>(rex::crt::OperatorNew(sizeof(RecordingImage)));
    std::memset(image_.get(), 0, sizeof(RecordingImage));
    image_->image.vtable = kRecordingImageVtable.address();
    image_->image.width = 1024;
    image_->image.height = 1024;
    graphics_ = GuestPtr<Graphics>(rex::crt::OperatorNew(sizeof(Graphics)));
    std::memset(graphics_.get(), 0, sizeof(Graphics));
    graphics_->destImage = image_;
    SetClip(0, 0, 1024, 1024);
    graphics_->color = Color{10, 20, 30, 255};
    graphics_->drawMode = 1;
  }
  void TearDown() override {
    g_recording = nullptr;
    FrameworkTest::TearDown();
  }
  void SetClip(int32_t x, int32_t y, int32_t width, int32_t height) { graphics_->clipRect = Rect{x, y, width, height}; }
  void Translate(float x, float y) {
    graphics_->transX = x;
    graphics_->transY = y;
  }
  GuestPtr<Point> Vertices(const Polygon& polygon) {
    GuestPtr<Point> points(rex::crt::OperatorNew(static_cast<uint32_t>(std::max<size_t>(1, polygon.size())) * 8));
    for (size_t i = 0; i < polygon.size(); ++i) points[i] = Point{polygon[i].first, polygon[i].second};
    return points;
  }
  void Fill(const Polygon& polygon, bool antialiased, bool convex = false) {
    const int32_t count = static_cast<int32_t>(polygon.size());
    if (antialiased) {
      GraphicsFillPolygonAntialiased(graphics_, Vertices(polygon), count, convex);
    } else {
      GraphicsFillPolygon(graphics_, Vertices(polygon), count, convex);
    }
  }
  // The recorded pixels; each must have been handed over once.
  std::set<std::pair<int32_t, int32_t>> Pixels() {
    std::set<std::pair<int32_t, int32_t>> pixels;
    for (const HostSpan& s : recording_.spans) {
      EXPECT_GE(s.width, 1);
      for (int32_t x = s.x; x < s.x + s.width; ++x) EXPECT_TRUE(pixels.insert({x, s.y}).second) << x << "," << s.y;
    }
    return pixels;
  }

  Recording recording_;
  GuestPtr<RecordingImage> image_;
  GuestPtr<Graphics> graphics_;
};

TEST_F(GraphicsFillTest, FillsEqualTheReferenceRaster) {
  const Polygon big_star = Star(64, 60, 500, 511.3, 509.7);
  struct Case {
    const char* name;
    Polygon polygon;
    int32_t tx, ty;
    Rect clip;
  } cases[] = {
      {"concave", kConcave, 0, 0, {0, 0, 1024, 1024}},
      {"concave, translated and clipped", kConcave, 7, -3, {20, 15, 60, 50}},
      {"self-intersecting", kPentagram, 0, 0, {0, 0, 1024, 1024}},
      {"self-intersecting, translated", kPentagram, -11, 40, {0, 0, 1024, 1024}},
      {"over a batch of spans", big_star, 0, 0, {0, 0, 1024, 1024}},
  };
  for (const Case& c : cases) {
    for (bool antialiased : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (antialiased ? ", anti-aliased" : ""));
      recording_ = Recording{};
      Translate(static_cast<float>(c.tx), static_cast<float>(c.ty));
      graphics_->clipRect = c.clip;
      Fill(c.polygon, antialiased);
      int ties = 0;
      const auto reference = ReferenceRaster(c.polygon, c.tx, c.ty, c.clip, &ties);
      ASSERT_EQ(ties, 0) << "the case has crossings on pixel boundaries";
      EXPECT_EQ(Pixels(), reference);
      EXPECT_FALSE(reference.empty());
      EXPECT_EQ(recording_.outside_map, 0);
      // Rows top to bottom, left to right within a row.
      EXPECT_TRUE(std::is_sorted(recording_.spans.begin(), recording_.spans.end()));
    }
  }
}

TEST_F(GraphicsFillTest, PastABatchTheSpansAreHandedOverAndTheFillGoesOn) {
  const Polygon big_star = Star(64, 60, 500, 511.3, 509.7);
  for (bool antialiased : {false, true}) {
    recording_ = Recording{};
    Fill(big_star, antialiased);
    const int32_t total = static_cast<int32_t>(recording_.spans.size());
    ASSERT_GT(total, 2 * kPolySpanBatch);
    const std::vector<int32_t> expected = {kPolySpanBatch, kPolySpanBatch, total - 2 * kPolySpanBatch};
    EXPECT_EQ(recording_.batch_sizes, expected);
  }
}

TEST_F(GraphicsFillTest, EdgeCasesOfThePlainFill) {
  // The square covers rows and columns 0..3 when sampled at pixel centres.
  Fill({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, false);
  EXPECT_EQ(recording_.spans, (std::vector<HostSpan>{{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}}));

  // No vertices: nothing offered to FillSpans; with convex set the image is still offered the polygon.
  recording_ = Recording{};
  Fill({}, false);
  Fill({}, false, true);
  EXPECT_TRUE(recording_.batch_sizes.empty());
  EXPECT_EQ(recording_.convex_offers.size(), 1u);

  // Outside the clip rows: FillSpans is still called, with no spans.
  recording_ = Recording{};
  SetClip(0, 100, 1024, 100);
  Fill(kConcave, false);
  EXPECT_EQ(recording_.batch_sizes, std::vector<int32_t>{0});
}

TEST_F(GraphicsFillTest, ConvexPolygonsAreOfferedToTheImageFirst) {
  const Polygon triangle = {{5, 5}, {40, 8}, {20, 30}};
  Translate(2.7f, -2.7f);
  recording_.convex_result = true;
  Fill(triangle, false, true);
  Fill(triangle, true, true);
  EXPECT_TRUE(recording_.spans.empty());
  EXPECT_TRUE(recording_.batch_sizes.empty());
  using Offer = std::tuple<int32_t, int32_t, int32_t, bool>;
  EXPECT_EQ(recording_.convex_offers, (std::vector<Offer>{{3, 2, -2, true}, {3, 2, -2, true}}));

  // Refused: scan-converted like any other.
  recording_.convex_offers.clear();
  recording_.convex_result = false;
  Translate(0, 0);
  Fill(triangle, false, true);
  int ties = 0;
  EXPECT_EQ(Pixels(), ReferenceRaster(triangle, 0, 0, Rect{0, 0, 1024, 1024}, &ties));
}

TEST_F(GraphicsFillTest, TranslatedAntialiasedFillKeepsItsCoverageInsideTheMap) {
  // The same polygon, translated by whole pixels, has the same coverage moved with it (to within the
  // rounding of the stepped edges).
  Fill(kConcave, true);
  const auto untranslated = recording_.coverage;
  for (auto [tx, ty] : {std::pair{300, 200}, std::pair{-5, -8}, std::pair{900, 700}}) {
    SCOPED_TRACE(std::to_string(tx) + "," + std::to_string(ty));
    recording_ = Recording{};
    Translate(static_cast<float>(tx), static_cast<float>(ty));
    Fill(kConcave, true);
    EXPECT_EQ(recording_.outside_map, 0);
    std::map<std::pair<int32_t, int32_t>, int32_t> moved;
    for (const auto& [pixel, value] : untranslated) {
      const int32_t x = pixel.first + tx, y = pixel.second + ty;
      if (x >= 0 && x < 1024 && y >= 0 && y < 1024) moved[{x, y}] = value;
    }
    EXPECT_EQ(recording_.coverage.size(), moved.size());
    for (const auto& [pixel, value] : moved) {
      EXPECT_NEAR(recording_.coverage[pixel], value, 1) << pixel.first << "," << pixel.second;
    }
  }
}

TEST_F(GraphicsFillTest, AntialiasedCoverage) {
  // Inside the polygon every pixel away from the edges is full.
  Fill({{10, 10}, {60, 12}, {58, 50}, {12, 47}}, true);
  EXPECT_EQ(recording_.coverage.at({30, 30}), 255);
  EXPECT_EQ(recording_.map, detail::PolyCoverageBuffer().address());

  // A one-pixel span gets the product of its two ends' coverage and nothing else.
  recording_ = Recording{};
  Fill({{2, 0}, {3, 0}, {4, 10}, {3, 10}}, true);
  ASSERT_EQ(recording_.spans.front(), (HostSpan{0, 2, 1}));
  EXPECT_EQ(recording_.coverage.at({2, 0}), (114 * 140) >> 8);

  // A shallow edge is walked within the span only.
  recording_ = Recording{};
  Fill({{0, 0}, {200, 3}, {200, 6}, {0, 6}}, true);
  EXPECT_EQ(recording_.outside_map, 0);
  EXPECT_EQ(Pixels(), ReferenceRaster({{0, 0}, {200, 3}, {200, 6}, {0, 6}}, 0, 0, Rect{0, 0, 1024, 1024},
                                      std::make_unique<int>(0).get()));
}

TEST_F(GraphicsFillTest, CoverageMapBySize) {
  struct Case {
    int32_t width, height;  // of the box, in pixels
    bool shared;
  } cases[] = {{256, 256, true}, {257, 10, false}, {10, 257, false}};
  for (const Case& c : cases) {
    recording_ = Recording{};
    Fill({{0, 0}, {c.width - 1, 0}, {c.width - 1, c.height - 1}, {0, c.height - 1}}, true);
    EXPECT_EQ(recording_.map == detail::PolyCoverageBuffer().address(), c.shared) << c.width << "x" << c.height;
    EXPECT_EQ(recording_.map_stride, c.shared ? 256 : c.width);
    EXPECT_EQ(recording_.map_height, c.shared ? 256 : c.height);
    EXPECT_EQ(recording_.outside_map, 0);
  }

  // No vertices: the shared map is cleared and nothing is drawn.
  std::memset(detail::PolyCoverageBuffer().get(), 7, kPolyCoverageSide * kPolyCoverageSide);
  recording_ = Recording{};
  Fill({}, true);
  EXPECT_TRUE(recording_.batch_sizes.empty());
  const uint8_t* map = detail::PolyCoverageBuffer().get();
  EXPECT_TRUE(std::all_of(map, map + kPolyCoverageSide * kPolyCoverageSide, [](uint8_t b) { return b == 0; }));

  // A map that cannot be had: logged, nothing drawn.
  ExpectError("no room for a coverage map");
  recording_ = Recording{};
  SetClip(-2000000000, -2000000000, 2100000000, 2100000000);
  Fill({{-1900000000, -1900000000}, {90000000, -1900000000}, {90000000, 90000000}}, true);
  EXPECT_TRUE(recording_.batch_sizes.empty());
}

TEST_F(GraphicsFillTest, TexturedTriangles) {
  GuestPtr<TriVertex> vertices(rex::crt::OperatorNew(3 * sizeof(TriVertex)));
  for (uint32_t i = 0; i < 3 * sizeof(TriVertex); ++i) reinterpret_cast<uint8_t*>(vertices.get())[i] = uint8_t(i);
  const GuestPtr<Image> texture(0x40001000);
  Translate(10.5f, 20.25f);
  SetClip(1, 2, 300, 400);
  graphics_->linearBlend = 1;

  GraphicsDrawTrianglesTex(graphics_, texture, vertices, 0);  // untinted: white
  graphics_->colorizeImages = 1;
  GraphicsDrawTrianglesTex(graphics_, texture, vertices, -2);  // counts are handed over as they are
  GraphicsDrawTriangleTex(graphics_, texture, vertices + 2, vertices, vertices + 1);

  ASSERT_EQ(recording_.triangles.size(), 3u);
  const auto& white = recording_.triangles[0];
  EXPECT_EQ((std::vector<int32_t>{white.tint.red, white.tint.green, white.tint.blue, white.tint.alpha}),
            (std::vector<int32_t>{255, 255, 255, 255}));
  EXPECT_EQ(white.count, 0);
  EXPECT_EQ(white.triangles, vertices.address());
  EXPECT_EQ(white.texture, texture.address());
  EXPECT_EQ((std::vector<int32_t>{white.clip.x, white.clip.y, white.clip.width, white.clip.height}),
            (std::vector<int32_t>{1, 2, 300, 400}));
  EXPECT_EQ(white.mode, 1);
  EXPECT_EQ(white.x, 10.5f);
  EXPECT_EQ(white.y, 20.25f);
  EXPECT_TRUE(white.smooth);
  const auto& tinted = recording_.triangles[1];
  EXPECT_EQ((std::vector<int32_t>{tinted.tint.red, tinted.tint.green, tinted.tint.blue}),
            (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(tinted.count, -2);
  // One triangle made of the three vertices in the order given.
  const auto& one = recording_.triangles[2];
  EXPECT_EQ(one.count, 1);
  const uint8_t* source = reinterpret_cast<const uint8_t*>(vertices.get());
  std::vector<uint8_t> expected(source + 2 * sizeof(TriVertex), source + 3 * sizeof(TriVertex));
  expected.insert(expected.end(), source, source + 2 * sizeof(TriVertex));
  EXPECT_EQ(one.first, expected);
}

}  // namespace
}  // namespace title::framework
