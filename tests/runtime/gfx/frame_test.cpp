// Whole frames through the runtime's entries, drawn by the software back end behind the fixture's
// recorder: the screen's 2-D frame with every draw mode, and rendering into a chain of texture levels with
// its 16-tap reductions. Small doubles replay the calls and direct writes the title's renderer makes.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "gfx_test.h"
#include "rex/be.h"
#include "support/golden_image.h"

namespace rex::gfx::test {
namespace {

// Title constants the renderer's calls pass: depth near and far (also 0 and 1 of every vertex and
// constant), the divisor that turns colour channels into floats.
constexpr float kNear = 0.0f;
constexpr float kFar = 1.0f;
constexpr float kChannelScale = 255.0f;
// The centre of the reduction's 4 × 4 tap grid, in source texels. The reduction runs with whole-pixel
// centres (device word 0x29C0 bit 0 clear): destination pixel x is sampled at x, which is the left edge
// of the 4 × 4 source block it covers; the taps x + j - centre (j = 0..3) fall on that block's texel
// centres with a centre of -0.5.
constexpr float kGridCentre = -0.5f;

constexpr uint32_t kScreenVertexShader = 0x8206D0C0;
constexpr uint32_t kTexturedShader = 0x8206D320;
constexpr uint32_t kUntexturedShader = 0x8206D460;
constexpr uint32_t kAdjustShader = 0x8206D508;
constexpr uint32_t kReductionShader = 0x8206DEF0;
constexpr uint32_t kFormatTiledArgb = 0x18280186;
constexpr uint64_t kSampler0Bit = 0x80000000;

class FrameTest : public GraphicsTest {
 public:
  template <typename T>
  GuestPtr<T> Alloc(uint32_t size = sizeof(T)) {
    return Scratch<T>(size);
  }

 protected:
  // The display set-up's objects: the 32-byte vertex's declaration and the shaders.
  void SetUp() override {
    GraphicsTest::SetUp();
    const auto elements = Scratch<VertexElementRecord>(4 * sizeof(VertexElementRecord));
    const uint32_t types[] = {0x1A23A6, 0x182886, 0x2A23B9};
    const uint8_t usages[] = {0, 10, 5};
    const uint16_t offsets[] = {0, 16, 20};
    for (int i = 0; i < 3; ++i) {
      elements[i].offset = offsets[i];
      elements[i].type = types[i];
      elements[i].usage = usages[i];
    }
    elements[3].stream = kVertexElementEndStream;
    elements[3].type = 0xFFFFFFFF;
    declaration_ = GfxCreateVertexDeclaration(elements);
    vertex_shader_ = GfxCreateResourceB2(GuestPtr<uint8_t>(kScreenVertexShader));
    textured_shader_ = GfxCreateResourceA(GuestPtr<uint8_t>(kTexturedShader));
    untextured_shader_ = GfxCreateResourceA(GuestPtr<uint8_t>(kUntexturedShader));
    adjust_shader_ = GfxCreateResourceA(GuestPtr<uint8_t>(kAdjustShader));
    reduction_shader_ = GfxCreateResourceA(GuestPtr<uint8_t>(kReductionShader));
  }

 public:
  struct Vertex {
    float x, y, u, v;
    uint32_t colour;
  };

  // Vertices as the renderer builds them: x, y, z near, w far, colour, u, v, spare 0.
  GuestPtr<uint8_t> Vertices(const std::vector<Vertex>& vertices) {
    const auto bytes = Scratch<uint8_t>(uint32_t(vertices.size()) * 32);
    for (size_t i = 0; i < vertices.size(); ++i) {
      uint8_t* p = bytes.get() + i * 32;
      StoreBE<float>(p + 0, vertices[i].x);
      StoreBE<float>(p + 4, vertices[i].y);
      StoreBE<float>(p + 8, kNear);
      StoreBE<float>(p + 12, kFar);
      StoreBE<uint32_t>(p + 16, vertices[i].colour);
      StoreBE<float>(p + 20, vertices[i].u);
      StoreBE<float>(p + 24, vertices[i].v);
      StoreBE<float>(p + 28, 0.0f);
    }
    return bytes;
  }

