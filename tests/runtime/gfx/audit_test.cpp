// A device made from the display set-up's whole creation record, and guest ranges that would run past the
// end of guest memory refused before anything reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "rex/gfx/backend.h"
#include "rex/gfx/device.h"
#include "rex/gfx/recording_backend.h"
#include "rex/gfx/resource.h"
#include "rex/gfx/texture.h"
#include "rex/heaps/physical_heap.h"
#include "support/guest_test.h"

namespace rex::gfx {
namespace {

constexpr uint32_t kArgbTiled = kTextureFormatArgb8888 | kTextureFormatTiled;
constexpr uint32_t kScreenVertexShader = 0x8206D0C0;
constexpr uint32_t kTexturedPixelShader = 0x8206D320;
constexpr uint32_t kSampler0 = 0x80000000;

// The 32-byte vertex of the title's declaration: position, packed colour, texture coordinate, spare.
struct QuadVertex {
  be<float> x, y, z, w;
  be<uint32_t> colour;
  be<float> u, v, spare;
};
static_assert(sizeof(QuadVertex) == 32);

std::unique_ptr<Backend> RecordingOverSoftware() {
  return std::make_unique<RecordingBackend>(CreateSoftwareBackend());
}

class GraphicsRuntimeAudit : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    SetDefaultBackendFactory(&RecordingOverSoftware);
    // The display set-up's creation record, every word it writes.
    const auto parameters = Scratch<DeviceParameters>();
    const auto word = [&](uint32_t offset, uint32_t value) {
      StoreBE(reinterpret_cast<uint8_t*>(parameters.get()) + offset, value);
    };
    word(0, 1280);
    word(4, 720);
    word(8, kArgbTiled);
    word(24, 1);
    word(40, kTextureFormatDepthStencil);
    word(52, 1);
    word(76, 0x100000);
    word(84, 0x400000);
    EXPECT_EQ(parameters->depth_stencil_format.get(), kTextureFormatDepthStencil);
    const auto out = Scratch<GuestPtr<Device>>();
    ASSERT_EQ(GfxCreateDevice(0, 1, 0, 1, parameters, out), kDeviceCreated);
    device_ = *out;
    ASSERT_TRUE(device_);
    ASSERT_EQ(device_->back_buffer->header.width.get(), 1280u);
  }

  static void StoreBE(uint8_t* at, uint32_t value) {
    const uint32_t swapped = __builtin_bswap32(value);
    std::memcpy(at, &swapped, 4);
  }

  template <typename T>
  GuestPtr<T> Scratch(uint32_t size = sizeof(T)) {
    const uint32_t address = SystemHeapAlloc(size);
    std::memset(GuestToHost(address), 0, size);
    return GuestPtr<T>(address);
  }

  RecordingBackend& recorder() { return *static_cast<RecordingBackend*>(BackendOf(device_)); }

  GuestPtr<Resource> Declaration() {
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
    return GfxCreateVertexDeclaration(elements);
  }

  // A four-vertex strip over (0, 0)..(width, height) with texture coordinates 0..1.
  GuestPtr<QuadVertex> Quad(float width, float height, uint32_t colour) {
    const auto v = Scratch<QuadVertex>(4 * sizeof(QuadVertex));
    const float xs[] = {0, 0, width, width}, ys[] = {0, height, 0, height};
    for (int i = 0; i < 4; ++i) {
      v[i].x = xs[i];
      v[i].y = ys[i];
      v[i].w = 1.0f;
      v[i].colour = colour;
      v[i].u = xs[i] == 0 ? 0.0f : 1.0f;
      v[i].v = ys[i] == 0 ? 0.0f : 1.0f;
    }
    return v;
  }

  GuestPtr<Device> device_;
};

