// The graphics runtime's device: a 16 KiB record in physical memory holding the shadow of the drawing
// state that title code writes, through the setters below or directly. Every clear, draw and resolve
// reads the shadow at its call and hands a snapshot to the device's back end (backend.h).
//
// Shadow fields that title code writes by offset:
//   +0, +8       64-bit dirty words of constant banks A and B: bit 63 - g marks constants 4g..4g+3
//   +24          64-bit dirty word of the fetch constants: bit 31 - s marks sampler s
//   +64          render-state setters, indexed by state code (a byte offset), called (device, value)
//   +468         sampler-state setters, indexed the same way, called (device, sampler, value)
//   +1152 + 24s  fetch constant of sampler s, six words:
//                  word 0 bits 10..12  address mode U    raw 0 wrap, 1 mirror, 2 clamp to the edge
//                  word 0 bits 13..15  address mode V    (other values read as clamp)
//                  word 3 bits 19..20  magnification filter  0 point, 1 linear (others: linear)
//                  word 3 bits 21..22  minification filter
//                  word 3 bits 23..24  mip filter
//                the other fields of the six words are kept and not interpreted
//   +1920 + 16n  bank A (vertex shader constants), 256 × four floats
//   +6016 + 16n  bank B (pixel shader constants), 256 × four floats
// Render-state words, one per setter family:
//   +0x2934  depth control: bit 2 depth write, bit 1 depth test (both stay off in the title: a draw
//            with either set logs once and draws without depth)
//   +0x2938  alpha blend: bits 8..12 source factor, bits 0..4 destination factor
//   +0x2944  viewport transform: nonzero on (positions pass through the viewport)
//   +0x2948  bits 0..2 cull mode (0 none; others log once and cull nothing)
//   +0x29C0  bit 0: the half-pixel state of the blur pass
//   +0x2ED8  the bound vertex declaration
//   +0x2EF8  colour blend: bits 24..28 source factor, bits 16..20 destination factor, bits 13..15
//            blend operation
//   +0x2EFC  bit 0 blending on, bit 30 separate alpha blending on; bits 23..29 a field the display
//            set-up writes (GfxSetState2EFCBits23), stored and not read
//   +0x35EC  a word the display set-up writes (GfxSetDeviceWord35EC), stored and not read
// The runtime's own fields (bound resources, viewport, back buffer, back end) follow from +0x3600.
#pragma once

#include <cstdint>

#include "rex/gfx/backend.h"
#include "rex/gfx/texture.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::gfx {

inline constexpr uint32_t kRenderStateSlots = 101;   // +64 .. +468
inline constexpr uint32_t kSamplerStateSlots = 171;  // +468 .. +1152

struct FetchConstant {
  be<uint32_t> words[6];
};
GUEST_SIZE(FetchConstant, 24);

struct ShaderConstant {
  be<float> value[4];
};
GUEST_SIZE(ShaderConstant, 16);

// The viewport as GfxSetStateComposite takes it and the device keeps it.
struct ViewportRecord {
  be<int32_t> x;
  be<int32_t> y;
  be<uint32_t> width;
  be<uint32_t> height;
  be<float> min_depth;
  be<float> max_depth;
};
GUEST_FIELD(ViewportRecord, width, 8);
GUEST_FIELD(ViewportRecord, max_depth, 20);
GUEST_SIZE(ViewportRecord, 24);

