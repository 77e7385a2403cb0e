// Textured-quad fill: 64×64 quads of a 64×64 texture with varying alpha, blended source alpha over one
// minus source alpha with linear filtering, at fractional positions on a 1280×720 target. The software
// back end draws each quad as one strip (as the title's piece draws do); pixman composites the same
// quads OVER with a bilinear filter and the same fractional shift. Both figures and their ratio come
// from one run: milliseconds for all quads, minimum and median over the iterations.
//
// Run on one core with several repetitions, e.g.
//   taskset -c 2 build/bench/gfx_fill/gfx_fill_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "support/median.h"
#include "rex/be.h"
#include "rex/gfx/software_backend.h"
#include "rex/gfx/vertex_layout.h"

namespace {

using namespace rex::gfx;

constexpr uint32_t kTargetWidth = 1280;
constexpr uint32_t kTargetHeight = 720;
constexpr uint32_t kQuadSize = 64;
constexpr int kQuadCount = 400;  // about 1.8 screens of pixels

struct Placement {
  float x, y;  // top-left corner, fractional
};

std::vector<Placement> Placements() {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> x(0.0f, float(kTargetWidth - kQuadSize - 1));
  std::uniform_real_distribution<float> y(0.0f, float(kTargetHeight - kQuadSize - 1));
  std::vector<Placement> out(kQuadCount);
  for (Placement& p : out) p = {x(rng), y(rng)};
  return out;
}

// Texel (x, y): a colour pattern with alpha from 0x20 to 0xFF; as A, R, G, B values.
void TexelChannels(uint32_t x, uint32_t y, uint8_t& a, uint8_t& r, uint8_t& g, uint8_t& b) {
  a = uint8_t(0x20 + (x + y) * 0xDF / 126);
  r = uint8_t(x * 4);
  g = uint8_t(y * 4);
  b = uint8_t((x ^ y) * 4);
}

std::vector<uint8_t> QuadVertices(const Placement& p) {
  const float x0 = p.x, y0 = p.y, x1 = p.x + kQuadSize, y1 = p.y + kQuadSize;
  const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}};
  std::vector<uint8_t> bytes(4 * 32, 0);
  for (int i = 0; i < 4; ++i) {
    uint8_t* v = bytes.data() + i * 32;
    rex::StoreBE<float>(v + 0, corners[i][0]);
    rex::StoreBE<float>(v + 4, corners[i][1]);
    rex::StoreBE<float>(v + 12, 1.0f);
    rex::StoreBE<uint32_t>(v + 16, 0xFFFFFFFF);
    rex::StoreBE<float>(v + 20, corners[i][2]);
    rex::StoreBE<float>(v + 24, corners[i][3]);
  }
  return bytes;
}

using vesk::bench::Median;

void BM_TexturedQuadFill(benchmark::State& state) {
  const std::vector<Placement> placements = Placements();

  // The software back end: big-endian ARGB words, mode 0 state.
  std::vector<uint8_t> target(size_t{kTargetWidth} * kTargetHeight * 4, 0);
  std::vector<uint8_t> texture(size_t{kQuadSize} * kQuadSize * 4);
  for (uint32_t y = 0; y < kQuadSize; ++y) {
    for (uint32_t x = 0; x < kQuadSize; ++x) {
      uint8_t* p = texture.data() + (size_t{y} * kQuadSize + x) * 4;
      TexelChannels(x, y, p[0], p[1], p[2], p[3]);
    }
  }
  DrawState draw;
  draw.target = {target.data(), kTargetWidth, kTargetHeight, kTargetWidth * 4, PixelFormat::kArgb8888};
  draw.viewport = {0, 0, kTargetWidth, kTargetHeight, 0.0f, 1.0f};
  draw.blend = {true, 6, 7, 0, true, 1, 1};
  draw.samplers[0].texture = {texture.data(), kQuadSize, kQuadSize, kQuadSize * 4, PixelFormat::kArgb8888};
  draw.vertex_shader = VertexShaderRole::kScreenPixels;
  draw.pixel_shader = PixelShaderRole::kTexturedTimesColour;
  draw.declaration = {{0, 0, kElementFloat4, 0, kUsagePosition, 0},
                      {0, 16, kElementPackedArgb, 0, kUsageColour, 0},
                      {0, 20, kElementFloat2, 0, kUsageTexcoord, 0}};
  std::vector<std::vector<uint8_t>> quads;
  for (const Placement& p : placements) quads.push_back(QuadVertices(p));
  SoftwareBackend backend;

  // pixman: premultiplied native words.
  std::vector<uint32_t> peer_target(size_t{kTargetWidth} * kTargetHeight, 0);
  std::vector<uint32_t> peer_texture(size_t{kQuadSize} * kQuadSize);
  for (uint32_t y = 0; y < kQuadSize; ++y) {
    for (uint32_t x = 0; x < kQuadSize; ++x) {
      uint8_t a, r, g, b;
      TexelChannels(x, y, a, r, g, b);
      auto pre = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
      peer_texture[size_t{y} * kQuadSize + x] = uint32_t{a} << 24 | pre(r) << 16 | pre(g) << 8 | pre(b);
    }
  }
  pixman_image_t* peer_destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight,
                                                              peer_target.data(), kTargetWidth * 4);
  pixman_image_t* peer_source =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kQuadSize, kQuadSize, peer_texture.data(), kQuadSize * 4);
  pixman_image_set_filter(peer_source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(peer_source, PIXMAN_REPEAT_PAD);

  std::vector<double> ours, peer;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& quad : quads) backend.Draw(draw, PrimitiveType::kTriangleStrip, 4, 32, quad);
    const auto middle = std::chrono::steady_clock::now();
    for (const Placement& p : placements) {
      // Destination pixel (X, Y) shows the source at (X − x, Y − y): whole pixels by the composite's
      // offsets, the fraction by the transform.
      const int ix = int(p.x), iy = int(p.y);
      pixman_transform_t transform;
      pixman_transform_init_translate(&transform, pixman_double_to_fixed(-(p.x - ix)),
                                      pixman_double_to_fixed(-(p.y - iy)));
      pixman_image_set_transform(peer_source, &transform);
      pixman_image_composite32(PIXMAN_OP_OVER, peer_source, nullptr, peer_destination, 0, 0, 0, 0, ix, iy,
                               kQuadSize + 1, kQuadSize + 1);
    }
    const auto end = std::chrono::steady_clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    peer.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    benchmark::DoNotOptimize(target.data());
    benchmark::DoNotOptimize(peer_target.data());
  }
  pixman_image_unref(peer_source);
  pixman_image_unref(peer_destination);

  const double ours_min = *std::min_element(ours.begin(), ours.end());
  const double peer_min = *std::min_element(peer.begin(), peer.end());
  state.counters["ours_min_ms"] = ours_min;
  state.counters["ours_med_ms"] = Median(ours);
  state.counters["pixman_min_ms"] = peer_min;
  state.counters["pixman_med_ms"] = Median(peer);
  state.counters["ratio_min"] = ours_min / peer_min;
  state.counters["ratio_med"] = Median(ours) / Median(peer);
  state.counters["ours_Mpix_per_s"] = double(kQuadCount) * kQuadSize * kQuadSize / (ours_min * 1e3);
}
BENCHMARK(BM_TexturedQuadFill)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
