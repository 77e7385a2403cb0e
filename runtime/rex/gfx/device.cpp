#include "rex/gfx/device.h"

#include <cstring>
#include <utility>

#include "rex/function_table.h"
#include "rex/gfx/presenter.h"
#include "rex/gfx/resource.h"
#include "rex/gfx/runtime_state.h"
#include "rex/heaps/physical_heap.h"
#include "rex/log.h"
#include "rex/ppc_context.h"

namespace rex::gfx {
namespace {

using detail::Rebind;
using detail::RuntimeState;
using detail::State;

// Unused setter-table entries: each code has an address of its own whose entry names the code.
template <uint32_t Code>
void UnregisteredRenderState(PPCContext& ctx, uint8_t*) {
  RuntimeLog().error("render state code {:#x} has no setter (device {:08X}, value {:#x})", Code,
                     static_cast<uint32_t>(ctx.r[3]), static_cast<uint32_t>(ctx.r[4]));
}
template <uint32_t Code>
void UnregisteredSamplerState(PPCContext& ctx, uint8_t*) {
  RuntimeLog().error("sampler state code {:#x} has no setter (device {:08X}, sampler {}, value {:#x})", Code,
                     static_cast<uint32_t>(ctx.r[3]), static_cast<uint32_t>(ctx.r[4]),
                     static_cast<uint32_t>(ctx.r[5]));
}
template <size_t... I>
constexpr std::array<GuestFunc, sizeof...(I)> RenderTraps(std::index_sequence<I...>) {
  return {&UnregisteredRenderState<static_cast<uint32_t>(4 * I)>...};
}
template <size_t... I>
constexpr std::array<GuestFunc, sizeof...(I)> SamplerTraps(std::index_sequence<I...>) {
  return {&UnregisteredSamplerState<static_cast<uint32_t>(4 * I)>...};
}
constexpr auto kRenderTraps = RenderTraps(std::make_index_sequence<kRenderStateSlots>());
constexpr auto kSamplerTraps = SamplerTraps(std::make_index_sequence<kSamplerStateSlots>());

struct Registration {
  uint32_t code;
  uint32_t (*address)();
};
template <const auto& Function>
uint32_t AddressOf() {
  return Function.address();
}
// The setters the tables hold, by state code.
const Registration kRenderSetters[] = {
    {state_code::kBlendEnable, &AddressOf<GfxSetStateBit2EFC>},
    {state_code::kColourSourceBlend, &AddressOf<GfxSetState2EF8Bits24>},
    {state_code::kColourDestinationBlend, &AddressOf<GfxSetState2EF8Bits16>},
    {state_code::kSeparateAlphaBlend, &AddressOf<GfxSetStateBit30_2EFC>},
    {state_code::kAlphaSourceBlend, &AddressOf<GfxSetState2938Bits8>},
    {state_code::kAlphaDestinationBlend, &AddressOf<GfxSetState2938Low5>},
    {state_code::kBlendOperation, &AddressOf<GfxSetState2EF8Bits13>},
    {state_code::kHalfPixel, &AddressOf<GfxSetState29C0Bit0>},
    {state_code::kViewportTransform, &AddressOf<GfxSetStateToggle2944>},
    {state_code::kDepthWrite, &AddressOf<GfxSetState2934Bit2>},
    {state_code::kDepthTest, &AddressOf<GfxSetState2934Bit1>},
    {state_code::kCullMode, &AddressOf<GfxSetState2948Low3>},
};
const Registration kSamplerSetters[] = {
    {state_code::kMinFilter, &AddressOf<GfxSetSamplerBit11>},
    {state_code::kMagFilter, &AddressOf<GfxSetSamplerBit10>},
};

void FillSetterTables(Device& device) {
  FunctionTable& table = FunctionTable::Get();
  for (uint32_t i = 0; i < kRenderStateSlots; ++i) {
    const uint32_t trap = kRenderStateTrapBase + 4 * i;
    if (table.Lookup(trap) == nullptr) table.Set(trap, kRenderTraps[i], "GfxUnregisteredRenderState");
    device.render_state_setters[i] = trap;
  }
  for (uint32_t i = 0; i < kSamplerStateSlots; ++i) {
    const uint32_t trap = kSamplerStateTrapBase + 4 * i;
    if (table.Lookup(trap) == nullptr) table.Set(trap, kSamplerTraps[i], "GfxUnregisteredSamplerState");
    device.sampler_state_setters[i] = trap;
  }
  for (const Registration& r : kRenderSetters) device.render_state_setters[r.code / 4] = r.address();
  for (const Registration& r : kSamplerSetters) device.sampler_state_setters[r.code / 4] = r.address();
}

// The device's record, or null (logged) when the address is not a live device.
Device* Live(const char* what, GuestPtr<Device> device) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  if (!device || !state.devices.contains(device.address())) {
    RuntimeLog().error("{}: {:08X} is not a live device", what, device.address());
    return nullptr;
  }
  return device.get();
}

void SetField(be<uint32_t>& word, uint32_t shift, uint32_t mask, uint32_t value) {
  word = (word.get() & ~(mask << shift)) | ((value & mask) << shift);
}

void SetFetchField(Device& device, uint32_t sampler, FetchField field, uint32_t value) {
  if (sampler >= kSamplerCount) {
    RuntimeLog().error("sampler {} out of range", sampler);
    return;
  }
  SetField(device.fetch_constants[sampler].words[field.word], field.shift, (1u << field.bits) - 1, value);
  device.dirty_fetch_constants = device.dirty_fetch_constants.get() | (uint64_t{0x80000000} >> sampler);
}

// Bits 63 - g for the groups g of constants start .. start + count - 1 (start below 256).
uint64_t GroupMask(uint32_t start, uint32_t count) {
  const uint32_t first = start / 4, last = (start + count - 1) / 4;
  uint64_t mask = 0;
  for (uint32_t g = first; g <= last && g < 64; ++g) mask |= uint64_t{1} << (63 - g);
  return mask;
}

void SetConstants(const char* what, GuestPtr<Device> device, ShaderConstant (Device::*bank)[kConstantCount],
                  be<uint64_t> Device::*dirty, uint32_t start, GuestPtr<ShaderConstant> data, uint32_t count) {
  Device* record = Live(what, device);
  if (!record || count == 0) return;
  if (!data || start >= kConstantCount || count > kConstantCount - start) {
    RuntimeLog().error("{}: constants {}..{} lie outside the bank of {}", what, start, start + count - 1,
                       kConstantCount);
    return;
  }
  if (!detail::FitsGuestSpace(data.address(), uint64_t{sizeof(ShaderConstant)} * count)) {
    RuntimeLog().error("{}: {} constants at {:08X} run past the end of guest memory", what, count, data.address());
    return;
  }
  std::memcpy(&(record->*bank)[start], data.get(), sizeof(ShaderConstant) * count);
  record->*dirty = (record->*dirty).get() | GroupMask(start, count);
}

}  // namespace

