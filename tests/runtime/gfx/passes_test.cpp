// The full-screen passes and the pixel-shader roles beyond the plain textured draw.
#include <gtest/gtest.h>

#include <cmath>

#include "rex/gfx/software_backend.h"
#include "runtime/gfx/backend_test_support.h"

namespace rex::gfx::test {
namespace {

// The state of a pass over the whole target: blending off, the copy on sampler 0, linear and clamped,
// pixel centres on half pixels so that the unshifted quad samples texel centres.
DrawState PassState(const ImageView& target, const ImageView& copy, PixelShaderRole role) {
  DrawState state = FrameState(target);
  state.blend.enabled = false;
  state.half_pixel_state = true;
  state.vertex_shader = VertexShaderRole::kFullScreen;
  state.pixel_shader = role;
  state.samplers[0].texture = copy;
  return state;
}

std::vector<Vertex> FullScreenQuad(const Picture& target) {
  return Quad(0, 0, float(target.width()), float(target.height()));
}

uint32_t Grey(uint32_t level) { return 0xFF000000 | level << 16 | level << 8 | level; }

TEST(BlurPass, WeightedTapsAroundEachPixel) {
  // One row 0, 100, 200, 40; taps left, centre, right weighted 1/4, 1/2, 1/4; zero weights elsewhere.
  SoftwareBackend backend;
  Picture copy(4, 2), target(4, 2);
  const uint32_t row[4] = {0, 100, 200, 40};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) copy.Set(x, y, Grey(row[x]));
  DrawState state = PassState(target.view(), copy.view(), PixelShaderRole::kBlur);
  const float step = 1.0f / 4.0f;
  state.pixel_constants[0] = {-step, 0, 0, 0};
  state.pixel_constants[1] = {0, 0, 0, 0};
  state.pixel_constants[2] = {step, 0, 0, 0};
  state.pixel_constants[16] = {0.25f, 0.25f, 0.25f, 0.25f};
  state.pixel_constants[17] = {0.5f, 0.5f, 0.5f, 0.5f};
  state.pixel_constants[18] = {0.25f, 0.25f, 0.25f, 0.25f};
  DrawStrip(backend, state, FullScreenQuad(target));
  // Clamped at the edges: 0.25×0 + 0.5×0 + 0.25×100 = 25; 100; 135; 0.25×200 + 0.75×40 = 80.
  const uint32_t expected[4] = {25, 100, 135, 80};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(target.Get(x, y), Grey(expected[x])) << x << "," << y;
}

TEST(BlurPass, ZeroAmountReproducesTheCopy) {
  // Thirteen taps all on the centre, Gaussian-like weights that add up to one.
  SoftwareBackend backend;
  Picture copy(5, 3), target(5, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) copy.Set(x, y, 0xFF000000 | (x * 50) << 16 | (y * 100) << 8 | 7);
  DrawState state = PassState(target.view(), copy.view(), PixelShaderRole::kBlur);
  float sum = 0;
  std::vector<float> raw;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      if (std::abs(i) + std::abs(j) <= 2) raw.push_back(std::exp(-float(i * i + j * j) / 2.0f)), sum += raw.back();
  for (size_t k = 0; k < raw.size(); ++k) {
    const float w = raw[k] / sum;
    state.pixel_constants[16 + k] = {w, w, w, w};
  }
  DrawStrip(backend, state, FullScreenQuad(target));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(target.Get(x, y), copy.Get(x, y)) << x << "," << y;
}

TEST(OffsetPass, ShiftsTheCopyByTheConstant) {
  SoftwareBackend backend;
  Picture copy(4, 3), target(4, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) copy.Set(x, y, Grey(10 + 40 * x + y));
  struct Case {
    float dx, dy;  // in target pixels
  };
  for (const Case& test : {Case{0, 0}, Case{1, 0}, Case{-2, 1}}) {
    DrawState state = PassState(target.view(), copy.view(), PixelShaderRole::kOffset);
    state.samplers[0].min_filter = state.samplers[0].mag_filter = Filter::kPoint;
    state.pixel_constants[0] = {test.dx / 4.0f, test.dy / 3.0f, 0, 0};
    DrawStrip(backend, state, FullScreenQuad(target));
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        // The pixel shows the copy at its own position less the offset, held at the edges.
        const uint32_t sx = uint32_t(std::clamp(int(x) - int(test.dx), 0, 3));
        const uint32_t sy = uint32_t(std::clamp(int(y) - int(test.dy), 0, 2));
        EXPECT_EQ(target.Get(x, y), copy.Get(sx, sy)) << test.dx << "," << test.dy << " at " << x << "," << y;
      }
    }
  }
}

// Level values built top-down so that every 4×4 block of a level averages exactly to the texel above it.
uint32_t LevelValue(uint32_t level, uint32_t x, uint32_t y) {
  if (level == 2) return 40 + 20 * x + 10 * y;
  return LevelValue(level + 1, x / 4, y / 4) - 18 + (x % 4) * 8 + (y % 4) * 4;
}
uint32_t LevelTexel(uint32_t level, uint32_t x, uint32_t y) {
  const uint32_t v = LevelValue(level, x, y);
  return 0xFF000000 | v << 16 | (255 - v) << 8;
}

