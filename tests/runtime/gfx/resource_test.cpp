#include <cstring>
#include <string>

#include "gfx_test.h"

namespace rex::gfx::test {
namespace {

// The render-texture image's fit of a surface to the tiling: width to 80 then 32, height to 16 then 32.
uint32_t SurfaceWidth(uint32_t width) { return ((width + 79) / 80 * 80 + 31) & ~31u; }
uint32_t SurfaceHeight(uint32_t height) { return (((height + 15) & ~15u) + 31) & ~31u; }

TEST_F(GraphicsTest, RenderLevelTexturesAndSurfacesHaveTheirSizes) {
  struct Case {
    uint32_t width, height, surface_width, surface_height;
  };
  for (const Case& c : {Case{120, 120, 160, 128}, Case{100, 70, 160, 96}, Case{512, 512, 576, 512}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const GuestPtr<Texture> texture = GfxCreateTexture(c.width, c.height, 1, 1, 1, kArgbTiled, 0, 3);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->header.width.get(), c.width);
    EXPECT_EQ(texture->header.height.get(), c.height);
    const uint32_t width = SurfaceWidth(c.width), height = SurfaceHeight(c.height);
    EXPECT_EQ(width, c.surface_width);
    EXPECT_EQ(height, c.surface_height);
    const auto placement = Scratch<SurfaceParameters>();
    const GuestPtr<Surface> colour = GfxCreateSurfaceOrTarget(width, height, kArgbTiled, 0, placement);
    ASSERT_TRUE(colour);
    const uint32_t size = colour->header.size.get();
    EXPECT_EQ(size % kSurfaceTileBytes, 0u);
    EXPECT_GE(size, colour->header.pitch.get() * height);
    EXPECT_LT(size - colour->header.pitch.get() * height, kSurfaceTileBytes);
    placement->tile_base = placement->tile_base.get() + size / kSurfaceTileBytes;
    const GuestPtr<Surface> depth = GfxCreateSurfaceOrTarget(width, height, kTextureFormatDepth, 0, placement);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->header.width.get(), c.surface_width);
    EXPECT_EQ(depth->header.height.get(), c.surface_height);
  }
}

TEST_F(GraphicsTest, TextureLivesUntilItsLastReferenceIsReleased) {
  const size_t blocks_before = PhysicalHeap().live_blocks();
  const GuestPtr<Texture> texture = GfxCreateTexture(120, 120, 1, 1, 1, kArgbTiled, 0, 3);
  // The image holds the creation reference; each of its two texture records takes one more.
  EXPECT_EQ(GfxResourceAddRef(texture), 2u);
  EXPECT_EQ(GfxResourceAddRef(texture), 3u);
  EXPECT_EQ(texture->header.reference_count.get(), 3u);
  // The image's destructor, then the two records.
  GfxDeviceHelper4e30(texture);
  EXPECT_EQ(GfxResourceRelease(texture), 2u);
  EXPECT_EQ(GfxResourceRelease(texture), 1u);
  EXPECT_EQ(PhysicalHeap().live_blocks(), blocks_before + 1);
  EXPECT_EQ(GfxResourceRelease(texture), 0u);
  EXPECT_EQ(PhysicalHeap().live_blocks(), blocks_before);
  ExpectError("GfxResourceRelease: " + fmt::format("{:08X}", texture.address()) + " is not a live resource");
  EXPECT_EQ(GfxResourceRelease(texture), 0u);
}

TEST_F(GraphicsTest, BoundResourcesLiveUntilUnbound) {
  const GuestPtr<Texture> texture = GfxCreateTexture(8, 8, 1, 1, 1, kArgbTiled, 0, 3);
  const GuestPtr<Surface> target = GfxCreateSurfaceOrTarget(32, 32, kArgbTiled, 0, nullptr);
  GfxSetTexture(device_, 3, texture, 0x10000000);
  GfxSetRenderTarget(device_, 0, target);
  EXPECT_EQ(GfxResourceRelease(texture), 1u);
  EXPECT_EQ(GfxResourceRelease(target), 1u);
  EXPECT_EQ(texture->header.kind.get(), kResourceMarker | 1u);
  EXPECT_EQ(device_->dirty_fetch_constants.get(), 0x10000000u);
  GfxSetTexture(device_, 3, nullptr, 0x10000000);
  GfxSetRenderTarget(device_, 0, nullptr);
  ExpectError("is not a live resource");
  EXPECT_EQ(GfxResourceAddRef(texture), 0u);
  EXPECT_EQ(GfxResourceAddRef(target), 0u);
}

TEST_F(GraphicsTest, LockedRowsReachTheDrawWithTheirPitch) {
  const GuestPtr<Texture> argb = GfxCreateTexture(100, 3, 1, 1, 4, kTextureFormatArgb8888, 0, 3);
  const GuestPtr<Texture> alpha = GfxCreateTexture(10, 3, 1, 1, 4, kTextureFormatAlpha8 | kTextureFormatTiled, 0, 3);
  const auto locked = Scratch<LockedLevel>();
  ASSERT_EQ(GfxTextureHeaderInit(argb, 0, locked, nullptr, 0), 0u);
  EXPECT_EQ(locked->pitch.get(), 512);  // 400 bytes of texels, rows 256-byte aligned
  EXPECT_EQ(locked->bits.address(), argb->header.texels.address());
  GfxTextureHeaderSetAddress(argb, 0);

  // The texture records lock the surface of level 0, which shares the texture's texels.
  const GuestPtr<Surface> level = GfxCreateObject7468(alpha, 0);
  ASSERT_TRUE(level);
  EXPECT_EQ(alpha->header.reference_count.get(), 2u);
  ASSERT_EQ(GfxTextureHeaderInitB(level, locked, nullptr, 0), 0u);
  EXPECT_EQ(locked->pitch.get(), 256);
  EXPECT_EQ(level->header.lock_count.get(), 1u);
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t x = 0; x < 10; ++x) locked->bits[row * 256 + x] = static_cast<uint8_t>(16 * row + x);
  }
  GfxTextureHeaderSetAddressB(level);
  EXPECT_EQ(level->header.lock_count.get(), 0u);

  BindDrawingState();
  GfxSetTexture(device_, 0, alpha, 0x80000000);
  DrawQuad();
  ASSERT_EQ(recorder().draws.size(), 1u);
  const RecordingBackend::DrawCall& draw = recorder().draws[0];
  const ImageView& view = draw.state.samplers[0].texture;
  EXPECT_EQ(view.format, PixelFormat::kAlpha8);
  EXPECT_EQ(view.width, 10u);
  EXPECT_EQ(view.height, 3u);
  EXPECT_EQ(view.pitch, 256u);
  EXPECT_EQ(draw.sampler0_texels[2 * 256 + 9], 41);
  EXPECT_EQ(draw.state.pixel_shader, PixelShaderRole::kTexturedTimesColour);

  // Descriptions of level 0.
  const auto layout = Scratch<TextureLayout>();
  GfxTextureLayoutQuery(level, layout);
  EXPECT_EQ(layout->width.get(), 10u);
  EXPECT_EQ(layout->height.get(), 3u);
  const auto description = Scratch<LevelDescription>();
  GfxResourceHelperAlias(argb, 0, description);
  EXPECT_EQ(description->width.get(), 100u);
  EXPECT_EQ(description->height.get(), 3u);
  ExpectError("level 1 of a one-level resource");
  EXPECT_EQ(GfxTextureHeaderInit(argb, 1, locked, nullptr, 0), 1u);
}