  // Sampler 0's fetch-constant fields as title code writes them, each write marking sampler 0 changed.
  void WriteSampler0(FetchField field, uint32_t value) {
    Device& device = *device_;
    FetchConstant& fetch = device.fetch_constants[0];
    const uint32_t mask = ((1u << field.bits) - 1) << field.shift;
    fetch.words[field.word] = (fetch.words[field.word].get() & ~mask) | (value << field.shift);
    device.dirty_fetch_constants = device.dirty_fetch_constants.get() | kSampler0Bit;
  }

  // The 2-D draw state's blending, sampler, render-state and shader steps, shared by the screen's frame
  // and by rendering into a texture.
  void SetTwoDimensionalState(GuestPtr<Resource> pixel_shader) {
    GfxSetStateBit2EFC(device_, 1);
    GfxSetState2EF8Bits24(device_, 6);
    GfxSetState2EF8Bits16(device_, 7);
    GfxSetStateBit30_2EFC(device_, 1);
    GfxSetState2938Bits8(device_, 1);
    GfxSetState2938Low5(device_, 1);
    GfxSetState2EF8Bits13(device_, 0);
    GfxSetSamplerBit11(device_, 0, 1);
    GfxSetSamplerBit10(device_, 0, 1);
    WriteSampler0(kFetchMipFilter, 1);
    WriteSampler0(kFetchAddressU, 2);  // raw 2: clamp to the edge texel
    WriteSampler0(kFetchAddressV, 2);
    GfxSetState29C0Bit0(device_, 0);
    GfxSetStateToggle2944(device_, 0);
    GfxSetState2934Bit2(device_, 0);
    GfxSetState2934Bit1(device_, 0);
    GfxSetState2948Low3(device_, 0);
    GfxSetState2ED8(device_, declaration_);
    GfxBindShaderB(device_, vertex_shader_);
    GfxBindShaderA(device_, pixel_shader);
  }

  void SetViewport(uint32_t width, uint32_t height) {
    const auto viewport = Scratch<ViewportRecord>();
    viewport->width = width;
    viewport->height = height;
    viewport->min_depth = kNear;
    viewport->max_depth = kFar;
    GfxSetStateComposite(device_, viewport);
  }

  void SetVertexConstant0() {
    Device& device = *device_;
    const float values[4] = {kNear, kNear, kFar, kFar};
    for (int c = 0; c < 4; ++c) device.constants_a[0].value[c] = values[c];
    device.dirty_constants_a = device.dirty_constants_a.get() | (uint64_t{1} << 63);
  }

  // A texture of 32-bit texels filled through the lock.
  GuestPtr<Texture> FilledTexture(uint32_t width, uint32_t height, uint32_t (*texel)(uint32_t x, uint32_t y)) {
    const GuestPtr<Texture> texture = GfxCreateTexture(width, height, 1, 1, 1, kFormatTiledArgb, 0, 3);
    const auto locked = Scratch<LockedLevel>();
    EXPECT_EQ(GfxTextureHeaderInit(texture, 0, locked, nullptr, 0), 0u);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) StoreBE<uint32_t>(locked->bits.get() + y * locked->pitch.get() + 4 * x, texel(x, y));
    GfxTextureHeaderSetAddress(texture, 0);
    return texture;
  }

  static uint32_t TexelOf(GuestPtr<Texture> texture, uint32_t x, uint32_t y) {
    return LoadBE<uint32_t>(texture->header.texels.get() + y * texture->header.pitch.get() + 4 * x);
  }

  GuestPtr<Resource> declaration_, vertex_shader_, textured_shader_, untextured_shader_, adjust_shader_,
      reduction_shader_;
};

// The screen renderer: configures the frame at its first draw, sets each draw's mode, resolves the
// finished frame into the front texture.
class ScreenRenderer {
 public:
  ScreenRenderer(FrameTest& test, GuestPtr<Device> device, GuestPtr<Surface> target, GuestPtr<Surface> depth,
                 GuestPtr<Texture> front)
      : test_(test), device_(device), target_(target), depth_(depth), front_(front) {}

  void SetupDrawState() {
    if (ready_) return;
    test_.SetVertexConstant0();
    GfxSetRenderTarget(device_, 0, target_);
    GfxSetDepthStencilSurface(device_, depth_);
    test_.SetViewport(1280, 720);
    GfxClear(device_, 0, nullptr, 0x31, 0xFF000000, kNear, 0);
    test_.SetTwoDimensionalState(test_.textured_shader_);
    ready_ = true;
  }