int32_t GfxCreateDeviceBody(uint32_t, uint32_t, uint32_t, uint32_t, GuestPtr<DeviceParameters> parameters,
                            GuestPtr<GuestPtr<Device>> out_device) {
  if (!parameters || !out_device) {
    RuntimeLog().error("GfxCreateDevice: no {}", parameters ? "out word" : "parameters");
    return kDeviceInvalidArgument;
  }
  std::unique_ptr<Backend> backend = CreateDefaultBackend();
  if (!backend) {
    RuntimeLog().error("GfxCreateDevice: no back end to draw through");
    return kDeviceNoBackend;
  }
  const GuestPtr<Surface> back_buffer =
      GfxCreateSurfaceOrTarget(parameters->back_buffer_width.get(), parameters->back_buffer_height.get(),
                               parameters->back_buffer_format.get(), 0, nullptr);
  if (!back_buffer) {
    RuntimeLog().error("GfxCreateDevice: the back buffer cannot be made");
    return kDeviceInvalidArgument;
  }
  const uint32_t address = PhysicalHeap().Allocate(sizeof(Device), kPhysicalDefaultAlignment);
  if (address == 0) {
    GfxResourceRelease(back_buffer);
    RuntimeLog().error("GfxCreateDevice: no physical memory for the device record");
    return kDeviceOutOfMemory;
  }
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  const GuestPtr<Device> device(address);
  std::memset(device.get(), 0, sizeof(Device));
  FillSetterTables(*device);
  const uint32_t index = state.next_backend++;
  state.backends[index] = std::move(backend);
  state.devices[address] = index;
  device->backend_index = index;
  device->back_buffer = back_buffer;  // the creation reference
  Rebind(device->render_target, back_buffer.address());
  device->viewport.width = back_buffer->header.width.get();
  device->viewport.height = back_buffer->header.height.get();
  device->viewport.max_depth = 1.0f;
  *out_device = device;
  return kDeviceCreated;
}
TITLE_ENTRY(GfxCreateDevice);