TEST_F(GraphicsTest, BadInputIsRefusedAndLogged) {
  struct Case {
    uint32_t width, height, format;
    const char* error;
  };
  const Case cases[] = {
      {64, 64, 0x18280087, "unknown texel format 18280087"},
      {64, 64, 0, "unknown texel format 00000000"},
      {0, 64, kArgbTiled, "a side of 0 x 64"},
      {64, 0, kTextureFormatAlpha8, "a side of 64 x 0"},
      {8193, 16, kArgbTiled, "a side of 8193 x 16"},
      {16, 8193, kTextureFormatDxt5, "a side of 16 x 8193"},
  };
  const auto header = Scratch<Texture>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ExpectError(std::string("GfxCreateTexture: ") + c.error);
    ExpectError(std::string("GfxCreateSurfaceOrTarget: ") + c.error);
    ExpectError(std::string("GfxRelocateResourceHeaderB: ") + c.error);
    EXPECT_FALSE(GfxCreateTexture(c.width, c.height, 1, 1, 1, c.format, 0, 3));
    EXPECT_FALSE(GfxCreateSurfaceOrTarget(c.width, c.height, c.format, 0, nullptr));
    EXPECT_EQ(GfxRelocateResourceHeaderB(c.width, c.height, 1, 4, c.format, 0, 0, ~0u, 256, header, 0, 0), 0u);
    EXPECT_EQ(header->header.kind.get(), 0u);
  }
  // The largest side is accepted.
  EXPECT_TRUE(GfxCreateTexture(8192, 1, 1, 1, 1, kTextureFormatAlpha8, 0, 3));

  ExpectError("pitch 16 is shorter than a row of 32 bytes");
  EXPECT_EQ(GfxRelocateResourceHeaderB(8, 4, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 16, header, 0, 0), 0u);

  // Counts: past zero, and of something that is no resource.
  const GuestPtr<Texture> texture = GfxCreateTexture(4, 4, 1, 1, 1, kArgbTiled, 0, 3);
  ASSERT_EQ(GfxRelocateResourceHeaderB(8, 4, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 64, header, 0, 0), 64u);
  ExpectError(fmt::format("GfxResourceRelease: {:08X} has no reference left", header.address()));
  EXPECT_EQ(GfxResourceRelease(header), 0u);
  EXPECT_EQ(header->header.reference_count.get(), 0u);
  const auto stranger = Scratch<Resource>();
  ExpectError(fmt::format("GfxResourceRelease: {:08X} is not a live resource", stranger.address()));
  ExpectError(fmt::format("GfxResourceAddRef: {:08X} is not a live resource", stranger.address()));
  EXPECT_EQ(GfxResourceRelease(stranger), 0u);
  EXPECT_EQ(GfxResourceAddRef(stranger), 0u);
  EXPECT_EQ(texture->header.reference_count.get(), 1u);
}

