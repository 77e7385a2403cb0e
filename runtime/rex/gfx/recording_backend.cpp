#include "rex/gfx/recording_backend.h"

#include <algorithm>

#include "rex/be.h"
#include "rex/gfx/vertex_layout.h"

namespace rex::gfx {


RecordedImage RecordedImage::Of(const ImageView& view) {
  return {view.width, view.height, view.pitch, view.format, !view.empty()};
}

RecordedVertex RecordedDraw::Vertex(uint32_t index) const {
  RecordedVertex out;
  if (index >= count || size_t{index + 1} * stride > vertices.size()) return out;
  const uint8_t* p = vertices.data() + size_t{index} * stride;
  const VertexLayout layout = DecodeVertexLayout(declaration, stride);
  if (layout.has_position()) {
    for (int i = 0; i < layout.position_components; ++i) {
      out.position[i] = LoadBE<float>(p + layout.position + 4 * i);
    }
  }
  if (layout.colour >= 0) out.colour = LoadBE<uint32_t>(p + layout.colour);
  if (layout.texcoord >= 0) {
    out.u = LoadBE<float>(p + layout.texcoord);
    out.v = LoadBE<float>(p + layout.texcoord + 4);
  }
  return out;
}

void RecordingBackend::Clear(const ClearRequest& request) {
  calls_.emplace_back(RecordedClear{RecordedImage::Of(request.colour), RecordedImage::Of(request.depth),
                                    request.flags, request.colour_value, request.depth_value,
                                    request.stencil_value});
  if (inner_) inner_->Clear(request);
}

void RecordingBackend::Draw(const DrawState& state, PrimitiveType type, uint32_t count, uint32_t stride,
                            std::span<const uint8_t> vertices) {
  RecordedDraw draw;
  draw.type = uint32_t(type);
  draw.count = count;
  draw.stride = stride;
  const size_t kept = std::min<uint64_t>(uint64_t{count} * stride, vertices.size());
  draw.vertices.assign(vertices.begin(), vertices.begin() + kept);
  draw.target = RecordedImage::Of(state.target);
  draw.viewport = state.viewport;
  draw.viewport_transform = state.viewport_transform;
  draw.half_pixel_state = state.half_pixel_state;
  draw.blend = state.blend;
  for (uint32_t i = 0; i < kSamplerCount; ++i) {
    const SamplerState& s = state.samplers[i];
    draw.samplers[i] = {RecordedImage::Of(s.texture), s.min_filter, s.mag_filter, s.mip_filter, s.address_u,
                        s.address_v};
  }
  draw.vertex_shader = state.vertex_shader;
  draw.pixel_shader = state.pixel_shader;
  draw.declaration = state.declaration;
  draw.vertex_constants = state.vertex_constants;
  draw.pixel_constants = state.pixel_constants;
  calls_.emplace_back(std::move(draw));
  if (inner_) inner_->Draw(state, type, count, stride, vertices);
}

void RecordingBackend::Resolve(const ImageView& source, const ImageView& destination) {
  calls_.emplace_back(RecordedResolve{RecordedImage::Of(source), RecordedImage::Of(destination)});
  if (inner_) inner_->Resolve(source, destination);
}

}  // namespace rex::gfx
