// Pieces the back-end tests share: images held in host memory, the title's 32-byte vertex, and the
// draw state of the title's 2-D frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rex/be.h"
#include "rex/gfx/backend.h"
#include "rex/gfx/vertex_layout.h"

namespace rex::gfx::test {

// An image in host memory, texels as the format says (ARGB words big-endian unless host order).
class Picture {
 public:
  Picture(uint32_t width, uint32_t height, PixelFormat format = PixelFormat::kArgb8888, uint32_t extra_pitch = 0)
      : width_(width), height_(height), format_(format),
        pitch_(width * (format == PixelFormat::kAlpha8 ? 1 : 4) + extra_pitch),
        texels_(size_t{pitch_} * height, 0) {}

  ImageView view() {
    return {texels_.empty() ? nullptr : texels_.data(), width_, height_, pitch_, format_};
  }

  // A<<24 | R<<16 | G<<8 | B; alpha-8 pictures give and take the alpha alone in the top byte.
  uint32_t Get(uint32_t x, uint32_t y) const {
    const uint8_t* p = texels_.data() + size_t{y} * pitch_;
    switch (format_) {
      case PixelFormat::kAlpha8: return uint32_t{p[x]} << 24 | 0xFFFFFF;
      case PixelFormat::kHostArgb: {
        uint32_t word;
        std::memcpy(&word, p + size_t{x} * 4, 4);
        return word;
      }
      default: return LoadBE<uint32_t>(p + size_t{x} * 4);
    }
  }
  void Set(uint32_t x, uint32_t y, uint32_t argb) {
    uint8_t* p = texels_.data() + size_t{y} * pitch_;
    switch (format_) {
      case PixelFormat::kAlpha8: p[x] = uint8_t(argb >> 24); break;
      case PixelFormat::kHostArgb: std::memcpy(p + size_t{x} * 4, &argb, 4); break;
      default: StoreBE<uint32_t>(p + size_t{x} * 4, argb); break;
    }
  }
  void Fill(uint32_t argb) {
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) Set(x, y, argb);
  }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  std::vector<uint8_t>& bytes() { return texels_; }

 private:
  uint32_t width_, height_;
  PixelFormat format_;
  uint32_t pitch_;
  std::vector<uint8_t> texels_;
};

inline constexpr uint32_t kVertexStride = 32;

struct Vertex {
  float x, y, u, v;
  uint32_t colour = 0xFFFFFFFF;
};

// The title's vertex: x, y, z, w, colour word, u, v, spare; all big-endian.
inline std::vector<uint8_t> PackVertices(const std::vector<Vertex>& vertices) {
  std::vector<uint8_t> bytes(vertices.size() * kVertexStride);
  for (size_t i = 0; i < vertices.size(); ++i) {
    uint8_t* p = bytes.data() + i * kVertexStride;
    const Vertex& v = vertices[i];
    StoreBE<float>(p + 0, v.x);
    StoreBE<float>(p + 4, v.y);
    StoreBE<float>(p + 8, 0.0f);
    StoreBE<float>(p + 12, 1.0f);
    StoreBE<uint32_t>(p + 16, v.colour);
    StoreBE<float>(p + 20, v.u);
    StoreBE<float>(p + 24, v.v);
    StoreBE<float>(p + 28, 0.0f);
  }
  return bytes;
}

// A strip quad over [x0, x1) × [y0, y1) with texture coordinates u0..u1, v0..v1.
inline std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF,
                                float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
  return {{x0, y0, u0, v0, colour}, {x0, y1, u0, v1, colour}, {x1, y0, u1, v0, colour}, {x1, y1, u1, v1, colour}};
}

inline std::vector<VertexElement> TitleDeclaration() {
  return {{0, 0, kElementFloat4, 0, kUsagePosition, 0},
          {0, 16, kElementPackedArgb, 0, kUsageColour, 0},
          {0, 20, kElementFloat2, 0, kUsageTexcoord, 0}};
}

// The 2-D frame's state with a draw mode applied: 0 blend, 1 add, 2 blend adjusted, 3 blend point,
// 4 add point.
inline DrawState FrameState(const ImageView& target, int mode = 0) {
  DrawState state;
  state.target = target;
  state.viewport = {0, 0, target.width, target.height, 0.0f, 1.0f};
  state.blend.enabled = true;
  state.blend.colour_source = 6;
  state.blend.colour_destination = (mode == 1 || mode == 4) ? 1 : 7;
  state.blend.separate_alpha = true;
  state.blend.alpha_source = 1;
  state.blend.alpha_destination = 1;
  const Filter filter = (mode == 3 || mode == 4) ? Filter::kPoint : Filter::kLinear;
  state.samplers[0].min_filter = state.samplers[0].mag_filter = state.samplers[0].mip_filter = filter;
  state.vertex_shader = VertexShaderRole::kScreenPixels;
  state.pixel_shader = mode == 2 ? PixelShaderRole::kAdjusted : PixelShaderRole::kTexturedTimesColour;
  state.declaration = TitleDeclaration();
  state.vertex_constants[0] = {0.0f, 0.0f, 1.0f, 1.0f};
  return state;
}

inline void DrawStrip(Backend& backend, const DrawState& state, const std::vector<Vertex>& vertices,
                      PrimitiveType type = PrimitiveType::kTriangleStrip) {
  const std::vector<uint8_t> bytes = PackVertices(vertices);
  backend.Draw(state, type, uint32_t(vertices.size()), kVertexStride, bytes);
}

inline ClearRequest OpaqueBlackClear(const ImageView& target) {
  ClearRequest clear;
  clear.colour = target;
  clear.flags = 0x31;
  clear.colour_value = {0.0f, 0.0f, 0.0f, 1.0f};
  return clear;
}

}  // namespace rex::gfx::test
