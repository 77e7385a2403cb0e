#include "rex/gfx/software_backend.h"

#include <gtest/gtest.h>

#include "runtime/gfx/backend_test_support.h"
#include "support/golden_image.h"

namespace rex::gfx::test {
namespace {

// A 4×4 texture with every texel different: colours across, alpha down.
Picture PatternTexture() {
  Picture texture(4, 4);
  const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const uint32_t alphas[4] = {0xFF, 0xC0, 0x80, 0x40};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) texture.Set(x, y, alphas[y] << 24 | colours[(x + y) % 4]);
  return texture;
}

// The 2-D frame: one clear to opaque black, then one draw in each draw mode, quads placed half a pixel
// up and left as the title's 2-D draws place them.
TEST(SoftwareBackendFrame, ClearThenEveryDrawModeMatchesTheGolden) {
  SoftwareBackend backend;
  Picture target(64, 48);
  target.Fill(0x12345678);
  Picture texture = PatternTexture();
  backend.Clear(OpaqueBlackClear(target.view()));

  auto draw = [&](int mode, float x, float y, float size, uint32_t colour = 0xFFFFFFFF) {
    DrawState state = FrameState(target.view(), mode);
    state.samplers[0].texture = texture.view();
    if (mode == 2) state.pixel_constants[1] = {1.0f, 1.5f, 0.0f, 0.0f};
    DrawStrip(backend, state, Quad(x - 0.5f, y - 0.5f, x + size - 0.5f, y + size - 0.5f, colour));
  };
  draw(0, 2, 2, 16);                // blend, linear: smooth
  draw(3, 22, 2, 16);               // blend, point: blocky
  draw(0, 42, 2, 16, 0x80FFFFFF);   // half the texture's alpha
  draw(1, 48, 8, 12, 0xFF808080);   // add over the previous quad
  draw(4, 2, 26, 16, 0xFFFFFFFF);   // add, point
  draw(2, 22, 26, 16);              // adjusted: grey, more contrast
  DrawState solid = FrameState(target.view(), 0);
  solid.pixel_shader = PixelShaderRole::kUntextured;
  DrawStrip(backend, solid,
            {{41.5f, 25.5f, 0, 0, 0xFFFF0000}, {61.5f, 25.5f, 0, 0, 0x8000FF00}, {41.5f, 45.5f, 0, 0, 0xFF0000FF}},
            PrimitiveType::kTriangleFan);
  draw(3, 8, 8, 4, 0xFFFFFFFF);     // a quarter-size texture, point: one texel per pixel

  EXPECT_TRUE(rex::test::MatchesGolden("frame_draw_modes", target.view()));
  // One-and-one alpha blending leaves the cleared target opaque everywhere.
  for (uint32_t y = 0; y < target.height(); ++y)
    for (uint32_t x = 0; x < target.width(); ++x) ASSERT_EQ(target.Get(x, y) >> 24, 0xFFu) << x << "," << y;
}

// One-to-one textured quads reproduce the texture exactly, with point and with linear filtering, in both
// pixel-centre conventions (half-pixel placement in one, whole pixels in the other).
TEST(SoftwareBackendSampling, OneToOneQuadsCopyTexelsExactly) {
  for (bool half_pixel_state : {false, true}) {
    for (Filter filter : {Filter::kPoint, Filter::kLinear}) {
      SoftwareBackend backend;
      Picture target(8, 8);
      Picture texture = PatternTexture();
      DrawState state = FrameState(target.view());
      state.blend.enabled = false;
      state.half_pixel_state = half_pixel_state;
      state.samplers[0].texture = texture.view();
      state.samplers[0].min_filter = state.samplers[0].mag_filter = filter;
      const float shift = half_pixel_state ? 0.0f : -0.5f;
      DrawStrip(backend, state, Quad(2 + shift, 3 + shift, 6 + shift, 7 + shift));
      for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
          const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
          const uint32_t expected = inside ? texture.Get(x - 2, y - 3) : 0;
          ASSERT_EQ(target.Get(x, y), expected)
              << "pixel " << x << "," << y << " filter " << int(filter) << " half-pixel " << half_pixel_state;
        }
      }
    }
  }
}

