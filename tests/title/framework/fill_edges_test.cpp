// Edges of the polygon fills: the batch boundary, the coverage at a clipped span end, a translated
// anti-aliased fill over a map of its own; and the render device's reset of its first shader constant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "framework/graphics/antialias_fill.h"
#include "framework/graphics/device_state.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/polygon_fill.h"
#include "framework/renderer/render_device.h"
#include "framework_test_support.h"
#include "rex/crt.h"
#include "rex/gfx/texture.h"
#include "rex/heaps/physical_heap.h"
#include "rex/image.h"

namespace title::framework {
namespace {

using rex::GuestPtr;

struct Seen {
  std::vector<int32_t> batches;                              // spans per call
  std::map<std::pair<int32_t, int32_t>, int32_t> coverage;  // pixel -> coverage byte
  int32_t outside_map = 0;
  int32_t stride = 0, height = 0;
};
Seen* g_seen = nullptr;

struct SpanImage {
  using GuestBase = Image;
  Image image;
};

TITLE_FUNCTION(0x837EE020, void, SpanImageFillSpans,
               (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode));
TITLE_FUNCTION(0x837EE024, void, SpanImageFillSpansCoverage,
               (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode,
                GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride, int32_t height));

const rex::image::SyntheticVtable kSpanImageVtable(
    "SpanImage", ImageVt::ImageFor<SpanImage>(ImageVt::FillSpans.Bind(SpanImageFillSpans),
                                              ImageVt::FillSpansCoverage.Bind(SpanImageFillSpansCoverage)));

void SpanImageFillSpansBody(ImagePtr, GuestPtr<Span>, int32_t count, GuestPtr<Color>, int32_t) {
  g_seen->batches.push_back(count);
}
TITLE_ENTRY(SpanImageFillSpans);

void SpanImageFillSpansCoverageBody(ImagePtr, GuestPtr<Span> spans, int32_t count, GuestPtr<Color>, int32_t,
                                    GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride,
                                    int32_t height) {
  g_seen->batches.push_back(count);
  g_seen->stride = stride;
  g_seen->height = height;
  for (int32_t i = 0; i < count; ++i) {
    const Span& s = spans[i];
    for (int32_t x = s.x.get(); x < s.x.get() + s.width.get(); ++x) {
      const int64_t column = int64_t{x} - left, row = int64_t{s.y.get()} - top;
      if (column < 0 || column >= stride || row < 0 || row >= height) {
        ++g_seen->outside_map;
        continue;
      }
      g_seen->coverage[{x, s.y.get()}] = coverage.get()[row * stride + column];
    }
  }
}
TITLE_ENTRY(SpanImageFillSpansCoverage);

using Polygon = std::vector<std::pair<int32_t, int32_t>>;

class FillEdgesTest : public test::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    Register(SpanImageFillSpans);
    Register(SpanImageFillSpansCoverage);
    g_seen = &seen_;
    image_ = GuestPtr<SpanImage>(rex::crt::OperatorNew(sizeof(SpanImage)));
    std::memset(image_.get(), 0, sizeof(SpanImage));
    image_->image.vtable = kSpanImageVtable.address();
    graphics_ = GuestPtr<Graphics>(rex::crt::OperatorNew(sizeof(Graphics)));
    std::memset(graphics_.get(), 0, sizeof(Graphics));
    graphics_->destImage = image_;
    graphics_->clipRect = Rect{0, 0, 1 << 20, 1 << 20};
    graphics_->color = Color{10, 20, 30, 255};
    graphics_->drawMode = 1;
  }
  void TearDown() override {
    g_seen = nullptr;
    FrameworkTest::TearDown();
  }
  void Fill(const Polygon& polygon, bool antialiased) {
    seen_ = Seen{};
    const int32_t count = static_cast<int32_t>(polygon.size());
    GuestPtr<Point> points(rex::crt::OperatorNew(static_cast<uint32_t>(count) * sizeof(Point)));
    for (int32_t i = 0; i < count; ++i) points[i] = Point{polygon[i].first, polygon[i].second};
    if (antialiased) {
      GraphicsFillPolygonAntialiased(graphics_, points, count, false);
    } else {
      GraphicsFillPolygon(graphics_, points, count, false);
    }
    rex::crt::OperatorDelete(points.address());
  }

  Seen seen_;
  GuestPtr<SpanImage> image_;
  GuestPtr<Graphics> graphics_;
};

TEST_F(FillEdgesTest, AFullBatchIsHandedOverOnceAndTheNextSpanStartsAnother) {
  // A bar four pixels wide makes one span per row.
  for (bool antialiased : {false, true}) {
    SCOPED_TRACE(antialiased ? "anti-aliased" : "plain");
    Fill({{0, 0}, {4, 0}, {4, kPolySpanBatch}, {0, kPolySpanBatch}}, antialiased);
    EXPECT_EQ(seen_.batches, std::vector<int32_t>{kPolySpanBatch});
    Fill({{0, 0}, {4, 0}, {4, kPolySpanBatch + 1}, {0, kPolySpanBatch + 1}}, antialiased);
    EXPECT_EQ(seen_.batches, (std::vector<int32_t>{kPolySpanBatch, 1}));
    EXPECT_EQ(seen_.outside_map, 0);
  }
}

