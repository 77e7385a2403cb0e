#include <bit>
#include <cstring>

#include "gfx_test.h"
#include "rex/calls.h"
#include "rex/ppc_context.h"

namespace rex::gfx::test {
namespace {

uint32_t Field(uint32_t word, FetchField field) { return (word >> field.shift) & ((1u << field.bits) - 1); }

TEST_F(GraphicsTest, CreatedDeviceBindsItsBackBufferAndFillsTheSetterTables) {
  Device& device = *device_;
  const GuestPtr<Surface> back_buffer = device.back_buffer;
  ASSERT_TRUE(back_buffer);
  EXPECT_EQ(back_buffer->header.width.get(), 1280u);
  EXPECT_EQ(back_buffer->header.height.get(), 720u);
  EXPECT_EQ(device.render_target.address(), back_buffer.address());
  EXPECT_GE(device_.address(), guest_map::kPhysicalHeapBase);
  EXPECT_LT(device_.address(), guest_map::kPhysicalHeapEnd);
  EXPECT_EQ(device.render_state_setters[state_code::kViewportTransform / 4].get(), 0x822AE4E0u);
  EXPECT_EQ(device.render_state_setters[state_code::kCullMode / 4].get(), GfxSetState2948Low3.address());
  EXPECT_EQ(device.sampler_state_setters[state_code::kMinFilter / 4].get(), 0x822AEB50u);
  EXPECT_EQ(device.sampler_state_setters[state_code::kMagFilter / 4].get(), 0x822AECF8u);

  // A registered setter reached through the table acts; an unused entry names its code.
  CallIndirect(device.render_state_setters[state_code::kViewportTransform / 4].get(), device_, 1u);
  EXPECT_EQ(device.viewport_transform.get(), 1u);
  ExpectError("render state code 0x40 has no setter");
  CallIndirect(device.render_state_setters[0x40 / 4].get(), device_, 5u);
  ExpectError("sampler state code 0x2a8 has no setter");
  CallIndirect(device.sampler_state_setters[0x2A8 / 4].get(), device_, 0u, 1u);
}

TEST_F(GraphicsTest, FailedCreationWritesNoDevice) {
  struct Case {
    uint32_t width, height, format;
  };
  ExpectError("GfxCreateSurfaceOrTarget: ");
  for (const Case& c : {Case{0, 720, kArgbTiled}, Case{1280, 9000, kArgbTiled}, Case{1280, 720, 0x12345678}}) {
    ExpectError("GfxCreateDevice: the back buffer cannot be made");
    int32_t status = 0;
    EXPECT_FALSE(NewDevice(c.width, c.height, c.format, &status));
    EXPECT_LT(status, 0);
  }
  ExpectError("GfxCreateDevice: no parameters");
  const auto out = Scratch<GuestPtr<Device>>();
  *out = GuestPtr<Device>(0x1234);
  EXPECT_LT(GfxCreateDevice(0, 1, 0, 1, nullptr, out), 0);
  EXPECT_EQ(out->address(), 0x1234u);

  SetDefaultBackendFactory([]() -> std::unique_ptr<Backend> { return nullptr; });
  ExpectError("no back end");
  int32_t status = 0;
  EXPECT_FALSE(NewDevice(64, 64, kArgbTiled, &status));
  EXPECT_EQ(status, kDeviceNoBackend);
}

TEST_F(GraphicsTest, DestroyedDeviceDropsWhatItHeld) {
  const GuestPtr<Texture> texture = GfxCreateTexture(16, 16, 1, 1, 1, kArgbTiled, 0, 3);
  GfxSetTexture(device_, 0, texture, 0x80000000);
  EXPECT_EQ(texture->header.reference_count.get(), 2u);
  const size_t blocks_with_device = PhysicalHeap().live_blocks();
  GfxDestroyObject(device_);
  EXPECT_EQ(texture->header.reference_count.get(), 1u);
  EXPECT_EQ(BackendOf(device_), nullptr);
  EXPECT_EQ(PhysicalHeap().live_blocks(), blocks_with_device - 2);  // the record and the back buffer's texels
  ExpectError("is not a live device");
  GfxSetStateBit2EFC(device_, 1);
}

// The frame set-up of the render-texture path, its direct shadow writes included, reaches the draw.
TEST_F(GraphicsTest, SettersAndDirectShadowWritesReachTheNextDraw) {
  Device& device = *device_;
  BindDrawingState(kReductionPixelShader);
  const auto viewport = Scratch<ViewportRecord>();
  viewport->width = 120;
  viewport->height = 100;
  viewport->max_depth = 1.0f;
  GfxSetStateComposite(device_, viewport);
  GfxSetStateBit2EFC(device_, 1);
  GfxSetState2EF8Bits24(device_, 6);
  GfxSetState2EF8Bits16(device_, 7);
  GfxSetStateBit30_2EFC(device_, 1);
  GfxSetState2938Bits8(device_, 1);
  GfxSetState2938Low5(device_, 1);
  GfxSetState2EF8Bits13(device_, 0);
  GfxSetSamplerBit11(device_, 0, 1);
  GfxSetSamplerBit10(device_, 0, 0);
  GfxSetState29C0Bit0(device_, 1);
  GfxSetStateToggle2944(device_, 0);
  // Direct writes as title code does them: mip filter 1, address U and V raw 2, bank A constant 0.
  FetchConstant& fetch = device.fetch_constants[0];
  fetch.words[3] = (fetch.words[3].get() & ~(3u << 23)) | (1u << 23);
  fetch.words[0] = (fetch.words[0].get() & ~(7u << 10)) | (2u << 10);
  fetch.words[0] = (fetch.words[0].get() & ~(7u << 13)) | (2u << 13);
  device.fetch_constants[1].words[0] = 1u << 10;  // sampler 1: mirror U, wrap V
  device.constants_a[0].value[2] = 1.0f;
  device.constants_a[0].value[3] = 1.0f;
  device.dirty_constants_a = device.dirty_constants_a.get() | (uint64_t{1} << 63);

  DrawQuad();
  ASSERT_EQ(recorder().draws.size(), 1u);
  const RecordingBackend::DrawCall& draw = recorder().draws[0];
  EXPECT_EQ(draw.type, PrimitiveType::kTriangleStrip);
  EXPECT_EQ(draw.count, 4u);
  EXPECT_EQ(draw.stride, 32u);
  EXPECT_EQ(draw.vertices[127], 127);
  const DrawState& state = draw.state;
  EXPECT_EQ(state.target.width, 1280u);
  EXPECT_EQ(state.viewport.width, 120u);
  EXPECT_EQ(state.viewport.height, 100u);
  EXPECT_FALSE(state.viewport_transform);
  EXPECT_TRUE(state.half_pixel_state);
  EXPECT_TRUE(state.blend.enabled);
  EXPECT_EQ(state.blend.colour_source, 6);
  EXPECT_EQ(state.blend.colour_destination, 7);
  EXPECT_EQ(state.blend.colour_operation, 0);
  EXPECT_TRUE(state.blend.separate_alpha);
  EXPECT_EQ(state.blend.alpha_source, 1);
  EXPECT_EQ(state.blend.alpha_destination, 1);
  EXPECT_EQ(state.samplers[0].min_filter, Filter::kLinear);
  EXPECT_EQ(state.samplers[0].mag_filter, Filter::kPoint);
  EXPECT_EQ(state.samplers[0].mip_filter, Filter::kLinear);
  EXPECT_EQ(state.samplers[0].address_u, AddressMode::kClamp);
  EXPECT_EQ(state.samplers[0].address_v, AddressMode::kClamp);
  EXPECT_EQ(state.samplers[1].address_u, AddressMode::kMirror);
  EXPECT_EQ(state.samplers[1].address_v, AddressMode::kWrap);
  EXPECT_EQ(state.vertex_shader, VertexShaderRole::kScreenPixels);
  EXPECT_EQ(state.pixel_shader, PixelShaderRole::kReduction16);
  ASSERT_EQ(state.declaration.size(), 3u);
  EXPECT_EQ(state.declaration[1].offset, 16);
  EXPECT_EQ(state.declaration[1].usage, 10);
  EXPECT_EQ(state.declaration[2].type, 0x2A23B9u);
  EXPECT_EQ(state.vertex_constants[0], (Float4{0.0f, 0.0f, 1.0f, 1.0f}));
  // The setters marked sampler 0's fetch constant dirty.
  EXPECT_EQ(device.dirty_fetch_constants.get(), uint64_t{0x80000000});
  EXPECT_EQ(Field(fetch.words[3].get(), kFetchMinFilter), 1u);
}

// Some callers pass only four arguments: the dirty groups come from start and count.
TEST_F(GraphicsTest, ShaderConstantsWithFourArgumentsMarkTheirGroups) {
  const auto data = Scratch<ShaderConstant>(16 * sizeof(ShaderConstant));
  for (int n = 0; n < 16; ++n) data[n].value[0] = static_cast<float>(n);
  ctx_.r[3] = device_.address();
  ctx_.r[4] = 0;
  ctx_.r[5] = data.address();
  ctx_.r[6] = 16;
  ctx_.r[7] = 0x0123456789ABCDEFull;  // whatever the caller left there
  GfxSetShaderConstantsF.entry()(ctx_, base_);
  EXPECT_EQ(device_->dirty_constants_b.get(), 0xF000000000000000ull);
  EXPECT_EQ(device_->constants_b[15].value[0].get(), 15.0f);
  EXPECT_EQ(device_->dirty_constants_a.get(), 0u);

  GfxSetShaderConstantsF2(device_, 5, data, 1, 0);
  EXPECT_EQ(device_->dirty_constants_a.get(), uint64_t{1} << 62);
  GfxSetShaderConstantsF(device_, 50, data + 3, 1, 0);
  EXPECT_EQ(device_->constants_b[50].value[0].get(), 3.0f);
  ExpectError("outside the bank");
  GfxSetShaderConstantsF(device_, 250, data, 16, 0);
  EXPECT_EQ(device_->constants_b[250].value[0].get(), 0.0f);
}

TEST_F(GraphicsTest, DrawsThatCannotBeMadeDrawNothing) {
  const auto vertices = Scratch<uint8_t>(64);
  GfxDrawPrimitiveUp(device_, 6, 2, vertices, 32);  // no declaration yet
  BindDrawingState();
  GfxDrawPrimitiveUp(device_, 6, 0, vertices, 32);
  GfxDrawPrimitiveUp(device_, 2, 2, vertices, 32);
  GfxDrawPrimitiveUp(device_, 7, 2, vertices, 32);
  GfxDrawPrimitiveUp(device_, 4, 0x10000, vertices, 32);  // 2 MiB
  GfxDrawPrimitiveUp(device_, 4, 3, nullptr, 32);
  ExpectError("no vertex declaration is bound");
  ExpectError("unknown primitive type 2");
  ExpectError("unknown primitive type 7");
  ExpectError("65536 vertices of 32 bytes");
  ExpectError("3 vertices of 32 bytes at 00000000");
  EXPECT_TRUE(recorder().draws.empty());
  for (uint32_t type = 3; type <= 6; ++type) GfxDrawPrimitiveUp(device_, type, 2, vertices, 32);
  EXPECT_EQ(recorder().draws.size(), 4u);
}

TEST_F(GraphicsTest, ClearsTheBoundTargetsWithTheirValues) {
  const GuestPtr<Surface> colour = GfxCreateSurfaceOrTarget(160, 128, kArgbTiled, 0, nullptr);
  const GuestPtr<Surface> depth = GfxCreateSurfaceOrTarget(160, 128, kTextureFormatDepth, 0, nullptr);
  // The movie loop's clear: flags 63, packed opaque white, on the back buffer.
  GfxClear(device_, 0, nullptr, 63, 0xFFFFFFFF, 1.0f, 0);
  GfxSetRenderTarget(device_, 0, colour);
  GfxSetDepthStencilSurface(device_, depth);
  const auto value = Scratch<ShaderConstant>();
  value->value[0] = 1.0f;
  value->value[3] = 0.5f;
  GfxClearHelper(device_, 0x31, nullptr, value, 1.0f, 0);
  ASSERT_EQ(recorder().clears.size(), 2u);
  const ClearRequest& white = recorder().clears[0];
  EXPECT_EQ(white.flags, kClearColour | kClearDepth | kClearStencil);
  EXPECT_EQ(white.colour.width, 1280u);
  EXPECT_TRUE(white.depth.empty());
  EXPECT_EQ(white.colour_value, (Float4{1.0f, 1.0f, 1.0f, 1.0f}));
  const ClearRequest& red = recorder().clears[1];
  EXPECT_EQ(red.colour.texels, colour->header.texels.get());
  EXPECT_EQ(red.depth.texels, depth->header.texels.get());
  EXPECT_EQ(red.depth.format, PixelFormat::kDepth);
  EXPECT_EQ(red.colour_value, (Float4{1.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(red.depth_value, 1.0f);

  // Unbinding target 0 binds the back buffer again; the resolve copies the bound target.
  const GuestPtr<Texture> texture = GfxCreateTexture(120, 120, 1, 1, 1, kArgbTiled, 0, 3);
  GfxResolve(device_, 0, nullptr, texture, nullptr, 0, 0, nullptr, 0.0f, 0, nullptr);
  GfxSetRenderTarget(device_, 0, nullptr);
  GfxResolve(device_, 0, nullptr, texture, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
  ASSERT_EQ(recorder().resolves.size(), 2u);
  EXPECT_EQ(recorder().resolves[0].source.texels, colour->header.texels.get());
  EXPECT_EQ(recorder().resolves[0].destination.texels, texture->header.texels.get());
  EXPECT_EQ(recorder().resolves[0].destination.width, 120u);
  EXPECT_EQ(recorder().resolves[1].source.width, 1280u);
}

}  // namespace
}  // namespace rex::gfx::test
