// A guest space with one graphics device that draws through a recording back end.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "rex/gfx/backend.h"
#include "rex/gfx/device.h"
#include "rex/gfx/resource.h"
#include "rex/gfx/texture.h"
#include "rex/heaps/physical_heap.h"
#include "support/guest_test.h"

namespace rex::gfx::test {

// Records every call with its arguments; keeps a copy of sampler 0's texels as the draw saw them.
class RecordingBackend : public Backend {
 public:
  struct DrawCall {
    DrawState state;
    PrimitiveType type;
    uint32_t count;
    uint32_t stride;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> sampler0_texels;  // pitch × height bytes
  };
  struct ResolveCall {
    ImageView source;
    ImageView destination;
  };

  const char* name() const override { return "recording"; }
  void Clear(const ClearRequest& request) override { clears.push_back(request); }
  void Draw(const DrawState& state, PrimitiveType type, uint32_t count, uint32_t stride,
            std::span<const uint8_t> vertices) override {
    const ImageView& texture = state.samplers[0].texture;
    std::vector<uint8_t> texels;
    if (!texture.empty()) texels.assign(texture.texels, texture.texels + size_t{texture.pitch} * texture.height);
    draws.push_back({state, type, count, stride, {vertices.begin(), vertices.end()}, std::move(texels)});
  }
  void Resolve(const ImageView& source, const ImageView& destination) override {
    resolves.push_back({source, destination});
  }

  std::vector<ClearRequest> clears;
  std::vector<DrawCall> draws;
  std::vector<ResolveCall> resolves;
};

class GraphicsTest : public rex::test::GuestTest {
 protected:
  static constexpr uint32_t kArgbTiled = kTextureFormatArgb8888 | kTextureFormatTiled;
  static constexpr uint32_t kScreenVertexShader = 0x8206D0C0;
  static constexpr uint32_t kTexturedPixelShader = 0x8206D320;
  static constexpr uint32_t kReductionPixelShader = 0x8206DEF0;

  void SetUp() override {
    GuestTest::SetUp();
    SetDefaultBackendFactory([]() -> std::unique_ptr<Backend> { return std::make_unique<RecordingBackend>(); });
    device_ = NewDevice(1280, 720, kArgbTiled);
    ASSERT_TRUE(device_);
  }

  template <typename T>
  GuestPtr<T> Scratch(uint32_t size = sizeof(T)) {
    const uint32_t address = SystemHeapAlloc(size);
    std::memset(GuestToHost(address), 0, size);
    return GuestPtr<T>(address);
  }

  GuestPtr<Device> NewDevice(uint32_t width, uint32_t height, uint32_t format, int32_t* status = nullptr) {
    const auto parameters = Scratch<DeviceParameters>();
    parameters->back_buffer_width = width;
    parameters->back_buffer_height = height;
    parameters->back_buffer_format = format;
    const auto out = Scratch<GuestPtr<Device>>();
    const int32_t result = GfxCreateDevice(0, 1, 0, 1, parameters, out);
    if (status) *status = result;
    return *out;
  }

  RecordingBackend& recorder() { return *static_cast<RecordingBackend*>(BackendOf(device_)); }

  // The display set-up's declaration (position, colour, texture coordinate) and a screen-pixel vertex
  // shader with the textured pixel shader, all bound.
  void BindDrawingState(uint32_t pixel_shader = kTexturedPixelShader) {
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
    GfxSetState2ED8(device_, GfxCreateVertexDeclaration(elements));
    GfxBindShaderB(device_, GfxCreateResourceB2(GuestPtr<uint8_t>(kScreenVertexShader)));
    GfxBindShaderA(device_, GfxCreateResourceA(GuestPtr<uint8_t>(pixel_shader)));
  }

  // Draws a four-vertex strip of 32-byte vertices.
  void DrawQuad() {
    const auto vertices = Scratch<uint8_t>(4 * 32);
    for (uint32_t i = 0; i < 4 * 32; ++i) vertices[i] = static_cast<uint8_t>(i);
    GfxDrawPrimitiveUp(device_, 6, 4, vertices, 32);
  }

  GuestPtr<Device> device_;
};

}  // namespace rex::gfx::test