TEST_F(FillEdgesTest, CoverageAtAClippedSpanEnd) {
  // A steep (vertical) side cut by the clip gets full coverage at the cut; an uncut vertical side only
  // its end pixel's share (the sample lies half a pixel in), the pixel beside it being inside.
  graphics_->clipRect = Rect{20, 0, 100, 100};
  Fill({{10, 10}, {40, 10}, {40, 20}, {10, 20}}, true);
  EXPECT_EQ(seen_.coverage.at({20, 15}), 255);
  EXPECT_EQ(seen_.coverage.at({39, 15}), 127);
  EXPECT_EQ(seen_.coverage.at({38, 15}), 255);
  graphics_->clipRect = Rect{0, 0, 100, 100};
  Fill({{10, 10}, {40, 10}, {40, 20}, {10, 20}}, true);
  EXPECT_EQ(seen_.coverage.at({10, 15}), 127);
  EXPECT_EQ(seen_.coverage.at({11, 15}), 255);

  // A shallow side cut by the clip: the walk decides the cut pixel, from the edge's line, also when the
  // context is translated (the line moves with the spans). On row 0 the span runs from the left side
  // (x = 0) to the top edge, from (0, 0) to (200, 3); cut at column 10, that pixel's coverage is
  // |10 * 3 / 200 - 0.5| * 255.
  for (auto [tx, ty] : {std::pair{0, 0}, std::pair{300, 40}, std::pair{-30, 7}}) {
    SCOPED_TRACE(std::to_string(tx) + "," + std::to_string(ty));
    graphics_->transX = static_cast<float>(tx);
    graphics_->transY = static_cast<float>(ty);
    graphics_->clipRect = Rect{tx - 100, ty - 100, 111, 1000};
    Fill({{0, 0}, {200, 3}, {200, 6}, {0, 6}}, true);
    EXPECT_EQ(seen_.coverage.at({10 + tx, ty}), 89);
    EXPECT_EQ(seen_.coverage.at({tx, ty}), 127);
    EXPECT_EQ(seen_.outside_map, 0);
  }
}

TEST_F(FillEdgesTest, TranslatedAntialiasedFillOverAMapOfItsOwn) {
  // A concave polygon wider than the shared map, moved by a fraction of a pixel and cut by the clip on
  // every side: every span pixel has its coverage inside the map handed over (run under the
  // sanitizers, any byte written outside the map is reported).
  const Polygon zigzag = {{0, 0}, {600, 40}, {300, 150}, {620, 300}, {10, 280}, {200, 140}};
  struct Case {
    float tx, ty;
    Rect clip;
  } cases[] = {
      {10.5f, -3.25f, {0, 0, 1024, 1024}},
      {-200.75f, 500.5f, {0, 0, 1024, 1024}},
      {33.3f, 12.6f, {100, 50, 300, 120}},
      {0.0f, 0.0f, {-50, -50, 2000, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tx) + "," + std::to_string(c.ty));
    graphics_->transX = c.tx;
    graphics_->transY = c.ty;
    graphics_->clipRect = c.clip;
    Fill(zigzag, true);
    ASSERT_FALSE(seen_.batches.empty());
    EXPECT_FALSE(seen_.coverage.empty());
    EXPECT_EQ(seen_.outside_map, 0);
    for (const auto& [pixel, value] : seen_.coverage) {
      EXPECT_GE(pixel.first, c.clip.x.get());
      EXPECT_LT(pixel.first, c.clip.x.get() + c.clip.width.get());
      EXPECT_GE(pixel.second, c.clip.y.get());
      EXPECT_LT(pixel.second, c.clip.y.get() + c.clip.height.get());
    }
  }
}

TEST_F(FillEdgesTest, ResetShaderConstantA0) {
  using namespace rex::gfx;
  const GuestPtr<DeviceParameters> parameters(rex::SystemHeapAlloc(sizeof(DeviceParameters)));
  std::memset(rex::GuestToHost(parameters.address()), 0, sizeof(DeviceParameters));
  parameters->back_buffer_width = 64;
  parameters->back_buffer_height = 64;
  parameters->back_buffer_format = kTextureFormatArgb8888 | kTextureFormatTiled;
  const GuestPtr<GuestPtr<Device>> out(rex::SystemHeapAlloc(4));
  ASSERT_EQ(GfxCreateDevice(0, 1, 0, 1, parameters, out), kDeviceCreated);
  const GuestPtr<Device> device = *out;
  const GuestPtr<RenderDevice> render_device(rex::SystemHeapAlloc(sizeof(RenderDevice)));
  std::memset(rex::GuestToHost(render_device.address()), 0, sizeof(RenderDevice));
  render_device->device = device;

  for (uint32_t c = 0; c < 4; ++c) device->constants_a[0].value[c] = 7.0f;
  device->constants_a[1].value[0] = 7.0f;
  device->dirty_constants_a = 2;
  RenderDeviceResetShaderConstantA0(render_device);
  const ShaderConstant& first = device->constants_a[0];
  EXPECT_EQ((std::vector<float>{first.value[0], first.value[1], first.value[2], first.value[3]}),
            (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(device->constants_a[1].value[0].get(), 7.0f);
  EXPECT_EQ(device->dirty_constants_a.get(), (uint64_t{1} << 63) | 2);
}

}  // namespace
}  // namespace title::framework