// Additive one/one drawing shows every pixel covered twice: shared edges of two triangles or of two
// quads must be covered exactly once, whatever the primitive type.
TEST(SoftwareBackendCoverage, SharedEdgesAreCoveredOnce) {
  struct Case {
    const char* name;
    PrimitiveType type;
    std::vector<Vertex> vertices;
  };
  const uint32_t c = 0xFF010000;  // red 1 per cover
  const std::vector<Case> cases = {
      {"strip", PrimitiveType::kTriangleStrip, Quad(1, 1, 7, 5, c)},
      {"list", PrimitiveType::kTriangleList,
       {{1, 1, 0, 0, c}, {7, 1, 0, 0, c}, {1, 5, 0, 0, c}, {7, 1, 0, 0, c}, {7, 5, 0, 0, c}, {1, 5, 0, 0, c}}},
      {"fan", PrimitiveType::kTriangleFan, {{4, 3, 0, 0, c}, {1, 1, 0, 0, c}, {7, 1, 0, 0, c}, {7, 5, 0, 0, c},
                                            {1, 5, 0, 0, c}, {1, 1, 0, 0, c}}},
      {"two quads side by side", PrimitiveType::kTriangleList,
       {{1, 1, 0, 0, c}, {4.25f, 1, 0, 0, c}, {1, 5, 0, 0, c}, {4.25f, 1, 0, 0, c}, {4.25f, 5, 0, 0, c},
        {1, 5, 0, 0, c}, {4.25f, 1, 0, 0, c}, {7, 1, 0, 0, c}, {4.25f, 5, 0, 0, c}, {7, 1, 0, 0, c},
        {7, 5, 0, 0, c}, {4.25f, 5, 0, 0, c}}},
  };
  for (const Case& test : cases) {
    SoftwareBackend backend;
    Picture target(9, 7);
    DrawState state = FrameState(target.view());
    state.pixel_shader = PixelShaderRole::kUntextured;
    state.blend = {true, 1, 1, 0, false, 1, 1};
    DrawStrip(backend, state, test.vertices, test.type);
    for (uint32_t y = 0; y < 7; ++y) {
      for (uint32_t x = 0; x < 9; ++x) {
        // Pixel centres on whole positions: columns 1..6 and rows 1..4 lie inside [1, 7) × [1, 5).
        const bool inside = x >= 1 && x < 7 && y >= 1 && y < 5;
        ASSERT_EQ((target.Get(x, y) >> 16) & 0xFF, inside ? 1u : 0u) << test.name << " at " << x << "," << y;
      }
    }
  }
}

// Blending by the codes the title passes, against hand-computed bytes.
TEST(SoftwareBackendBlending, FactorsAndSeparateAlpha) {
  struct Case {
    const char* name;
    BlendState blend;
    uint32_t destination, source, expected;
  };
  const std::vector<Case> cases = {
      // source alpha 0x80 = 128/255: 255 × 128/255 = 128 red; 255 × 127/255 = 127 blue; alpha 0x40 + 0x80.
      {"blend, alpha one/one", {true, 6, 7, 0, true, 1, 1}, 0x400000FF, 0x80FF0000, 0xC080007F},
      {"add, alpha one/one", {true, 6, 1, 0, true, 1, 1}, 0x400000FF, 0x80FF0000, 0xC08000FF},
      {"alpha saturates", {true, 6, 7, 0, true, 1, 1}, 0xC0000000, 0x80000000, 0xFF000000},
      {"alpha with the colour factors", {true, 6, 7, 0, false, 1, 1}, 0xFF0000FF, 0x80FF0000, 0xBF80007F},
      {"zero and one", {true, 0, 1, 0, true, 0, 1}, 0x11223344, 0xFFFFFFFF, 0x11223344},
      {"off replaces", {false, 6, 7, 0, true, 1, 1}, 0xFF0000FF, 0x10203040, 0x10203040},
  };
  for (const Case& test : cases) {
    SoftwareBackend backend;
    Picture target(2, 2);
    target.Fill(test.destination);
    DrawState state = FrameState(target.view());
    state.pixel_shader = PixelShaderRole::kUntextured;
    state.blend = test.blend;
    DrawStrip(backend, state, Quad(-0.5f, -0.5f, 1.5f, 1.5f, test.source));
    EXPECT_EQ(target.Get(1, 1), test.expected) << test.name;
  }
}