// Two 16-tap reductions, 64 → 16 → 4, with the title's sampler (point minification, clamp) and its 2-D
// blend state, each level resolved into the texture the next one reads. In the whole-pixel convention
// the grid centre is -0.5 texels, in the half-pixel one 1.5: both average the 4×4 block under the pixel.
TEST(ReductionPass, TwoLevelsAverageExactly) {
  for (bool half_pixel_state : {false, true}) {
    SoftwareBackend backend;
    Picture level0(64, 64), level1(16, 16), level2(4, 4);
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) level0.Set(x, y, LevelTexel(0, x, y));
    const float centre = half_pixel_state ? 1.5f : -0.5f;
    Picture* levels[3] = {&level0, &level1, &level2};
    for (int k = 1; k <= 2; ++k) {
      Picture& source = *levels[k - 1];
      Picture target(levels[k]->width(), levels[k]->height());
      DrawState state = FrameState(target.view());
      state.half_pixel_state = half_pixel_state;
      state.pixel_shader = PixelShaderRole::kReduction16;
      state.samplers[0].texture = source.view();
      state.samplers[0].min_filter = Filter::kPoint;
      const float sx = 1.0f / float(source.width()), sy = 1.0f / float(source.height());
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) state.pixel_constants[4 * i + j] = {(j - centre) * sx, (i - centre) * sy, 0, 0};
      DrawStrip(backend, state, FullScreenQuad(target));
      backend.Resolve(target.view(), levels[k]->view());
    }
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x)
        ASSERT_EQ(level1.Get(x, y), LevelTexel(1, x, y)) << "level 1 at " << x << "," << y << " " << half_pixel_state;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        ASSERT_EQ(level2.Get(x, y), LevelTexel(2, x, y)) << "level 2 at " << x << "," << y << " " << half_pixel_state;
  }
}

// The roles that colour a textured draw, on one texel of 0xFF806040 under a vertex colour 0xFFFFFFFF.
TEST(PixelShaderRoles, ColourTheTexture) {
  struct Case {
    const char* name;
    PixelShaderRole role;
    uint32_t constant;
    Float4 value;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"fallback: texture × colour", PixelShaderRole::kTexturedFallback, 0, {}, 0xFF806040},
      {"untextured: colour", PixelShaderRole::kUntextured, 0, {}, 0xFFFFFFFF},
      {"adjusted, neutral", PixelShaderRole::kAdjusted, 1, {1, 1, 1, 0}, 0xFF806040},
      {"adjusted, half brightness", PixelShaderRole::kAdjusted, 1, {0.5f, 1, 1, 0}, 0xFF403020},
      // Luminance of (128, 96, 64) = 101.9 → 102 in every channel.
      {"adjusted, no saturation", PixelShaderRole::kAdjusted, 1, {1, 1, 0, 0}, 0xFF666666},
      // (c − 0.5) × 1.5 + 0.5: 128 → 128, 96 → 80, 64 → 32.
      {"adjusted, more contrast", PixelShaderRole::kAdjusted, 1, {1, 1.5f, 1, 0}, 0xFF805020},
      {"tinted", PixelShaderRole::kTinted, 0, {0.5f, 1, 0, 0.5f}, 0x80406000},
  };
  for (const Case& test : cases) {
    SoftwareBackend backend;
    Picture texture(1, 1), target(2, 2);
    texture.Set(0, 0, 0xFF806040);
    DrawState state = FrameState(target.view(), 3);
    state.blend.enabled = false;
    state.pixel_shader = test.role;
    state.samplers[0].texture = texture.view();
    state.pixel_constants[test.constant] = test.value;
    DrawStrip(backend, state, Quad(-0.5f, -0.5f, 1.5f, 1.5f));
    EXPECT_EQ(target.Get(1, 1), test.expected) << test.name;
  }
}

// The smoothing role filters point-sampled pictures bilinearly but keeps its coordinates inside the
// piece's inner rectangle (pixel constants 66 and 67), so the border texels never bleed in.
TEST(PixelShaderRoles, SmoothFiltersInsideTheInnerRectangle) {
  SoftwareBackend backend;
  Picture texture(4, 1), target(8, 1);
  const uint32_t reds[4] = {0xFF, 0x00, 0x80, 0xFF};  // the outer texels are a border to keep out
  for (uint32_t x = 0; x < 4; ++x) texture.Set(x, 0, 0xFF000000 | reds[x] << 16);
  DrawState state = FrameState(target.view(), 3);
  state.blend.enabled = false;
  state.half_pixel_state = true;
  state.pixel_shader = PixelShaderRole::kSmooth;
  state.samplers[0].texture = texture.view();
  state.pixel_constants[66] = {0.375f, 0.0f, 0, 0};  // the centres of texels 1 and 2
  state.pixel_constants[67] = {0.625f, 1.0f, 0, 0};
  DrawStrip(backend, state, Quad(0, 0, 8, 1));
  // u = (x + 0.5) / 8, held to 0.375..0.625: texel 1 up to x = 2, texel 2 from x = 5, a blend between.
  const uint32_t expected[8] = {0x00, 0x00, 0x00, 0x20, 0x60, 0x80, 0x80, 0x80};
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ((target.Get(x, 0) >> 16) & 0xFF, expected[x]) << x;
}

}  // namespace
}  // namespace rex::gfx::test