// A packed texture: the title's own header over blocks it keeps, decoded once for drawing.
TEST_F(GraphicsTest, HandMadeBlockTextureDecodesOnFirstUseUntilDropped) {
  const auto header = Scratch<Texture>();
  const auto blocks = Scratch<uint8_t>(64 * 1);
  // Block 0: alphas 255 and 0, texel 0 takes alpha index 1; colours red and blue, texels 0..3 take
  // colour indices 0..3. Block 1 stays zero (transparent black). Words are big-endian.
  const uint8_t block[16] = {0x00, 0xFF, 0x00, 0x01, 0, 0, 0, 0, 0xF8, 0x00, 0x00, 0x1F, 0x00, 0xE4, 0x00, 0x00};
  std::memcpy(blocks.get(), block, sizeof(block));
  GfxBlockOnResource(header);
  EXPECT_EQ(GfxRelocateResourceHeaderB(8, 4, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 64, header, 0, 0), 64u);
  GfxRelocateResourceHeader(header, blocks);
  EXPECT_EQ(header->header.texels.address(), blocks.address());

  BindDrawingState();
  GfxSetTexture(device_, 0, header, 0x80000000);
  DrawQuad();
  const auto texel = [this](size_t draw, uint32_t x, uint32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, recorder().draws[draw].sampler0_texels.data() + 4 * (y * 8 + x), 4);
    return value;
  };
  ASSERT_EQ(recorder().draws.size(), 1u);
  const ImageView& view = recorder().draws[0].state.samplers[0].texture;
  EXPECT_EQ(view.format, PixelFormat::kHostArgb);
  EXPECT_EQ(view.width, 8u);
  EXPECT_EQ(view.pitch, 32u);
  EXPECT_EQ(texel(0, 0, 0), 0x00FF0000u);
  EXPECT_EQ(texel(0, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(texel(0, 2, 0), 0xFFAA0055u);
  EXPECT_EQ(texel(0, 3, 0), 0xFF5500AAu);
  EXPECT_EQ(texel(0, 0, 1), 0xFFFF0000u);
  EXPECT_EQ(texel(0, 5, 2), 0x00000000u);

  // Colour 0 becomes green behind the runtime's back: the decoded copy stands until it is dropped.
  blocks[8] = 0x07;
  blocks[9] = 0xE0;
  DrawQuad();
  EXPECT_EQ(texel(1, 0, 1), 0xFFFF0000u);
  GfxDeviceHelper4e30(header);
  DrawQuad();
  EXPECT_EQ(texel(2, 0, 1), 0xFF00FF00u);
}

}  // namespace
}  // namespace rex::gfx::test