struct Device {
  be<uint64_t> dirty_constants_a;
  be<uint64_t> dirty_constants_b;
  Pad<8> pad_16;
  be<uint64_t> dirty_fetch_constants;
  Pad<32> pad_32;
  be<uint32_t> render_state_setters[kRenderStateSlots];
  be<uint32_t> sampler_state_setters[kSamplerStateSlots];
  FetchConstant fetch_constants[kSamplerCount];
  ShaderConstant constants_a[kConstantCount];
  ShaderConstant constants_b[kConstantCount];
  Pad<0x2934 - 10112> pad_10112;
  be<uint32_t> depth_control;         // +0x2934
  be<uint32_t> alpha_blend_control;   // +0x2938
  Pad<8> pad_293c;
  be<uint32_t> viewport_transform;    // +0x2944
  be<uint32_t> cull_control;          // +0x2948
  Pad<0x29C0 - 0x294C> pad_294c;
  be<uint32_t> half_pixel_control;    // +0x29C0
  Pad<0x2ED8 - 0x29C4> pad_29c4;
  GuestPtr<Resource> vertex_declaration;  // +0x2ED8
  Pad<0x2EF8 - 0x2EDC> pad_2edc;
  be<uint32_t> colour_blend_control;  // +0x2EF8
  be<uint32_t> blend_enable_control;  // +0x2EFC
  Pad<0x35EC - 0x2F00> pad_2f00;
  be<uint32_t> present_word;          // +0x35EC, the present family's
  Pad<0x3600 - 0x35F0> pad_35f0;
  // The runtime's own fields.
  GuestPtr<Surface> render_target;    // never 0 while the device lives: target 0 unbound is the back buffer
  GuestPtr<Surface> depth_stencil;
  GuestPtr<Surface> back_buffer;      // from the creation parameters
  GuestPtr<Resource> vertex_shader;
  GuestPtr<Resource> pixel_shader;
  be<uint32_t> backend_index;         // the device's back end among the runtime's host objects
  ViewportRecord viewport;
  Pad<0x3640 - 0x3630> pad_3630;
  GuestPtr<Resource> textures[kSamplerCount];
  Pad<0x4000 - 0x36C0> pad_36c0;
};
GUEST_FIELD(Device, dirty_constants_a, 0);
GUEST_FIELD(Device, dirty_constants_b, 8);
GUEST_FIELD(Device, dirty_fetch_constants, 24);
GUEST_FIELD(Device, render_state_setters, 64);
GUEST_FIELD(Device, sampler_state_setters, 468);
GUEST_FIELD(Device, fetch_constants, 1152);
GUEST_FIELD(Device, constants_a, 1920);
GUEST_FIELD(Device, constants_b, 6016);
GUEST_FIELD(Device, depth_control, 0x2934);
GUEST_FIELD(Device, alpha_blend_control, 0x2938);
GUEST_FIELD(Device, viewport_transform, 0x2944);
GUEST_FIELD(Device, cull_control, 0x2948);
GUEST_FIELD(Device, half_pixel_control, 0x29C0);
GUEST_FIELD(Device, vertex_declaration, 0x2ED8);
GUEST_FIELD(Device, colour_blend_control, 0x2EF8);
GUEST_FIELD(Device, blend_enable_control, 0x2EFC);
GUEST_FIELD(Device, present_word, 0x35EC);
GUEST_FIELD(Device, render_target, 0x3600);
GUEST_FIELD(Device, depth_stencil, 0x3604);
GUEST_FIELD(Device, back_buffer, 0x3608);
GUEST_FIELD(Device, vertex_shader, 0x360C);
GUEST_FIELD(Device, pixel_shader, 0x3610);
GUEST_FIELD(Device, backend_index, 0x3614);
GUEST_FIELD(Device, viewport, 0x3618);
GUEST_FIELD(Device, textures, 0x3640);
GUEST_SIZE(Device, 0x4000);

// Fetch-constant fields (word index, first bit, width).
struct FetchField {
  uint32_t word;
  uint32_t shift;
  uint32_t bits;
};
inline constexpr FetchField kFetchAddressU{0, 10, 3};
inline constexpr FetchField kFetchAddressV{0, 13, 3};
inline constexpr FetchField kFetchMagFilter{3, 19, 2};
inline constexpr FetchField kFetchMinFilter{3, 21, 2};
inline constexpr FetchField kFetchMipFilter{3, 23, 2};