// Address modes and the filters over a 4×1 row of texels A B C D, sampled at pixel centres.
TEST(SoftwareBackendSampling, AddressModesAndFilters) {
  Picture texture(4, 1);
  const uint32_t texels[4] = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000};
  for (uint32_t x = 0; x < 4; ++x) texture.Set(x, 0, texels[x]);
  struct Case {
    AddressMode mode;
    Filter filter;
    float u0, u1;                // across 8 pixels
    std::vector<uint32_t> red;   // expected red of each pixel
  };
  const std::vector<Case> cases = {
      {AddressMode::kClamp, Filter::kPoint, -1.0f, 1.0f, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x80, 0xC0}},
      {AddressMode::kWrap, Filter::kPoint, -1.0f, 1.0f, {0x00, 0x40, 0x80, 0xC0, 0x00, 0x40, 0x80, 0xC0}},
      {AddressMode::kMirror, Filter::kPoint, -1.0f, 1.0f, {0xC0, 0x80, 0x40, 0x00, 0x00, 0x40, 0x80, 0xC0}},
      {AddressMode::kClamp, Filter::kPoint, 1.0f, 3.0f, {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}},
      {AddressMode::kMirror, Filter::kPoint, 1.0f, 3.0f, {0xC0, 0x80, 0x40, 0x00, 0x00, 0x40, 0x80, 0xC0}},
      // Half a texel to the right of each centre: the mean of two neighbours; clamped at the right.
      {AddressMode::kClamp, Filter::kLinear, 0.125f, 1.125f, {0x20, 0x60, 0xA0, 0xC0, 0x20, 0x60, 0xA0, 0xC0}},
      {AddressMode::kWrap, Filter::kLinear, 0.125f, 1.125f, {0x20, 0x60, 0xA0, 0x60, 0x20, 0x60, 0xA0, 0x60}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& test = cases[n];
    SoftwareBackend backend;
    Picture target(8, 1);
    DrawState state = FrameState(target.view());
    state.blend.enabled = false;
    state.half_pixel_state = true;
    state.samplers[0].texture = texture.view();
    state.samplers[0].address_u = test.mode;
    state.samplers[0].min_filter = state.samplers[0].mag_filter = test.filter;
    if (test.filter == Filter::kLinear) {
      // Two copies of the row side by side, each shifted half a texel: u0..u1 over four pixels, twice.
      DrawStrip(backend, state, Quad(0, 0, 4, 1, 0xFFFFFFFF, test.u0, 0, test.u1, 1));
      DrawStrip(backend, state, Quad(4, 0, 8, 1, 0xFFFFFFFF, test.u0, 0, test.u1, 1));
    } else {
      DrawStrip(backend, state, Quad(0, 0, 8, 1, 0xFFFFFFFF, test.u0, 0, test.u1, 1));
    }
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ((target.Get(x, 0) >> 16) & 0xFF, test.red[x]) << "case " << n << " pixel " << x;
    }
  }
}

// Alpha-only images: the alpha of the texture, the colour of the vertex (flag in pixel constant 50), and
// alpha-8 textures that read as white; decoded block textures arrive as host-order words.
TEST(SoftwareBackendSampling, AlphaOnlyAlphaEightAndHostWords) {
  struct Case {
    const char* name;
    PixelFormat format;
    float alpha_only_flag;
    uint32_t texel, vertex_colour, expected;
  };
  const std::vector<Case> cases = {
      {"argb texture times colour", PixelFormat::kArgb8888, 0.0f, 0x80FF8000, 0xFF00FFFF, 0x80008000},
      {"argb texture, alpha-only flag", PixelFormat::kArgb8888, 1.0f, 0x80FF8000, 0xFF00FFFF, 0x8000FFFF},
      {"alpha-8 texture", PixelFormat::kAlpha8, 0.0f, 0x40FFFFFF, 0xFF102030, 0x40102030},
      {"alpha-8 texture, alpha-only flag", PixelFormat::kAlpha8, 1.0f, 0x40FFFFFF, 0x80102030, 0x20102030},
      {"host-order words", PixelFormat::kHostArgb, 0.0f, 0xFF336699, 0xFFFFFFFF, 0xFF336699},
  };
  for (const Case& test : cases) {
    SoftwareBackend backend;
    Picture target(2, 2);
    Picture texture(2, 2, test.format);
    texture.Fill(test.texel);
    DrawState state = FrameState(target.view(), 3);
    state.blend.enabled = false;
    state.samplers[0].texture = texture.view();
    state.pixel_constants[50] = {test.alpha_only_flag, 0.0f, 0.0f, 0.0f};
    DrawStrip(backend, state, Quad(-0.5f, -0.5f, 1.5f, 1.5f, test.vertex_colour));
    EXPECT_EQ(target.Get(0, 0), test.expected) << test.name;
    EXPECT_EQ(target.Get(1, 1), test.expected) << test.name;
  }
}