  // Modes 0 blend, 1 add, 2 blend adjusted, 3 blend point, 4 add point.
  void ApplyDrawMode(int mode, bool alpha_only_image) {
    const auto flag = test_.Alloc<ShaderConstant>();
    flag->value[0] = alpha_only_image ? kFar : kNear;
    GfxSetShaderConstantsF(device_, 50, flag, 1, 0);
    if (mode < 0 || mode > 4) return;
    GfxSetState2EF8Bits24(device_, 6);
    GfxSetState2EF8Bits16(device_, (mode == 1 || mode == 4) ? 1 : 7);
    if (mode == 2) {
      // The draw-adjust vector (A, T + S × B, C, near) with A = 1, B = 1.5, C = 0, S = 1, T = 0.
      const auto adjust = test_.Alloc<ShaderConstant>();
      adjust->value[0] = 1.0f;
      adjust->value[1] = 0.0f + 1.0f * 1.5f;
      adjust->value[2] = 0.0f;
      adjust->value[3] = kNear;
      GfxSetShaderConstantsF(device_, 1, adjust, 1, 0);
    }
    const uint32_t filter = mode >= 3 ? 0 : 1;
    GfxSetSamplerBit11(device_, 0, filter);
    GfxSetSamplerBit10(device_, 0, filter);
    test_.WriteSampler0(kFetchMipFilter, filter);
  }

  // A textured quad at (x, y), size × size screen pixels, placed half a pixel up and left.
  void DrawImage(int mode, GuestPtr<Texture> texture, float x, float y, float size, uint32_t colour = 0xFFFFFFFF) {
    SetupDrawState();
    ApplyDrawMode(mode, false);
    GfxSetTexture(device_, 0, texture, kSampler0Bit);
    GfxBindShaderA(device_, mode == 2 ? test_.adjust_shader_ : test_.textured_shader_);
    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + size - 0.5f, y1 = y + size - 0.5f;
    GfxDrawPrimitiveUp(device_, 6, 4,
                       test_.Vertices({{x0, y0, 0, 0, colour}, {x0, y1, 0, 1, colour}, {x1, y0, 1, 0, colour},
                                       {x1, y1, 1, 1, colour}}),
                       32);
  }

  void FillTriangle(const std::vector<FrameTest::Vertex>& points) {
    SetupDrawState();
    ApplyDrawMode(0, false);
    GfxSetTexture(device_, 0, nullptr, kSampler0Bit);
    GfxBindShaderA(device_, test_.untextured_shader_);
    GfxDrawPrimitiveUp(device_, 6, 3, test_.Vertices(points), 32);
  }

  void EndFrame() {
    if (!ready_) return;
    GfxResolve(device_, 0, nullptr, front_, nullptr, 0, 0, nullptr, kNear, 0, nullptr);
    GfxSetDepthStencilSurface(device_, nullptr);
    GfxSetRenderTarget(device_, 0, nullptr);
    GfxDeviceHelper5c00(device_);
    GfxSetTexture(device_, 0, nullptr, kSampler0Bit);
    GfxSetState2ED8(device_, nullptr);
    GfxBindShaderB(device_, nullptr);
    GfxBindShaderA(device_, nullptr);
    ready_ = false;
  }

