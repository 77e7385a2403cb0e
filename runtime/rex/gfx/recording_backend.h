// The recording back end: keeps every clear, draw and resolve with its arguments for tests to read, and
// optionally hands each call on to another back end (a software one) so that pixels can be checked too.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "rex/gfx/backend.h"

namespace rex::gfx {

// The size and format of a view (its texels are not kept: they belong to the runtime).
struct RecordedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;
  PixelFormat format = PixelFormat::kArgb8888;
  bool bound = false;  // false: the view was empty

  static RecordedImage Of(const ImageView& view);
};

struct RecordedSampler {
  RecordedImage texture;
  Filter min_filter = Filter::kLinear;
  Filter mag_filter = Filter::kLinear;
  Filter mip_filter = Filter::kLinear;
  AddressMode address_u = AddressMode::kClamp;
  AddressMode address_v = AddressMode::kClamp;
};

struct RecordedClear {
  RecordedImage colour;
  RecordedImage depth;
  uint32_t flags = 0;
  Float4 colour_value{};
  float depth_value = 0.0f;
  uint32_t stencil_value = 0;
};

// One vertex read through the recorded declaration (missing elements read as zeros and opaque white).
struct RecordedVertex {
  Float4 position{};
  uint32_t colour = 0xFFFFFFFF;  // A<<24 | R<<16 | G<<8 | B
  float u = 0.0f;
  float v = 0.0f;
};

struct RecordedDraw {
  uint32_t type = 0;  // the primitive type as passed, also when it is not one the back ends know
  uint32_t count = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;  // the bytes as given, big-endian
  RecordedImage target;
  Viewport viewport;
  bool viewport_transform = false;
  bool half_pixel_state = false;
  BlendState blend;
  std::array<RecordedSampler, kSamplerCount> samplers{};
  VertexShaderRole vertex_shader = VertexShaderRole::kNone;
  PixelShaderRole pixel_shader = PixelShaderRole::kNone;
  std::vector<VertexElement> declaration;
  std::array<Float4, kConstantCount> vertex_constants{};
  std::array<Float4, kConstantCount> pixel_constants{};

  // Vertex index (below count) decoded through the declaration; positions are four floats or two.
  RecordedVertex Vertex(uint32_t index) const;
};

struct RecordedResolve {
  RecordedImage source;
  RecordedImage destination;
};

using RecordedCall = std::variant<RecordedClear, RecordedDraw, RecordedResolve>;

class RecordingBackend final : public Backend {
 public:
  // inner: the back end every call is handed on to after it is recorded (none: only recorded).
  explicit RecordingBackend(std::unique_ptr<Backend> inner = nullptr) : inner_(std::move(inner)) {}

  const char* name() const override { return "recording"; }
  void Clear(const ClearRequest& request) override;
  void Draw(const DrawState& state, PrimitiveType type, uint32_t count, uint32_t stride,
            std::span<const uint8_t> vertices) override;
  void Resolve(const ImageView& source, const ImageView& destination) override;

  // Every call in order.
  const std::vector<RecordedCall>& calls() const { return calls_; }
  // The calls of one kind, in order.
  std::vector<RecordedClear> clears() const { return Of<RecordedClear>(); }
  std::vector<RecordedDraw> draws() const { return Of<RecordedDraw>(); }
  std::vector<RecordedResolve> resolves() const { return Of<RecordedResolve>(); }
  size_t draw_count() const { return CountOf<RecordedDraw>(); }

  // Forgets the recorded calls.
  void Reset() { calls_.clear(); }
  Backend* inner() const { return inner_.get(); }

 private:
  template <typename T>
  std::vector<T> Of() const {
    std::vector<T> out;
    for (const RecordedCall& call : calls_) {
      if (const T* item = std::get_if<T>(&call)) out.push_back(*item);
    }
    return out;
  }
  template <typename T>
  size_t CountOf() const {
    size_t n = 0;
    for (const RecordedCall& call : calls_) n += std::holds_alternative<T>(call) ? 1 : 0;
    return n;
  }

  std::unique_ptr<Backend> inner_;
  std::vector<RecordedCall> calls_;
};

}  // namespace rex::gfx
