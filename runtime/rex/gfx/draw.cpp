// Clears, draws and resolves: each reads the device's shadow at its call (the dirty words only tell the
// title what changed; the whole shadow is read every time) and hands a snapshot to the back end.
#include <cstring>
#include <vector>

#include "rex/gfx/device.h"
#include "rex/gfx/resource.h"
#include "rex/gfx/runtime_state.h"
#include "rex/log.h"

namespace rex::gfx {
namespace {

using detail::RuntimeState;
using detail::State;
using detail::ViewOf;

// The device and its back end, or nulls (logged) when the address is not a live device.
std::pair<Device*, Backend*> DeviceAndBackend(const char* what, GuestPtr<Device> device) {
  Backend* backend = device ? BackendOf(device) : nullptr;
  if (!backend) {
    RuntimeLog().error("{}: {:08X} is not a live device", what, device.address());
    return {nullptr, nullptr};
  }
  return {device.get(), backend};
}

uint32_t FieldOf(const FetchConstant& fetch, FetchField field) {
  return (fetch.words[field.word].get() >> field.shift) & ((1u << field.bits) - 1);
}

Filter FilterOf(uint32_t raw) { return raw == 0 ? Filter::kPoint : Filter::kLinear; }

AddressMode AddressModeOf(uint32_t raw) {
  switch (raw) {
    case 0:
      return AddressMode::kWrap;
    case 1:
      return AddressMode::kMirror;
    default:
      return AddressMode::kClamp;
  }
}

void LogOnce(const std::string& key, const std::string& text) {
  if (detail::FirstTime(key)) RuntimeLog().warn("{}", text);
}

void Snapshot(const Device& device, DrawState& state) {
  state.target = ViewOf(device.render_target.address());
  state.viewport = Viewport{device.viewport.x.get(),        device.viewport.y.get(),
                            device.viewport.width.get(),    device.viewport.height.get(),
                            device.viewport.min_depth.get(), device.viewport.max_depth.get()};
  state.viewport_transform = device.viewport_transform.get() != 0;
  state.half_pixel_state = (device.half_pixel_control.get() & kHalfPixelBit) != 0;
  const uint32_t enable = device.blend_enable_control.get();
  const uint32_t colour = device.colour_blend_control.get();
  const uint32_t alpha = device.alpha_blend_control.get();
  state.blend.enabled = (enable & kBlendEnableBit) != 0;
  state.blend.colour_source = static_cast<uint8_t>((colour >> kColourSourceShift) & 0x1F);
  state.blend.colour_destination = static_cast<uint8_t>((colour >> kColourDestinationShift) & 0x1F);
  state.blend.colour_operation = static_cast<uint8_t>((colour >> kBlendOperationShift) & 0x7);
  state.blend.separate_alpha = (enable & kSeparateAlphaBit) != 0;
  state.blend.alpha_source = static_cast<uint8_t>((alpha >> kAlphaSourceShift) & 0x1F);
  state.blend.alpha_destination = static_cast<uint8_t>((alpha >> kAlphaDestinationShift) & 0x1F);
  for (uint32_t s = 0; s < kSamplerCount; ++s) {
    const FetchConstant& fetch = device.fetch_constants[s];
    SamplerState& sampler = state.samplers[s];
    sampler.texture = ViewOf(device.textures[s].address());
    sampler.min_filter = FilterOf(FieldOf(fetch, kFetchMinFilter));
    sampler.mag_filter = FilterOf(FieldOf(fetch, kFetchMagFilter));
    sampler.mip_filter = FilterOf(FieldOf(fetch, kFetchMipFilter));
    sampler.address_u = AddressModeOf(FieldOf(fetch, kFetchAddressU));
    sampler.address_v = AddressModeOf(FieldOf(fetch, kFetchAddressV));
  }
  if (const auto* shader = detail::FindResource(device.vertex_shader.address(), ResourceKind::kVertexShader)) {
    state.vertex_shader = shader->vertex_role;
  }
  if (const auto* shader = detail::FindResource(device.pixel_shader.address(), ResourceKind::kPixelShader)) {
    state.pixel_shader = shader->pixel_role;
  }
  if (const auto* declaration =
          detail::FindResource(device.vertex_declaration.address(), ResourceKind::kVertexDeclaration)) {
    state.declaration = declaration->elements;
  }
  for (uint32_t n = 0; n < kConstantCount; ++n) {
    for (int c = 0; c < 4; ++c) {
      state.vertex_constants[n][c] = device.constants_a[n].value[c].get();
      state.pixel_constants[n][c] = device.constants_b[n].value[c].get();
    }
  }
  const uint32_t depth = device.depth_control.get();
  if (depth & (kDepthWriteBit | kDepthTestBit)) {
    LogOnce("depth", fmt::format("depth state {:#x} is set: drawing ignores depth", depth));
  }
  if (device.cull_control.get() & kCullModeMask) {
    LogOnce("cull", fmt::format("cull mode {} is set: drawing culls nothing", device.cull_control.get() & kCullModeMask));
  }
}

void Clear(const char* what, GuestPtr<Device> device, uint32_t rectangle_count, uint32_t flags, const Float4& colour,
           float depth, uint32_t stencil) {
  RuntimeState& runtime = State();
  std::lock_guard lock(runtime.mutex);
  auto [record, backend] = DeviceAndBackend(what, device);
  if (!record) return;
  if (rectangle_count != 0) LogOnce("clear rectangles", "clear rectangles are not supported: the whole target is cleared");
  ClearRequest request;
  request.colour = ViewOf(record->render_target.address());
  request.depth = ViewOf(record->depth_stencil.address());
  request.flags = flags & (kClearColour | kClearDepth | kClearStencil);
  request.colour_value = colour;
  request.depth_value = depth;
  request.stencil_value = stencil;
  backend->Clear(request);
}

}  // namespace

void GfxClearBody(GuestPtr<Device> device, uint32_t rectangle_count, GuestPtr<void>, uint32_t flags, uint32_t colour,
                  float depth, uint32_t stencil) {
  const auto channel = [colour](uint32_t shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; };
  Clear("GfxClear", device, rectangle_count, flags, Float4{channel(16), channel(8), channel(0), channel(24)}, depth,
        stencil);
}
TITLE_ENTRY(GfxClear);

void GfxClearHelperBody(GuestPtr<Device> device, uint32_t flags, GuestPtr<void> rectangles,
                        GuestPtr<ShaderConstant> colour, float depth, uint32_t stencil) {
  Float4 value{};
  if (colour) {
    for (int c = 0; c < 4; ++c) value[c] = colour->value[c].get();
  }
  Clear("GfxClearHelper", device, rectangles ? 1 : 0, flags, value, depth, stencil);
}
TITLE_ENTRY(GfxClearHelper);

void GfxDrawPrimitiveUpBody(GuestPtr<Device> device, uint32_t type, uint32_t count, GuestPtr<uint8_t> vertices,
                            uint32_t stride) {
  RuntimeState& runtime = State();
  std::lock_guard lock(runtime.mutex);
  auto [record, backend] = DeviceAndBackend("GfxDrawPrimitiveUp", device);
  if (!record || count == 0) return;
  if (type < static_cast<uint32_t>(PrimitiveType::kLineStrip) || type > static_cast<uint32_t>(PrimitiveType::kTriangleStrip)) {
    RuntimeLog().error("GfxDrawPrimitiveUp: unknown primitive type {}", type);
    return;
  }
  const uint64_t bytes = uint64_t{count} * stride;
  if (bytes == 0 || bytes > kMaxDrawBytes || !vertices || !detail::FitsGuestSpace(vertices.address(), bytes)) {
    RuntimeLog().error("GfxDrawPrimitiveUp: {} vertices of {} bytes at {:08X} (at most {} bytes)", count, stride,
                       vertices.address(), kMaxDrawBytes);
    return;
  }
  if (!record->vertex_declaration) {
    RuntimeLog().error("GfxDrawPrimitiveUp: no vertex declaration is bound");
    return;
  }
  std::vector<uint8_t> copy(vertices.get(), vertices.get() + bytes);
  DrawState state;
  Snapshot(*record, state);
  backend->Draw(state, static_cast<PrimitiveType>(type), count, stride, copy);
}
TITLE_ENTRY(GfxDrawPrimitiveUp);

void GfxResolveBody(GuestPtr<Device> device, uint32_t, GuestPtr<void>, GuestPtr<Resource> texture, GuestPtr<void>,
                    uint32_t, uint32_t, GuestPtr<void>, float, uint32_t, GuestPtr<void>) {
  RuntimeState& runtime = State();
  std::lock_guard lock(runtime.mutex);
  auto [record, backend] = DeviceAndBackend("GfxResolve", device);
  if (!record) return;
  const ImageView destination = ViewOf(texture.address());
  if (destination.empty()) {
    RuntimeLog().error("GfxResolve: {:08X} is not a texture with texels", texture.address());
    return;
  }
  backend->Resolve(ViewOf(record->render_target.address()), destination);
  if (detail::HostResource* host = detail::FindResource(texture.address())) host->written = true;
}
TITLE_ENTRY(GfxResolve);

}  // namespace rex::gfx