 private:
  FrameTest& test_;
  GuestPtr<Device> device_;
  GuestPtr<Surface> target_;
  GuestPtr<Surface> depth_;
  GuestPtr<Texture> front_;
  bool ready_ = false;
};

// A 4 × 4 texture with every texel different: colours across, alpha down.
uint32_t PatternTexel(uint32_t x, uint32_t y) {
  const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const uint32_t alphas[4] = {0xFF, 0xC0, 0x80, 0x40};
  return alphas[y] << 24 | colours[(x + y) % 4];
}

// The screen's frame on a 64 × 48 target under the renderer's fixed 1280 × 720 viewport: one clear, a
// draw in every mode, a solid triangle, then the resolve into the front texture. The picture is the
// one the back end draws from the same state handed to it directly.
TEST_F(FrameTest, ScreenFrameWithEveryDrawModeMatchesTheGolden) {
  const GuestPtr<Surface> target = GfxCreateSurfaceOrTarget(64, 48, kFormatTiledArgb, 0, nullptr);
  const GuestPtr<Surface> depth = GfxCreateSurfaceOrTarget(64, 48, kTextureFormatDepth, 0, nullptr);
  const GuestPtr<Texture> front = GfxCreateTexture(64, 48, 1, 1, 1, kFormatTiledArgb, 0, 3);
  const GuestPtr<Texture> texture = FilledTexture(4, 4, PatternTexel);
  ScreenRenderer renderer(*this, device_, target, depth, front);

  renderer.DrawImage(0, texture, 2, 2, 16);                // blend, linear: smooth
  renderer.DrawImage(3, texture, 22, 2, 16);               // blend, point: blocky
  renderer.DrawImage(0, texture, 42, 2, 16, 0x80FFFFFF);   // half the texture's alpha
  renderer.DrawImage(1, texture, 48, 8, 12, 0xFF808080);   // add over the previous quad
  renderer.DrawImage(4, texture, 2, 26, 16);               // add, point
  renderer.DrawImage(2, texture, 22, 26, 16);              // adjusted: grey, more contrast
  renderer.FillTriangle({{41.5f, 25.5f, 0, 0, 0xFFFF0000}, {61.5f, 25.5f, 0, 0, 0x8000FF00},
                         {41.5f, 45.5f, 0, 0, 0xFF0000FF}});
  renderer.DrawImage(3, texture, 8, 8, 4);                 // one texel per pixel
  renderer.EndFrame();
  renderer.EndFrame();  // nothing drawn since: no second resolve

  const ImageView picture{front->header.texels.get(), 64, 48, front->header.pitch.get(), PixelFormat::kArgb8888};
  EXPECT_TRUE(rex::test::MatchesGolden("frame_draw_modes", picture));
  // Alpha blends one and one: the cleared target stays opaque, also under the half-transparent quads
  // (colour factors would leave 0x80 × 0x80 / 255 + 0xFF × 0x7F / 255 = 0xBF there).
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(TexelOf(front, x, y) >> 24, 0xFFu) << x << "," << y;

  // One clear, at the first draw; the modes' blend and filters reached their draws.
  RecordingBackend& recorded = recorder();
  const std::vector<RecordedClear> clears = recorded.clears();
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].colour.texels, target->header.texels.get());
  EXPECT_EQ(clears[0].colour_value, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
  ASSERT_TRUE(std::holds_alternative<RecordedClear>(recorded.calls()[0]));
  const std::vector<RecordedDraw> draws = recorded.draws();
  ASSERT_EQ(draws.size(), 8u);
  const int modes[8] = {0, 3, 0, 1, 4, 2, 0, 3};
  for (size_t i = 0; i < draws.size(); ++i) {
    const RecordedDraw& draw = draws[i];
    const int mode = modes[i];
    SCOPED_TRACE("draw " + std::to_string(i));
    EXPECT_EQ(draw.viewport.width, 1280u);
    EXPECT_EQ(draw.target.texels, target->header.texels.get());
    EXPECT_EQ(draw.blend.colour_destination, (mode == 1 || mode == 4) ? 1 : 7);
    EXPECT_TRUE(draw.blend.separate_alpha);
    EXPECT_EQ(draw.blend.alpha_source, 1);
    EXPECT_EQ(draw.blend.alpha_destination, 1);
    const Filter filter = mode >= 3 ? Filter::kPoint : Filter::kLinear;
    EXPECT_EQ(draw.samplers[0].min_filter, filter);
    EXPECT_EQ(draw.samplers[0].mag_filter, filter);
    EXPECT_EQ(draw.samplers[0].mip_filter, filter);
    EXPECT_EQ(draw.samplers[0].address_u, AddressMode::kClamp);
    EXPECT_FALSE(draw.viewport_transform);
    EXPECT_FALSE(draw.half_pixel_state);
    EXPECT_EQ(draw.Vertex(0).position[2], kNear);
    EXPECT_EQ(draw.Vertex(0).position[3], kFar);
  }
  EXPECT_EQ(draws[5].pixel_shader, PixelShaderRole::kAdjusted);
  EXPECT_EQ(draws[5].pixel_constants[1], (Float4{1.0f, 1.5f, 0.0f, 0.0f}));
  EXPECT_EQ(draws[6].pixel_shader, PixelShaderRole::kUntextured);
  EXPECT_FALSE(draws[6].samplers[0].texture.bound);
  EXPECT_EQ(draws[7].Vertex(3).position[0], 11.5f);  // 8 + 4 - 0.5
  ASSERT_EQ(recorded.resolves().size(), 1u);

  // The frame's end unbound everything: target 0 is the back buffer again.
  EXPECT_EQ(device_->render_target.address(), device_->back_buffer.address());
  EXPECT_FALSE(device_->textures[0]);
  EXPECT_FALSE(device_->vertex_declaration);
  EXPECT_FALSE(device_->pixel_shader);
}