// Render-state words' fields.
inline constexpr uint32_t kBlendEnableBit = 1u << 0;           // +0x2EFC
inline constexpr uint32_t kSeparateAlphaBit = 1u << 30;        // +0x2EFC
inline constexpr uint32_t kColourSourceShift = 24;             // +0x2EF8, five bits
inline constexpr uint32_t kColourDestinationShift = 16;        // +0x2EF8, five bits
inline constexpr uint32_t kBlendOperationShift = 13;           // +0x2EF8, three bits
inline constexpr uint32_t kAlphaSourceShift = 8;               // +0x2938, five bits
inline constexpr uint32_t kAlphaDestinationShift = 0;          // +0x2938, five bits
inline constexpr uint32_t kDepthWriteBit = 1u << 2;            // +0x2934
inline constexpr uint32_t kDepthTestBit = 1u << 1;             // +0x2934
inline constexpr uint32_t kCullModeMask = 0x7;                 // +0x2948
inline constexpr uint32_t kHalfPixelBit = 1u << 0;             // +0x29C0

// State codes of the setter tables (byte offsets into them).
namespace state_code {
inline constexpr uint32_t kBlendEnable = 0x00;
inline constexpr uint32_t kColourSourceBlend = 0x04;
inline constexpr uint32_t kColourDestinationBlend = 0x08;
inline constexpr uint32_t kSeparateAlphaBlend = 0x0C;
inline constexpr uint32_t kAlphaSourceBlend = 0x10;
inline constexpr uint32_t kAlphaDestinationBlend = 0x14;
inline constexpr uint32_t kBlendOperation = 0x18;
inline constexpr uint32_t kHalfPixel = 0x1C;
inline constexpr uint32_t kViewportTransform = 0x20;
inline constexpr uint32_t kDepthWrite = 0x24;
inline constexpr uint32_t kDepthTest = 0x28;
inline constexpr uint32_t kCullMode = 0x2C;
// Sampler states.
inline constexpr uint32_t kMinFilter = 0x00;
inline constexpr uint32_t kMagFilter = 0x04;
}  // namespace state_code

// Unused entries of the setter tables point at addresses of their own, which log the state code when
// called: render-state code c at kRenderStateTrapBase + c, sampler-state code c at
// kSamplerStateTrapBase + c.
inline constexpr uint32_t kRenderStateTrapBase = guest_map::kSyntheticStateTrapBase;
inline constexpr uint32_t kSamplerStateTrapBase = guest_map::kSyntheticStateTrapBase + 0x800;

// The creation parameters (124 bytes). The back buffer is made from the first three words. The display
// set-up also writes the depth format at +40, 1 at +24 and +52, 0x100000 at +76 and 0x400000 at +84; the
// title creates and binds its depth surface itself, so nothing past the first three words is read.
struct DeviceParameters {
  be<uint32_t> back_buffer_width;
  be<uint32_t> back_buffer_height;
  be<uint32_t> back_buffer_format;
  Pad<28> pad_12;
  be<uint32_t> depth_stencil_format;
  Pad<124 - 44> pad_44;
};
GUEST_FIELD(DeviceParameters, back_buffer_width, 0);
GUEST_FIELD(DeviceParameters, back_buffer_height, 4);
GUEST_FIELD(DeviceParameters, back_buffer_format, 8);
GUEST_FIELD(DeviceParameters, depth_stencil_format, 40);
GUEST_SIZE(DeviceParameters, 124);

// Results of GfxCreateDevice.
inline constexpr int32_t kDeviceCreated = 0;
inline constexpr int32_t kDeviceInvalidArgument = static_cast<int32_t>(0x80070057);
inline constexpr int32_t kDeviceOutOfMemory = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t kDeviceNoBackend = static_cast<int32_t>(0x80004005);

