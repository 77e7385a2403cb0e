#include "rex/gfx/recording_backend.h"

#include <gtest/gtest.h>

#include "rex/gfx/software_backend.h"
#include "runtime/gfx/backend_test_support.h"

namespace rex::gfx::test {
namespace {

TEST(RecordingBackend, KeepsEveryCallWithItsArguments) {
  RecordingBackend backend;
  Picture target(16, 8), texture(4, 2, PixelFormat::kAlpha8), copy(16, 8);
  backend.Clear(OpaqueBlackClear(target.view()));

  DrawState state = FrameState(target.view(), 4);
  state.samplers[0].texture = texture.view();
  state.samplers[0].address_u = AddressMode::kWrap;
  state.pixel_constants[50] = {1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<uint8_t> vertices = PackVertices(Quad(1.5f, 2.5f, 9.5f, 6.5f, 0x80FF0000, 0.0f, 0.0f, 2.0f, 1.0f));
  backend.Draw(state, PrimitiveType::kTriangleStrip, 4, kVertexStride, vertices);
  vertices.assign(vertices.size(), 0);  // the caller's buffer may change at once
  backend.Draw(state, PrimitiveType(9), 0, kVertexStride, {});
  backend.Resolve(target.view(), copy.view());

  ASSERT_EQ(backend.calls().size(), 4u);
  ASSERT_TRUE(std::holds_alternative<RecordedClear>(backend.calls()[0]));
  const RecordedClear clear = backend.clears().at(0);
  EXPECT_EQ(clear.flags, 0x31u);
  EXPECT_EQ(clear.colour_value, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(clear.colour.width, 16u);
  EXPECT_FALSE(clear.depth.bound);

  const std::vector<RecordedDraw> draws = backend.draws();
  ASSERT_EQ(draws.size(), 2u);
  const RecordedDraw& draw = draws[0];
  EXPECT_EQ(draw.type, 6u);
  EXPECT_EQ(draw.count, 4u);
  EXPECT_EQ(draw.stride, kVertexStride);
  EXPECT_EQ(draw.vertices.size(), 4u * kVertexStride);
  EXPECT_EQ(draw.target.width, 16u);
  EXPECT_EQ(draw.target.height, 8u);
  EXPECT_TRUE(draw.blend.enabled);
  EXPECT_EQ(draw.blend.colour_source, 6);
  EXPECT_EQ(draw.blend.colour_destination, 1);
  EXPECT_EQ(draw.samplers[0].min_filter, Filter::kPoint);
  EXPECT_EQ(draw.samplers[0].address_u, AddressMode::kWrap);
  EXPECT_EQ(draw.samplers[0].texture.width, 4u);
  EXPECT_EQ(draw.samplers[0].texture.format, PixelFormat::kAlpha8);
  EXPECT_FALSE(draw.samplers[1].texture.bound);
  EXPECT_EQ(draw.pixel_shader, PixelShaderRole::kTexturedTimesColour);
  EXPECT_EQ(draw.pixel_constants[50][0], 1.0f);
  const RecordedVertex last = draw.Vertex(3);
  EXPECT_EQ(last.position, (Float4{9.5f, 6.5f, 0.0f, 1.0f}));
  EXPECT_EQ(last.colour, 0x80FF0000u);
  EXPECT_EQ(last.u, 2.0f);
  EXPECT_EQ(last.v, 1.0f);
  EXPECT_EQ(draws[1].type, 9u);  // kept as passed
  EXPECT_EQ(draws[1].count, 0u);

  const RecordedResolve resolve = backend.resolves().at(0);
  EXPECT_EQ(resolve.source.width, 16u);
  EXPECT_EQ(resolve.destination.height, 8u);

  backend.Reset();
  EXPECT_TRUE(backend.calls().empty());
}

TEST(RecordingBackend, HandsCallsOnToTheInnerBackEnd) {
  RecordingBackend backend(CreateSoftwareBackend());
  EXPECT_STREQ(backend.inner()->name(), "software");
  Picture target(4, 4), copy(4, 4);
  backend.Clear(OpaqueBlackClear(target.view()));
  DrawState state = FrameState(target.view());
  state.pixel_shader = PixelShaderRole::kUntextured;
  DrawStrip(backend, state, Quad(0.5f, 0.5f, 2.5f, 2.5f, 0xFF00FF00));
  backend.Resolve(target.view(), copy.view());
  EXPECT_EQ(backend.draw_count(), 1u);
  EXPECT_EQ(copy.Get(0, 0), 0xFF000000u);
  EXPECT_EQ(copy.Get(1, 1), 0xFF00FF00u);
  EXPECT_EQ(copy.Get(2, 2), 0xFF00FF00u);
  EXPECT_EQ(copy.Get(3, 3), 0xFF000000u);
}

}  // namespace
}  // namespace rex::gfx::test