// The render-texture image: a chain of levels, each a texture with a colour and a depth surface.
class RenderTextureImage {
 public:
  static constexpr uint32_t kMaxLevels = 10;

  RenderTextureImage(FrameTest& test, GuestPtr<Device> device, int32_t width, int32_t height, int32_t final_width,
                     int32_t final_height)
      : test_(test), device_(device), width_(width), height_(height), final_width_(final_width),
        final_height_(final_height) {
    CreateTargets();
  }

  // The destructor's releases, then the two texture records' pieces (level 0's and the shown level's).
  // Gives the count each release left.
  std::vector<uint32_t> Destroy() {
    std::vector<uint32_t> counts;
    for (uint32_t k = 0; k < count_; ++k) {
      GfxDeviceHelper4e30(textures_[k]);
      counts.push_back(GfxResourceRelease(textures_[k]));
    }
    counts.push_back(GfxResourceRelease(textures_[0]));
    counts.push_back(GfxResourceRelease(textures_[count_ - 1]));
    return counts;
  }

  void BeginRender(const int32_t colour[4]) {
    Device& device = *device_;
    drawing_to_texture_ = true;
    GfxSetRenderTarget(device_, 0, colour_[0]);
    GfxSetDepthStencilSurface(device_, depth_[0]);
    test_.SetViewport(uint32_t(width_), uint32_t(height_));
    for (int c = 0; c < 4; ++c) device.constants_a[0].value[c] = c < 2 ? kNear : kFar;
    device.dirty_constants_a = device.dirty_constants_a.get() | (uint64_t{1} << 63);
    GfxDeviceHelperd8b0(device_, 0x3FFFFFFF);
    const auto clear = test_.Alloc<ShaderConstant>();
    for (int c = 0; c < 4; ++c) clear->value[c] = float(colour[c]) / kChannelScale;
    GfxClearHelper(device_, 0x31, nullptr, clear, kFar, 0);
    test_.SetTwoDimensionalState(test_.textured_shader_);
  }

  void EndRender() {
    GfxResolve(device_, 0, nullptr, textures_[0], nullptr, 0, 0, nullptr, kNear, 0, nullptr);
    GfxDeviceHelper5c00(device_);
    drawing_to_texture_ = false;
    for (uint32_t k = 1; k < count_; ++k) {
      const auto source = test_.Alloc<LevelDescription>();
      const auto destination = test_.Alloc<LevelDescription>();
      GfxResourceHelperAlias(textures_[k - 1], 0, source);
      GfxResourceHelperAlias(textures_[k], 0, destination);
      GfxSetRenderTarget(device_, 0, colour_[k]);
      GfxSetDepthStencilSurface(device_, depth_[k]);
      const auto offsets = test_.Alloc<ShaderConstant>(16 * sizeof(ShaderConstant));
      ComputeDownsampleOffsets(int32_t(source->width.get()), int32_t(source->height.get()), offsets);
      GfxSetShaderConstantsF(device_, 0, offsets, 16, 0xF000000000000000ull);
      GfxBindShaderA(device_, test_.reduction_shader_);
      GfxSetTexture(device_, 0, textures_[k - 1], kSampler0Bit);
      GfxSetSamplerBit11(device_, 0, 0);
      test_.WriteSampler0(kFetchAddressU, 2);
      test_.WriteSampler0(kFetchAddressV, 2);
      GfxSetState2ED8(device_, test_.declaration_);
      GfxBindShaderB(device_, test_.vertex_shader_);
      const float w = float(destination->width.get()), h = float(destination->height.get());
      GfxDrawPrimitiveUp(device_, 6, 4,
                         test_.Vertices({{kNear, kNear, kNear, kNear, 0xFFFFFFFF},
                                         {kNear, h, kNear, kFar, 0xFFFFFFFF},
                                         {w, kNear, kFar, kNear, 0xFFFFFFFF},
                                         {w, h, kFar, kFar, 0xFFFFFFFF}}),
                         32);
      GfxResolve(device_, 0, nullptr, textures_[k], nullptr, 0, 0, nullptr, kFar, 0, nullptr);
      GfxSetTexture(device_, 0, nullptr, kSampler0Bit);
    }
    GfxSetDepthStencilSurface(device_, nullptr);
    GfxSetRenderTarget(device_, 0, nullptr);
    GfxSetSamplerBit11(device_, 0, 1);
  }