// Creates a device (adapter, type, window and flags are not used): the record, its back buffer and its
// back end (CreateDefaultBackend). A negative status writes nothing to out_device: no parameters or no
// out word, a back buffer that cannot be made, no memory or no back end.
TITLE_FUNCTION_AUTO(int32_t, GfxCreateDevice,
                    (uint32_t adapter, uint32_t device_type, uint32_t window, uint32_t flags,
                     GuestPtr<DeviceParameters> parameters, GuestPtr<GuestPtr<Device>> out_device));
// Destroys a device: unbinds everything, drops its back buffer and back end, frees the record.
TITLE_FUNCTION_AUTO(void, GfxDestroyObject, (GuestPtr<Device> device));

// Binding. Target index 0 only; a null colour target binds the back buffer.
TITLE_FUNCTION(0x822B0588, void, GfxSetRenderTarget, (GuestPtr<Device> device, uint32_t index, GuestPtr<Surface> surface));
TITLE_FUNCTION(0x822B02B0, void, GfxSetDepthStencilSurface, (GuestPtr<Device> device, GuestPtr<Surface> surface));
TITLE_FUNCTION(0x822AFE30, void, GfxSetStateComposite, (GuestPtr<Device> device, GuestPtr<ViewportRecord> viewport));
TITLE_FUNCTION(0x822B3B60, void, GfxBindShaderA, (GuestPtr<Device> device, GuestPtr<Resource> pixel_shader));
TITLE_FUNCTION(0x822B3D20, void, GfxBindShaderB, (GuestPtr<Device> device, GuestPtr<Resource> vertex_shader));
TITLE_FUNCTION(0x822B3EF0, void, GfxSetState2ED8, (GuestPtr<Device> device, GuestPtr<Resource> declaration));
// Binds a texture (or nothing) to a sampler and ORs dirty_bit into the fetch constants' dirty word.
TITLE_FUNCTION(0x822C78B0, void, GfxSetTexture,
               (GuestPtr<Device> device, uint32_t sampler, GuestPtr<Resource> texture, uint64_t dirty_bit));

// Shader constants: count four-float constants from start into bank B (F) or A (F2). The dirty groups
// come from start and count; the fifth argument is not read (some callers pass only four).
TITLE_FUNCTION(0x822B3A50, void, GfxSetShaderConstantsF,
               (GuestPtr<Device> device, uint32_t start, GuestPtr<ShaderConstant> data, uint32_t count,
                uint64_t dirty_mask));
TITLE_FUNCTION(0x822B3978, void, GfxSetShaderConstantsF2,
               (GuestPtr<Device> device, uint32_t start, GuestPtr<ShaderConstant> data, uint32_t count,
                uint64_t dirty_mask));

// Sampler states: minification (Bit11) and magnification (Bit10) filter.
TITLE_FUNCTION(0x822AEB50, void, GfxSetSamplerBit11, (GuestPtr<Device> device, uint32_t sampler, uint32_t value));
TITLE_FUNCTION(0x822AECF8, void, GfxSetSamplerBit10, (GuestPtr<Device> device, uint32_t sampler, uint32_t value));