void GfxDestroyObjectBody(GuestPtr<Device> device) {
  Device* record = Live("GfxDestroyObject", device);
  if (!record) return;
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  Rebind(record->render_target, 0);
  Rebind(record->depth_stencil, 0);
  Rebind(record->vertex_shader, 0);
  Rebind(record->pixel_shader, 0);
  Rebind(record->vertex_declaration, 0);
  for (auto& texture : record->textures) Rebind(texture, 0);
  if (record->back_buffer) GfxResourceRelease(record->back_buffer);
  record->back_buffer = nullptr;
  if (auto present = state.present.find(device.address()); present != state.present.end()) {
    if (present->second.front_texture) GfxResourceRelease(GuestPtr<Resource>(present->second.front_texture));
    state.present.erase(present);
  }
  state.backends.erase(record->backend_index.get());
  state.devices.erase(device.address());
  PhysicalHeap().Free(device.address());
}
TITLE_ENTRY(GfxDestroyObject);

Backend* BackendOf(GuestPtr<Device> device) {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.devices.find(device.address());
  if (it == state.devices.end()) return nullptr;
  auto backend = state.backends.find(it->second);
  return backend == state.backends.end() ? nullptr : backend->second.get();
}

void ResetGraphicsRuntime() {
  RuntimeState& state = State();
  std::lock_guard lock(state.mutex);
  state.resources.clear();
  state.backends.clear();
  state.devices.clear();
  state.present.clear();
  state.logged_once.clear();
  GuestPresenter()->Reset();
}

void GfxSetRenderTargetBody(GuestPtr<Device> device, uint32_t index, GuestPtr<Surface> surface) {
  Device* record = Live("GfxSetRenderTarget", device);
  if (!record) return;
  if (index != 0) {
    RuntimeLog().error("GfxSetRenderTarget: target {} (only target 0 exists)", index);
    return;
  }
  if (surface && !detail::FindResource(surface.address(), ResourceKind::kSurface)) {
    RuntimeLog().error("GfxSetRenderTarget: {:08X} is not a surface", surface.address());
    return;
  }
  Rebind(record->render_target, surface ? surface.address() : record->back_buffer.address());
}
TITLE_ENTRY(GfxSetRenderTarget);

void GfxSetDepthStencilSurfaceBody(GuestPtr<Device> device, GuestPtr<Surface> surface) {
  Device* record = Live("GfxSetDepthStencilSurface", device);
  if (!record) return;
  if (surface && !detail::FindResource(surface.address(), ResourceKind::kSurface)) {
    RuntimeLog().error("GfxSetDepthStencilSurface: {:08X} is not a surface", surface.address());
    return;
  }
  Rebind(record->depth_stencil, surface.address());
}
TITLE_ENTRY(GfxSetDepthStencilSurface);

void GfxSetStateCompositeBody(GuestPtr<Device> device, GuestPtr<ViewportRecord> viewport) {
  Device* record = Live("GfxSetStateComposite", device);
  if (!record || !viewport) return;
  record->viewport = *viewport;
}
TITLE_ENTRY(GfxSetStateComposite);

namespace {
void BindOfKind(const char* what, GuestPtr<Device> device, GuestPtr<Resource> Device::*slot,
                GuestPtr<Resource> resource, ResourceKind kind) {
  Device* record = Live(what, device);
  if (!record) return;
  if (resource && !detail::FindResource(resource.address(), kind)) {
    RuntimeLog().error("{}: {:08X} is not a resource of that kind", what, resource.address());
    return;
  }
  Rebind(record->*slot, resource.address());
}
}  // namespace

void GfxBindShaderABody(GuestPtr<Device> device, GuestPtr<Resource> pixel_shader) {
  BindOfKind("GfxBindShaderA", device, &Device::pixel_shader, pixel_shader, ResourceKind::kPixelShader);
}
TITLE_ENTRY(GfxBindShaderA);

void GfxBindShaderBBody(GuestPtr<Device> device, GuestPtr<Resource> vertex_shader) {
  BindOfKind("GfxBindShaderB", device, &Device::vertex_shader, vertex_shader, ResourceKind::kVertexShader);
}
TITLE_ENTRY(GfxBindShaderB);

void GfxSetState2ED8Body(GuestPtr<Device> device, GuestPtr<Resource> declaration) {
  BindOfKind("GfxSetState2ED8", device, &Device::vertex_declaration, declaration, ResourceKind::kVertexDeclaration);
}
TITLE_ENTRY(GfxSetState2ED8);