  static void ComputeDownsampleOffsets(int32_t width, int32_t height, GuestPtr<ShaderConstant> table) {
    const float sx = kFar / float(width), sy = kFar / float(height);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        table[4 * i + j].value[0] = (float(j) - kGridCentre) * sx;
        table[4 * i + j].value[1] = (float(i) - kGridCentre) * sy;
      }
    }
  }

  uint32_t count() const { return count_; }
  GuestPtr<Texture> texture(uint32_t k) const { return textures_[k]; }
  GuestPtr<Surface> colour(uint32_t k) const { return colour_[k]; }
  GuestPtr<Surface> depth(uint32_t k) const { return depth_[k]; }
  bool drawing_to_texture() const { return drawing_to_texture_; }

 private:
  void CreateTargets() {
    int32_t w = width_, h = height_;
    count_ = 0;
    do {
      if (count_ > 0) {
        if (w > final_width_) w >>= 2;
        if (h > final_height_) h >>= 2;
      }
      textures_[count_] = GfxCreateTexture(uint32_t(w), uint32_t(h), 1, 1, 1, kFormatTiledArgb, 0, 3);
      const uint32_t surface_width = ((uint32_t(w) + 79) / 80 * 80 + 31) & ~31u;
      const uint32_t surface_height = (((uint32_t(h) + 15) & ~15u) + 31) & ~31u;
      const auto placement = test_.Alloc<SurfaceParameters>();
      colour_[count_] = GfxCreateSurfaceOrTarget(surface_width, surface_height, kFormatTiledArgb, 0, placement);
      placement->tile_base = placement->tile_base.get() + colour_[count_]->header.size.get() / kSurfaceTileBytes;
      depth_[count_] = GfxCreateSurfaceOrTarget(surface_width, surface_height, kTextureFormatDepth, 0, placement);
      ++count_;
    } while (w > final_width_ || h > final_height_);
    // The two texture records (the shown level and level 0) each take a reference for their piece.
    GfxResourceAddRef(textures_[count_ - 1]);
    GfxResourceAddRef(textures_[0]);
  }

  FrameTest& test_;
  GuestPtr<Device> device_;
  int32_t width_, height_, final_width_, final_height_;
  uint32_t count_ = 0;
  GuestPtr<Texture> textures_[kMaxLevels]{};
  GuestPtr<Surface> colour_[kMaxLevels]{};
  GuestPtr<Surface> depth_[kMaxLevels]{};
  bool drawing_to_texture_ = false;
};

// A solid rectangle as the 2-D draws make it: untextured, placed half a pixel up and left.
void FillRectangles(FrameTest& test, GuestPtr<Device> device, GuestPtr<Resource> untextured,
                    const std::vector<std::pair<std::array<float, 4>, uint32_t>>& rectangles,
                    std::vector<FrameTest::Vertex>& scratch) {
  scratch.clear();
  for (const auto& [r, colour] : rectangles) {
    const float x0 = r[0] - 0.5f, y0 = r[1] - 0.5f, x1 = r[2] - 0.5f, y1 = r[3] - 0.5f;
    for (const FrameTest::Vertex& v : {FrameTest::Vertex{x0, y0, 0, 0, colour}, {x1, y0, 0, 0, colour},
                                       {x0, y1, 0, 0, colour}, {x1, y0, 0, 0, colour}, {x1, y1, 0, 0, colour},
                                       {x0, y1, 0, 0, colour}}) {
      scratch.push_back(v);
    }
  }
  GfxBindShaderA(device, untextured);
  GfxDrawPrimitiveUp(device, 4, uint32_t(scratch.size()), test.Vertices(scratch), 32);
}