// A texture whose rows are longer than its texels (pitch above width × 4) is read row by row.
TEST(SoftwareBackendSampling, PitchAboveTheRowIsHonoured) {
  SoftwareBackend backend;
  Picture texture(3, 2, PixelFormat::kArgb8888, 20);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) texture.Set(x, y, 0xFF000000 | (y * 3 + x + 1) * 0x10);
  Picture target(3, 2);
  DrawState state = FrameState(target.view(), 3);
  state.blend.enabled = false;
  state.samplers[0].texture = texture.view();
  DrawStrip(backend, state, Quad(-0.5f, -0.5f, 2.5f, 1.5f));
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(target.Get(x, y), texture.Get(x, y));
}

// Clear flags: colour 0x01, depth 0x10, stencil 0x20; other bits change nothing.
TEST(SoftwareBackendClear, FlagsChooseColourDepthAndStencil) {
  struct Case {
    uint32_t flags;
    uint32_t colour, depth_word;
  };
  // Before: colour 0x11111111, depth word 0xAAAAAA55. Clear values: opaque blue, depth 1.0, stencil 0x0C.
  const std::vector<Case> cases = {
      {0x01, 0xFF0000FF, 0xAAAAAA55}, {0x10, 0x11111111, 0xFFFFFF55}, {0x20, 0x11111111, 0xAAAAAA0C},
      {0x31, 0xFF0000FF, 0xFFFFFF0C}, {63, 0xFF0000FF, 0xFFFFFF0C},  {0x0E, 0x11111111, 0xAAAAAA55},
  };
  for (const Case& test : cases) {
    SoftwareBackend backend;
    Picture colour(3, 2), depth(3, 2, PixelFormat::kDepth);
    colour.Fill(0x11111111);
    depth.Fill(0xAAAAAA55);
    ClearRequest clear;
    clear.colour = colour.view();
    clear.depth = depth.view();
    clear.flags = test.flags;
    clear.colour_value = {0.0f, 0.0f, 1.0f, 1.0f};
    clear.depth_value = 1.0f;
    clear.stencil_value = 0x10C;
    backend.Clear(clear);
    EXPECT_EQ(colour.Get(2, 1), test.colour) << "flags " << test.flags;
    EXPECT_EQ(depth.Get(2, 1), test.depth_word) << "flags " << test.flags;
  }
}

// A resolve copies the rectangle the two views share, converting formats.
TEST(SoftwareBackendResolve, CopiesTheCommonRectangle) {
  SoftwareBackend backend;
  Picture source(4, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) source.Set(x, y, 0x80000000 | (y << 8) | x);
  Picture same(3, 4), host(4, 3, PixelFormat::kHostArgb), alpha(4, 3, PixelFormat::kAlpha8);
  same.Fill(0xDEADBEEF);
  backend.Resolve(source.view(), same.view());
  backend.Resolve(source.view(), host.view());
  backend.Resolve(source.view(), alpha.view());
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(same.Get(x, y), source.Get(x, y));
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(host.Get(x, y), source.Get(x, y));
    EXPECT_EQ(alpha.Get(1, y), 0x80FFFFFFu);
  }
  EXPECT_EQ(same.Get(0, 3), 0xDEADBEEFu);  // below the source: untouched
}

// Draws that must draw nothing leave the target as it was.
TEST(SoftwareBackendDraw, DegenerateDrawsDrawNothing) {
  struct Case {
    const char* name;
    uint32_t type, count, stride;
    void (*edit)(DrawState&);
  };
  const std::vector<Case> cases = {
      {"count 0", 6, 0, 32, nullptr},
      {"type 7", 7, 4, 32, nullptr},
      {"type 2", 2, 4, 32, nullptr},
      {"count past the vertices", 6, 5, 32, nullptr},
      {"stride past the vertices", 6, 4, 64, nullptr},
      {"stride 0", 6, 4, 0, nullptr},
      {"no declaration", 6, 4, 32, [](DrawState& s) { s.declaration.clear(); }},
      {"no position element", 6, 4, 32, [](DrawState& s) { s.declaration.erase(s.declaration.begin()); }},
      {"no pixel shader", 6, 4, 32, [](DrawState& s) { s.pixel_shader = PixelShaderRole::kNone; }},
      {"no vertex shader", 6, 4, 32, [](DrawState& s) { s.vertex_shader = VertexShaderRole::kNone; }},
      {"empty target", 6, 4, 32, [](DrawState& s) { s.target.width = 0; }},
      {"viewport outside the target", 6, 4, 32, [](DrawState& s) { s.viewport.x = 100; }},
      {"one triangle short", 4, 2, 32, nullptr},
  };
  const std::vector<uint8_t> vertices = PackVertices(Quad(-1, -1, 9, 9, 0xFFFFFFFF));
  for (const Case& test : cases) {
    SoftwareBackend backend;
    Picture target(8, 8);
    target.Fill(0x01020304);
    DrawState state = FrameState(target.view());
    state.pixel_shader = PixelShaderRole::kUntextured;
    if (test.edit) test.edit(state);
    backend.Draw(state, PrimitiveType(test.type), test.count, test.stride, vertices);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(target.Get(x, y), 0x01020304u) << test.name;
  }
  // And a null target with a size is no target either.
  SoftwareBackend backend;
  DrawState state = FrameState({nullptr, 8, 8, 32, PixelFormat::kArgb8888});
  state.pixel_shader = PixelShaderRole::kUntextured;
  backend.Draw(state, PrimitiveType::kTriangleStrip, 4, 32, vertices);
}