// Counts and sizes the title gives, which would carry a read past the end of guest memory: refused
// and logged, nothing read, nothing drawn.
TEST_F(GraphicsRuntimeAudit, RangesPastTheEndOfGuestMemoryAreNotRead) {
  GfxSetState2ED8(device_, Declaration());
  GfxBindShaderB(device_, GfxCreateResourceB2(GuestPtr<uint8_t>(kScreenVertexShader)));
  GfxBindShaderA(device_, GfxCreateResourceA(GuestPtr<uint8_t>(kTexturedPixelShader)));

  // Vertices whose last bytes lie past the end.
  ExpectError("GfxDrawPrimitiveUp: 4 vertices of 32 bytes at FFFFFFC0");
  GfxDrawPrimitiveUp(device_, 6, 4, GuestPtr<uint8_t>(0xFFFFFFC0), 32);
  EXPECT_EQ(recorder().draw_count(), 0u);

  // Shader constants running past the end.
  ExpectError("GfxSetShaderConstantsF: 2 constants at FFFFFFF0 run past the end of guest memory");
  GfxSetShaderConstantsF(device_, 0, GuestPtr<ShaderConstant>(0xFFFFFFF0), 2, 0);
  EXPECT_EQ(device_->dirty_constants_b.get(), 0u);

  // A block texture's pitch whose rows would span more than the guest space: refused, nothing set up.
  const auto header = Scratch<Texture>();
  ExpectError("GfxRelocateResourceHeaderB: pitch 2147483648 gives 4294967296 bytes");
  EXPECT_EQ(GfxRelocateResourceHeaderB(8, 8, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 0x80000000, header, 0, 0), 0u);
  EXPECT_EQ(header->header.kind.get(), 0u);

  // Texels placed so that the texture's bytes run past the end: the header keeps no texels.
  ASSERT_EQ(GfxRelocateResourceHeaderB(8, 8, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 64, header, 0, 0), 128u);
  ExpectError("GfxRelocateResourceHeader: 128 bytes at FFFFFFC0 run past the end of guest memory");
  GfxRelocateResourceHeader(header, GuestPtr<uint8_t>(0xFFFFFFC0));
  EXPECT_FALSE(header->header.texels);

  // A header whose pitch the title rewrote after the set-up: the draw reads no texels from it.
  const auto blocks = Scratch<uint8_t>(128);
  GfxRelocateResourceHeader(header, blocks);
  ASSERT_EQ(header->header.texels.address(), blocks.address());
  GfxSetTexture(device_, 0, header, kSampler0);
  header->header.pitch = 0x7FFFFFFF;
  ExpectError("run past the end of guest memory");
  GfxDrawPrimitiveUp(device_, 6, 4, Quad(8, 8, 0xFFFFFFFF).cast<uint8_t>(), 32);
  ASSERT_EQ(recorder().draw_count(), 1u);
  EXPECT_FALSE(recorder().draws()[0].samplers[0].texture.bound);
  GfxSetTexture(device_, 0, nullptr, kSampler0);
}

// A packed texture drawn and then dropped in the same frame: the title frees its header right after the
// clean-up while the texture is still on its samplers, and its allocator reuses the memory. The draws
// read nothing from it and unbinding it touches nothing and logs nothing.
TEST_F(GraphicsRuntimeAudit, TitleHeaderFreedWhileBoundIsDroppedQuietly) {
  GfxSetState2ED8(device_, Declaration());
  GfxBindShaderB(device_, GfxCreateResourceB2(GuestPtr<uint8_t>(kScreenVertexShader)));
  GfxBindShaderA(device_, GfxCreateResourceA(GuestPtr<uint8_t>(kTexturedPixelShader)));
  const auto header = Scratch<Texture>();
  const auto blocks = Scratch<uint8_t>(128);
  ASSERT_EQ(GfxRelocateResourceHeaderB(8, 8, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 64, header, 0, 0), 128u);
  GfxRelocateResourceHeader(header, blocks);
  GfxSetTexture(device_, 0, header, kSampler0);
  GfxSetTexture(device_, 5, header, 0x04000000);
  GfxDrawPrimitiveUp(device_, 6, 4, Quad(8, 8, 0xFFFFFFFF).cast<uint8_t>(), 32);
  EXPECT_EQ(header->header.reference_count.get(), 2u);

  GfxDeviceHelper4e30(header);
  std::memset(header.get(), 0xAB, sizeof(Texture));
  GfxDrawPrimitiveUp(device_, 6, 4, Quad(8, 8, 0xFFFFFFFF).cast<uint8_t>(), 32);
  GfxSetTexture(device_, 0, nullptr, kSampler0);
  GfxSetTexture(device_, 5, nullptr, 0x04000000);
  const auto draws = recorder().draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_TRUE(draws[0].samplers[0].texture.bound);
  EXPECT_FALSE(draws[1].samplers[0].texture.bound);
  EXPECT_EQ(header->header.kind.get(), 0xABABABABu);
  EXPECT_EQ(header->header.reference_count.get(), 0xABABABABu);

  // Unbound before its memory is reused: its count drops and the runtime forgets it.
  const auto second = Scratch<Texture>();
  ASSERT_EQ(GfxRelocateResourceHeaderB(8, 8, 1, 4, kTextureFormatDxt5, 0, 0, ~0u, 64, second, 0, 0), 128u);
  GfxRelocateResourceHeader(second, blocks);
  GfxSetTexture(device_, 0, second, kSampler0);
  GfxDeviceHelper4e30(second);
  GfxSetTexture(device_, 0, nullptr, kSampler0);
  EXPECT_EQ(second->header.reference_count.get(), 0u);
  ExpectError(fmt::format("GfxResourceAddRef: {:08X} is not a live resource", second.address()));
  EXPECT_EQ(GfxResourceAddRef(second), 0u);
}

}  // namespace
}  // namespace rex::gfx