// One level: the picture lands in the level-0 surface, one resolve copies it, nothing is reduced; the
// texture carries the image's reference and one per texture record, released in the destructor's order.
TEST_F(FrameTest, OneLevelRenderTextureShowsWhatWasDrawnAndReleasesInOrder) {
  RenderTextureImage image(*this, device_, 120, 120, 120, 120);
  ASSERT_EQ(image.count(), 1u);
  const GuestPtr<Texture> texture = image.texture(0);
  EXPECT_EQ(texture->header.width.get(), 120u);
  EXPECT_EQ(image.colour(0)->header.width.get(), 160u);
  EXPECT_EQ(image.colour(0)->header.height.get(), 128u);
  EXPECT_EQ(image.depth(0)->header.width.get(), 160u);
  EXPECT_EQ(texture->header.reference_count.get(), 3u);

  const int32_t transparent[4] = {0, 0, 0, 0};
  image.BeginRender(transparent);
  std::vector<Vertex> scratch;
  FillRectangles(*this, device_, untextured_shader_, {{{10, 20, 50, 60}, 0xFFFF0000}, {{100, 0, 120, 120}, 0xFF00FF00}},
                 scratch);
  image.EndRender();
  EXPECT_FALSE(image.drawing_to_texture());

  for (uint32_t y = 0; y < 120; ++y) {
    for (uint32_t x = 0; x < 120; ++x) {
      const uint32_t expected = x >= 100 ? 0xFF00FF00 : (x >= 10 && x < 50 && y >= 20 && y < 60) ? 0xFFFF0000 : 0;
      ASSERT_EQ(TexelOf(texture, x, y), expected) << x << "," << y;
    }
  }
  const RecordingBackend& recorded = recorder();
  const std::vector<RecordedClear> clears = recorded.clears();
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].flags, kClearColour | kClearDepth | kClearStencil);
  EXPECT_EQ(clears[0].colour.texels, image.colour(0)->header.texels.get());
  EXPECT_EQ(clears[0].depth.texels, image.depth(0)->header.texels.get());
  EXPECT_EQ(clears[0].colour_value, (Float4{0, 0, 0, 0}));
  EXPECT_EQ(clears[0].depth_value, kFar);
  // The drawing saw the state of the 13 steps, direct writes included.
  ASSERT_EQ(recorded.draw_count(), 1u);
  const RecordedDraw draw = recorded.draws()[0];
  EXPECT_EQ(draw.target.texels, image.colour(0)->header.texels.get());
  EXPECT_EQ(draw.viewport.width, 120u);
  EXPECT_EQ(draw.viewport.height, 120u);
  EXPECT_EQ(draw.vertex_constants[0], (Float4{kNear, kNear, kFar, kFar}));
  EXPECT_EQ(draw.samplers[0].mip_filter, Filter::kLinear);
  EXPECT_EQ(draw.samplers[0].address_u, AddressMode::kClamp);
  EXPECT_EQ(draw.samplers[0].address_v, AddressMode::kClamp);
  EXPECT_TRUE(draw.blend.separate_alpha);
  EXPECT_EQ(draw.vertex_shader, VertexShaderRole::kScreenPixels);
  EXPECT_EQ(device_->dirty_fetch_constants.get(), kSampler0Bit);
  const std::vector<RecordedResolve> resolves = recorded.resolves();
  ASSERT_EQ(resolves.size(), 1u);
  EXPECT_EQ(resolves[0].source.texels, image.colour(0)->header.texels.get());
  EXPECT_EQ(resolves[0].destination.texels, texture->header.texels.get());
  // Unbound: target 0 is the back buffer again, no depth surface.
  EXPECT_EQ(device_->render_target.address(), device_->back_buffer.address());
  EXPECT_FALSE(device_->depth_stencil);

  // The destructor: drop the host copy, then release; then the two records' pieces.
  EXPECT_EQ(image.Destroy(), (std::vector<uint32_t>{2, 1, 0}));
  ExpectError("is not a live resource");
  EXPECT_EQ(GfxResourceRelease(texture), 0u);
}