// Render states (device, value), fields above.
TITLE_FUNCTION_AUTO(void, GfxSetStateBit2EFC, (GuestPtr<Device> device, uint32_t value));        // blending
TITLE_FUNCTION_AUTO(void, GfxSetState2EF8Bits24, (GuestPtr<Device> device, uint32_t value));     // colour source
TITLE_FUNCTION_AUTO(void, GfxSetState2EF8Bits16, (GuestPtr<Device> device, uint32_t value));     // colour destination
TITLE_FUNCTION_AUTO(void, GfxSetStateBit30_2EFC, (GuestPtr<Device> device, uint32_t value));     // separate alpha
TITLE_FUNCTION_AUTO(void, GfxSetState2938Bits8, (GuestPtr<Device> device, uint32_t value));      // alpha source
TITLE_FUNCTION_AUTO(void, GfxSetState2938Low5, (GuestPtr<Device> device, uint32_t value));       // alpha destination
TITLE_FUNCTION_AUTO(void, GfxSetState2EF8Bits13, (GuestPtr<Device> device, uint32_t value));     // blend operation
TITLE_FUNCTION_AUTO(void, GfxSetState29C0Bit0, (GuestPtr<Device> device, uint32_t value));       // half pixel
TITLE_FUNCTION(0x822AE4E0, void, GfxSetStateToggle2944, (GuestPtr<Device> device, uint32_t value));  // viewport transform
TITLE_FUNCTION_AUTO(void, GfxSetState2934Bit2, (GuestPtr<Device> device, uint32_t value));       // depth write
TITLE_FUNCTION_AUTO(void, GfxSetState2934Bit1, (GuestPtr<Device> device, uint32_t value));       // depth test
TITLE_FUNCTION_AUTO(void, GfxSetState2948Low3, (GuestPtr<Device> device, uint32_t value));       // cull mode

// Clears the bound targets: flags bit 0x01 the colour target, 0x10 depth, 0x20 stencil (bits 0x02..0x08,
// further colour targets, have none here). No rectangles are supported: a nonzero count is logged once
// and the whole target is cleared. GfxClear takes the colour as packed ARGB, the helper as four floats
// (red, green, blue, alpha in 0..1).
TITLE_FUNCTION(0x822B1868, void, GfxClear,
               (GuestPtr<Device> device, uint32_t rectangle_count, GuestPtr<void> rectangles, uint32_t flags,
                uint32_t colour, float depth, uint32_t stencil));
TITLE_FUNCTION(0x822B1740, void, GfxClearHelper,
               (GuestPtr<Device> device, uint32_t flags, GuestPtr<void> rectangles, GuestPtr<ShaderConstant> colour,
                float depth, uint32_t stencil));

// Draws count vertices of stride bytes, copied at the call. Nothing is drawn for a type other than 3..6,
// a count of 0, count × stride above kMaxDrawBytes, no vertices or no declaration (all but a count of 0
// logged).
inline constexpr uint32_t kMaxDrawBytes = 0x100000;
TITLE_FUNCTION(0x826156D0, void, GfxDrawPrimitiveUp,
               (GuestPtr<Device> device, uint32_t type, uint32_t count, GuestPtr<uint8_t> vertices, uint32_t stride));
// Copies the bound colour target into level 0 of the texture (the other arguments are not used).
TITLE_FUNCTION(0x822BC9A8, void, GfxResolve,
               (GuestPtr<Device> device, uint32_t flags, GuestPtr<void> source_rectangle, GuestPtr<Resource> texture,
                GuestPtr<void> destination_point, uint32_t level, uint32_t slice, GuestPtr<void> clear_colour,
                float clear_depth, uint32_t clear_stencil, GuestPtr<void> parameters));
// Both finish work the graphics processor would queue; every operation here completes at its call, so
// neither changes anything.
TITLE_FUNCTION(0x822BD8B0, void, GfxDeviceHelperd8b0, (GuestPtr<Device> device, uint32_t mask));
TITLE_FUNCTION(0x822B5C00, void, GfxDeviceHelper5c00, (GuestPtr<Device> device));

// While a device is suspended its presents keep the picture shown and return 0; everything else goes
// on. Suspending a suspended device, or resuming one that is not, changes nothing (present.cpp).
TITLE_FUNCTION_AUTO(void, GfxDeviceSuspend, (GuestPtr<Device> device));
TITLE_FUNCTION_AUTO(void, GfxDeviceResume, (GuestPtr<Device> device));

// The back end a device draws through (null for anything that is not a live device).
Backend* BackendOf(GuestPtr<Device> device);

// Forgets every device, back end and resource the runtime keeps on the host (tests).
void ResetGraphicsRuntime();

}  // namespace rex::gfx
