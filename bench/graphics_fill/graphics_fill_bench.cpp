// The drawing context's polygon fills against cairo on the same polygons: ours hand their spans (and
// coverage) to a counting image, cairo fills an A8 surface with the even-odd rule, antialias none for the
// plain fill and gray for the anti-aliased one. Sets: many small concave polygons, a self-intersecting
// star of 5 points, and a star of 64 spikes over most of a 1024 × 1024 target (past a batch of spans).
// Each figure is milliseconds for the whole set, minimum and median over the iterations, and the ratio.
//
// Run on one core with several repetitions, e.g.
//   taskset -c 2 build/bench/graphics_fill/graphics_fill_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "framework/graphics/antialias_fill.h"
#include "framework/graphics/polygon_fill.h"
#include "support/bench_guest.h"
#include "support/median.h"
#include "rex/crt.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace {

using namespace title::framework;
using rex::GuestPtr;

constexpr int32_t kSide = 1024;
uint64_t g_counted = 0;  // what the counting image was handed: pixels, or coverage summed

struct CountingImage {
  using GuestBase = Image;
  Image image;
};

TITLE_FUNCTION(0x837EF000, void, CountSpans,
               (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode));
TITLE_FUNCTION(0x837EF004, void, CountSpansCoverage,
               (ImagePtr image, GuestPtr<Span> spans, int32_t count, GuestPtr<Color> colour, int32_t mode,
                GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride, int32_t height));

const rex::image::SyntheticVtable kCountingImageVtable(
    "CountingImage", ImageVt::ImageFor<CountingImage>(ImageVt::FillSpans.Bind(CountSpans),
                                                       ImageVt::FillSpansCoverage.Bind(CountSpansCoverage)));

void CountSpansBody(ImagePtr, GuestPtr<Span> spans, int32_t count, GuestPtr<Color>, int32_t) {
  for (int32_t i = 0; i < count; ++i) g_counted += spans[i].width.get();
}
TITLE_ENTRY(CountSpans);

void CountSpansCoverageBody(ImagePtr, GuestPtr<Span> spans, int32_t count, GuestPtr<Color>, int32_t,
                            GuestPtr<uint8_t> coverage, int32_t left, int32_t top, int32_t stride, int32_t) {
  const uint8_t* map = coverage.get();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* row = map + (spans[i].y.get() - top) * stride - left;
    for (int32_t x = spans[i].x.get(); x < spans[i].x.get() + spans[i].width.get(); ++x) g_counted += row[x];
  }
}
TITLE_ENTRY(CountSpansCoverage);

using Polygon = std::vector<std::pair<int32_t, int32_t>>;

Polygon Star(int spikes, double inner, double outer, double cx, double cy) {
  Polygon star;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double angle = i * 3.14159265358979 / spikes + 0.013;
    const double radius = i % 2 ? inner : outer;
    star.emplace_back(int32_t(std::lround(cx + radius * std::cos(angle))), int32_t(std::lround(cy + radius * std::sin(angle))));
  }
  return star;
}

std::vector<Polygon> SmallConcave() {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> place(0, kSide - 64);
  std::vector<Polygon> out;
  for (int i = 0; i < 400; ++i) {
    const int32_t x = place(rng), y = place(rng);
    out.push_back({{x + 2, y + 1}, {x + 60, y + 5}, {x + 30, y + 24}, {x + 62, y + 58}, {x + 4, y + 47}, {x + 19, y + 29}});
  }
  return out;
}

struct Set {
  const char* name;
  std::vector<Polygon> polygons;
};

std::vector<Set> Sets() {
  Polygon pentagram;
  for (auto [x, y] : Polygon{{50, 3}, {79, 93}, {3, 37}, {97, 38}, {21, 93}}) pentagram.emplace_back(x * 10, y * 10);
  return {{"small_concave", SmallConcave()},
          {"pentagram", {pentagram}},
          {"star64", {Star(64, 60, 500, 511.3, 509.7)}}};
}

void SetUpGuest() {
  vesk::bench::SetUpGuest([] {
    rex::FunctionTable::Get().Set(CountSpans.address(), CountSpans.entries(), CountSpans.name());
    rex::FunctionTable::Get().Set(CountSpansCoverage.address(), CountSpansCoverage.entries(), CountSpansCoverage.name());
  });
}

using vesk::bench::Median;

void RunSet(benchmark::State& state, const Set& set, bool antialiased) {
  SetUpGuest();
  GuestPtr<CountingImage> image(rex::crt::OperatorNew(sizeof(CountingImage)));
  std::memset(image.get(), 0, sizeof(CountingImage));
  image->image.vtable = kCountingImageVtable.address();
  image->image.width = kSide;
  image->image.height = kSide;
  GuestPtr<Graphics> graphics(rex::crt::OperatorNew(sizeof(Graphics)));
  std::memset(graphics.get(), 0, sizeof(Graphics));
  graphics->destImage = image;
  graphics->clipRect = Rect{0, 0, kSide, kSide};
  graphics->color = Color{255, 255, 255, 255};
  std::vector<std::pair<GuestPtr<Point>, int32_t>> guest;
  for (const Polygon& p : set.polygons) {
    GuestPtr<Point> points(rex::crt::OperatorNew(uint32_t(p.size() * sizeof(Point))));
    for (size_t i = 0; i < p.size(); ++i) points[i] = Point{p[i].first, p[i].second};
    guest.emplace_back(points, int32_t(p.size()));
  }

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_antialias(cr, antialiased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);

  std::vector<double> ours, peer;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [points, count] : guest) {
      if (antialiased) {
        GraphicsFillPolygonAntialiased(graphics, points, count, false);
      } else {
        GraphicsFillPolygon(graphics, points, count, false);
      }
    }
    const auto middle = std::chrono::steady_clock::now();
    for (const Polygon& p : set.polygons) {
      cairo_move_to(cr, p[0].first, p[0].second);
      for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].first, p[i].second);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    const auto end = std::chrono::steady_clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    peer.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    benchmark::DoNotOptimize(g_counted);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  const double ours_min = *std::min_element(ours.begin(), ours.end());
  const double peer_min = *std::min_element(peer.begin(), peer.end());
  state.counters["ours_min_ms"] = ours_min;
  state.counters["ours_med_ms"] = Median(ours);
  state.counters["cairo_min_ms"] = peer_min;
  state.counters["cairo_med_ms"] = Median(peer);
  state.counters["ratio_min"] = ours_min / peer_min;
  state.counters["ratio_med"] = Median(ours) / Median(peer);
}

void BM_PolygonFill(benchmark::State& state) {
  static const std::vector<Set> sets = Sets();
  const Set& set = sets[size_t(state.range(0))];
  state.SetLabel(set.name);
  RunSet(state, set, false);
}
void BM_AntialiasedPolygonFill(benchmark::State& state) {
  static const std::vector<Set> sets = Sets();
  const Set& set = sets[size_t(state.range(0))];
  state.SetLabel(set.name);
  RunSet(state, set, true);
}
BENCHMARK(BM_PolygonFill)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_AntialiasedPolygonFill)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