// 16 × 16 solid blocks, each its own colour: every 4 × 4 and 16 × 16 average is the block's colour.
uint32_t BlockColour(uint32_t bx, uint32_t by) { return 0xFF000000 | (bx * 8) << 16 | (by * 8) << 8 | (bx + by) * 4; }

// 512 → 128 → 32: two reduction passes, each into its own target with its offsets, its source level and
// its resolve; the smallest level holds the averaged picture.
TEST_F(FrameTest, ThreeLevelRenderTextureReducesTwice) {
  RenderTextureImage image(*this, device_, 512, 512, 32, 32);
  ASSERT_EQ(image.count(), 3u);
  EXPECT_EQ(image.texture(1)->header.width.get(), 128u);
  EXPECT_EQ(image.texture(2)->header.width.get(), 32u);
  EXPECT_EQ(image.colour(0)->header.width.get(), 576u);
  EXPECT_EQ(image.colour(1)->header.width.get(), 160u);
  EXPECT_EQ(image.colour(2)->header.width.get(), 96u);
  EXPECT_EQ(image.colour(2)->header.height.get(), 32u);
  EXPECT_EQ(image.texture(0)->header.reference_count.get(), 2u);
  EXPECT_EQ(image.texture(1)->header.reference_count.get(), 1u);
  EXPECT_EQ(image.texture(2)->header.reference_count.get(), 2u);

  const int32_t transparent[4] = {0, 0, 0, 0};
  image.BeginRender(transparent);
  std::vector<std::pair<std::array<float, 4>, uint32_t>> blocks;
  for (uint32_t by = 0; by < 32; ++by)
    for (uint32_t bx = 0; bx < 32; ++bx)
      blocks.push_back({{float(16 * bx), float(16 * by), float(16 * bx + 16), float(16 * by + 16)}, BlockColour(bx, by)});
  std::vector<Vertex> scratch;
  FillRectangles(*this, device_, untextured_shader_, blocks, scratch);
  image.EndRender();

  for (uint32_t y = 0; y < 512; y += 5)
    for (uint32_t x = 0; x < 512; x += 3) ASSERT_EQ(TexelOf(image.texture(0), x, y), BlockColour(x / 16, y / 16));
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) ASSERT_EQ(TexelOf(image.texture(1), x, y), BlockColour(x / 4, y / 4)) << x << "," << y;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(TexelOf(image.texture(2), x, y), BlockColour(x, y)) << x << "," << y;

  const RecordingBackend& recorded = recorder();
  const std::vector<RecordedDraw> draws = recorded.draws();
  ASSERT_EQ(draws.size(), 3u);  // the picture, then one reduction per further level
  for (uint32_t k = 1; k <= 2; ++k) {
    const RecordedDraw& pass = draws[k];
    SCOPED_TRACE("level " + std::to_string(k));
    EXPECT_EQ(pass.target.texels, image.colour(k)->header.texels.get());
    EXPECT_EQ(pass.samplers[0].texture.texels, image.texture(k - 1)->header.texels.get());
    EXPECT_EQ(pass.pixel_shader, PixelShaderRole::kReduction16);
    EXPECT_EQ(pass.samplers[0].min_filter, Filter::kPoint);
    EXPECT_FALSE(pass.half_pixel_state);
    const float source_width = k == 1 ? 512.0f : 128.0f;
    EXPECT_EQ(pass.pixel_constants[0], (Float4{0.5f / source_width, 0.5f / source_width, 0, 0}));
    EXPECT_EQ(pass.pixel_constants[15], (Float4{3.5f / source_width, 3.5f / source_width, 0, 0}));
    EXPECT_EQ(pass.Vertex(3).position[0], k == 1 ? 128.0f : 32.0f);
    EXPECT_EQ(pass.Vertex(3).u, 1.0f);
  }
  const std::vector<RecordedResolve> resolves = recorded.resolves();
  ASSERT_EQ(resolves.size(), 3u);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(resolves[k].destination.texels, image.texture(k)->header.texels.get());
  EXPECT_EQ(device_->dirty_constants_b.get() & 0xF000000000000000ull, 0xF000000000000000ull);
  EXPECT_FALSE(device_->textures[0]);
  EXPECT_EQ(device_->render_target.address(), device_->back_buffer.address());

  EXPECT_EQ(image.Destroy(), (std::vector<uint32_t>{1, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace rex::gfx::test