// Line strips draw one-pixel lines whose segments leave out their last pixel.
TEST(SoftwareBackendDraw, LineStripDrawsSegmentsWithoutTheirLastPixel) {
  SoftwareBackend backend;
  Picture target(8, 8);
  DrawState state = FrameState(target.view());
  state.pixel_shader = PixelShaderRole::kUntextured;
  state.blend = {true, 1, 1, 0, false, 1, 1};
  DrawStrip(backend, state, {{1, 2, 0, 0, 0xFF010000}, {5, 2, 0, 0, 0xFF010000}, {5, 6, 0, 0, 0xFF010000}},
            PrimitiveType::kLineStrip);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const bool on = (y == 2 && x >= 1 && x <= 4) || (x == 5 && y >= 2 && y <= 5);
      ASSERT_EQ((target.Get(x, y) >> 16) & 0xFF, on ? 1u : 0u) << x << "," << y;
    }
  }
}

// With the viewport transform on, clip space (-1..1, y up) maps onto the viewport, which also clips.
TEST(SoftwareBackendDraw, ViewportTransformMapsClipSpace) {
  SoftwareBackend backend;
  Picture target(8, 8);
  DrawState state = FrameState(target.view());
  state.pixel_shader = PixelShaderRole::kUntextured;
  state.blend.enabled = false;
  state.viewport_transform = true;
  state.viewport = {2, 1, 4, 4, 0.0f, 1.0f};
  // The upper half of clip space, from x = -1 to 3 (cut by the viewport).
  DrawStrip(backend, state, Quad(-1.0f, 1.0f, 3.0f, 0.0f, 0xFF00FF00));
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      ASSERT_EQ(target.Get(x, y), inside ? 0xFF00FF00u : 0u) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace rex::gfx::test

namespace rex::gfx::test {
namespace {

// Textures in big-endian words and in host words take different paths through the fill loop (with a
// big-endian target, only the first is vectorised): the bytes they give must be the same.
TEST(SoftwareBackendSampling, EveryFillPathGivesTheSameBytes) {
  Picture big = PatternTexture();
  Picture host(4, 4, PixelFormat::kHostArgb);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) host.Set(x, y, big.Get(x, y));
  Picture first(40, 30), second(40, 30);
  for (Picture* target : {&first, &second}) {
    SoftwareBackend backend;
    target->Fill(0x40203040);
    for (int mode = 0; mode <= 4; ++mode) {
      for (bool alpha_only : {false, true}) {
        DrawState state = FrameState(target->view(), mode);
        state.samplers[0].texture = target == &first ? big.view() : host.view();
        state.samplers[0].address_u = AddressMode::kWrap;
        state.pixel_constants[50][0] = alpha_only ? 1.0f : 0.0f;
        const float x = 1.3f + 7.0f * float(mode), y = alpha_only ? 15.6f : 1.1f;
        DrawStrip(backend, state,
                  {{x, y, -0.2f, 0.1f, 0xFFFFFFFF}, {x, y + 13.0f, -0.2f, 1.3f, 0x80FF8040},
                   {x + 11.0f, y, 1.1f, 0.1f, 0xC0408020}, {x + 11.0f, y + 13.0f, 1.1f, 1.3f, 0xFFFFFFFF}});
      }
    }
  }
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40; ++x) ASSERT_EQ(first.Get(x, y), second.Get(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace rex::gfx::test