void GfxSetTextureBody(GuestPtr<Device> device, uint32_t sampler, GuestPtr<Resource> texture, uint64_t dirty_bit) {
  Device* record = Live("GfxSetTexture", device);
  if (!record) return;
  if (sampler >= kSamplerCount) {
    RuntimeLog().error("GfxSetTexture: sampler {} out of range", sampler);
    return;
  }
  if (texture && !detail::FindResource(texture.address(), ResourceKind::kTexture) &&
      !detail::FindResource(texture.address(), ResourceKind::kSurface)) {
    RuntimeLog().error("GfxSetTexture: {:08X} is not a texture", texture.address());
    return;
  }
  Rebind(record->textures[sampler], texture.address());
  record->dirty_fetch_constants = record->dirty_fetch_constants.get() | dirty_bit;
}
TITLE_ENTRY(GfxSetTexture);

void GfxSetShaderConstantsFBody(GuestPtr<Device> device, uint32_t start, GuestPtr<ShaderConstant> data,
                                uint32_t count, uint64_t) {
  SetConstants("GfxSetShaderConstantsF", device, &Device::constants_b, &Device::dirty_constants_b, start, data, count);
}
TITLE_ENTRY(GfxSetShaderConstantsF);

void GfxSetShaderConstantsF2Body(GuestPtr<Device> device, uint32_t start, GuestPtr<ShaderConstant> data,
                                 uint32_t count, uint64_t) {
  SetConstants("GfxSetShaderConstantsF2", device, &Device::constants_a, &Device::dirty_constants_a, start, data,
               count);
}
TITLE_ENTRY(GfxSetShaderConstantsF2);

void GfxSetSamplerBit11Body(GuestPtr<Device> device, uint32_t sampler, uint32_t value) {
  if (Device* record = Live("GfxSetSamplerBit11", device)) SetFetchField(*record, sampler, kFetchMinFilter, value);
}
TITLE_ENTRY(GfxSetSamplerBit11);

void GfxSetSamplerBit10Body(GuestPtr<Device> device, uint32_t sampler, uint32_t value) {
  if (Device* record = Live("GfxSetSamplerBit10", device)) SetFetchField(*record, sampler, kFetchMagFilter, value);
}
TITLE_ENTRY(GfxSetSamplerBit10);

// Render-state setters: one field of one word each.
#define GFX_RENDER_STATE_SETTER(NAME, WORD, SHIFT, MASK, VALUE)              \
  void NAME##Body(GuestPtr<Device> device, uint32_t value) {               \
    if (Device* record = Live(#NAME, device)) SetField(record->WORD, SHIFT, MASK, VALUE); \
  }                                                                          \
  TITLE_ENTRY(NAME)

GFX_RENDER_STATE_SETTER(GfxSetStateBit2EFC, blend_enable_control, 0, 1, value != 0);
GFX_RENDER_STATE_SETTER(GfxSetState2EF8Bits24, colour_blend_control, kColourSourceShift, 0x1F, value);
GFX_RENDER_STATE_SETTER(GfxSetState2EF8Bits16, colour_blend_control, kColourDestinationShift, 0x1F, value);
GFX_RENDER_STATE_SETTER(GfxSetStateBit30_2EFC, blend_enable_control, 30, 1, value != 0);
GFX_RENDER_STATE_SETTER(GfxSetState2938Bits8, alpha_blend_control, kAlphaSourceShift, 0x1F, value);
GFX_RENDER_STATE_SETTER(GfxSetState2938Low5, alpha_blend_control, kAlphaDestinationShift, 0x1F, value);
GFX_RENDER_STATE_SETTER(GfxSetState2EF8Bits13, colour_blend_control, kBlendOperationShift, 0x7, value);
GFX_RENDER_STATE_SETTER(GfxSetState29C0Bit0, half_pixel_control, 0, 1, value != 0);
GFX_RENDER_STATE_SETTER(GfxSetStateToggle2944, viewport_transform, 0, 1, value != 0);
GFX_RENDER_STATE_SETTER(GfxSetState2934Bit2, depth_control, 2, 1, value != 0);
GFX_RENDER_STATE_SETTER(GfxSetState2934Bit1, depth_control, 1, 1, value != 0);
GFX_RENDER_STATE_SETTER(GfxSetState2948Low3, cull_control, 0, kCullModeMask, value);

#undef GFX_RENDER_STATE_SETTER

void GfxDeviceHelperd8b0Body(GuestPtr<Device> device, uint32_t) { Live("GfxDeviceHelperd8b0", device); }
TITLE_ENTRY(GfxDeviceHelperd8b0);

void GfxDeviceHelper5c00Body(GuestPtr<Device> device) { Live("GfxDeviceHelper5c00", device); }
TITLE_ENTRY(GfxDeviceHelper5c00);

}  // namespace rex::gfx
