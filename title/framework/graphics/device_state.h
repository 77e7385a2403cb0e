// Small routines over the graphics device's state shadow: dirty-mask arithmetic, single fields of a
// sampler's fetch constant, dispatch through the device's setter tables and shader-constant writes.
// They keep no state; each is an entry point at its own address.
//
// Dirty masks number their bits from the top: bit n of a mask is 2^63 >> n. A constant bank's group g
// (constants 4g..4g+3) is bit g; sampler s's fetch constant is bit 32 + s.
#pragma once

#include <cstdint>

#include "rex/gfx/device.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

struct RenderDevice;

using rex::be;
using rex::GuestPtr;

// Stores the value into component x, y, z or w of a record of four floats.
TITLE_FUNCTION(0x824DD678, void, Float4SetX, (GuestPtr<be<float>> record, float value));
TITLE_FUNCTION(0x824DD680, void, Float4SetY, (GuestPtr<be<float>> record, float value));
TITLE_FUNCTION(0x824DD688, void, Float4SetZ, (GuestPtr<be<float>> record, float value));
TITLE_FUNCTION(0x824DD690, void, Float4SetW, (GuestPtr<be<float>> record, float value));
// The word shifted right by 16, its sign kept.
TITLE_FUNCTION(0x824DD698, int32_t, HighHalfword, (int32_t word));

// The run of bits base + first .. base + last (base: its low byte), at most 64 of them; 0 when the
// first, taken modulo 128, is 64 or more.
TITLE_FUNCTION(0x824DD6A0, uint64_t, GfxBitRangeMask, (uint32_t base, uint32_t first, uint32_t last));
// The groups of constants start .. start + count - 1 (start / 4 .. (start + count - 1) / 4, at most 64
// groups); 0 when start / 4, taken modulo 128, is 64 or more.
TITLE_FUNCTION(0x824DD6C8, uint64_t, GfxConstantDirtyMask, (uint32_t start, uint32_t count));
// Sampler s's fetch-constant bit (2^31 >> s); 0 for samplers 32 and above.
TITLE_FUNCTION(0x824DD6F8, uint64_t, GfxSamplerDirtyBit, (uint32_t sampler));
// ORs the mask into words[index]; returns the new word.
TITLE_FUNCTION(0x824DD710, uint64_t, GfxOrDirtyWord, (GuestPtr<be<uint64_t>> words, uint32_t index, uint64_t mask));
TITLE_FUNCTION(0x824DD728, void, GfxNoOpA, ());
TITLE_FUNCTION(0x824DD730, void, GfxNoOpB, ());

// Fetch-constant field setters (device, sampler, value): each replaces one field of the sampler's fetch
// constant and marks it dirty. A sampler outside 0..31 is logged and changes nothing. The name gives the
// word and the first bit.
TITLE_FUNCTION(0x824DD738, void, GfxSetFetchBits0_10, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));  // value & 7
TITLE_FUNCTION(0x824DD770, void, GfxSetFetchBits0_13, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));  // value & 7
TITLE_FUNCTION(0x824DD7A8, void, GfxSetFetchBits0_16, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));  // value & 7
TITLE_FUNCTION(0x824DD7E0, void, GfxSetFetchBits3_23, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));  // value & 3
TITLE_FUNCTION(0x824DD820, void, GfxSetFetchBits5_0, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));   // value != 0
TITLE_FUNCTION(0x824DD868, void, GfxSetFetchBits5_3, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));   // value & 3
TITLE_FUNCTION(0x824DD8A8, void, GfxSetFetchBits4_22, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));  // value & 31
TITLE_FUNCTION(0x824DD8E8, void, GfxSetFetchBits4_27, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));  // value & 31
TITLE_FUNCTION(0x824DD928, void, GfxSetFetchBit5_2, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));    // value & 1
TITLE_FUNCTION(0x824DD968, void, GfxSetFetchBit1_11, (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t value));   // value == 0

// GfxSetTexture with the sampler's dirty bit.
TITLE_FUNCTION(0x824DD9B0, void, GfxSetTextureWithDirtyBit,
               (GuestPtr<rex::gfx::Device> device, uint32_t sampler, GuestPtr<rex::gfx::Resource> texture));
// Calls the setter of the device's render-state (or sampler-state) table at the state code, a byte
// offset into the table. A code outside the table, or not a multiple of 4, is logged and calls nothing.
TITLE_FUNCTION(0x824DD9C8, void, GfxSetRenderStateByTable,
               (GuestPtr<rex::gfx::Device> device, uint32_t state, uint32_t value));
TITLE_FUNCTION(0x824DD9E0, void, GfxSetSamplerStateByTable,
               (GuestPtr<rex::gfx::Device> device, uint32_t sampler, uint32_t state, uint32_t value));
// One constant of bank A (B): the four values copied in order, its group marked dirty. An index past
// 255 is logged and changes nothing.
TITLE_FUNCTION(0x824DD9F8, void, GfxSetConstantA,
               (GuestPtr<rex::gfx::Device> device, uint32_t index, GuestPtr<rex::gfx::ShaderConstant> value));
TITLE_FUNCTION(0x824DDA58, void, GfxSetConstantB,
               (GuestPtr<rex::gfx::Device> device, uint32_t index, GuestPtr<rex::gfx::ShaderConstant> value));
// count constants from start through GfxSetShaderConstantsF2 (bank A) or GfxSetShaderConstantsF (B).
TITLE_FUNCTION(0x824DDAB8, void, GfxSetConstantsA,
               (GuestPtr<rex::gfx::Device> device, uint32_t start, GuestPtr<rex::gfx::ShaderConstant> data,
                uint32_t count));
TITLE_FUNCTION(0x824DDAE8, void, GfxSetConstantsB,
               (GuestPtr<rex::gfx::Device> device, uint32_t start, GuestPtr<rex::gfx::ShaderConstant> data,
                uint32_t count));

// Constant 0 of bank A on the render device's graphics device = (0, 0, 1, 1), its group marked dirty
// (the render device's draw set-up calls it before a textured draw).
TITLE_FUNCTION_AUTO(void, RenderDeviceResetShaderConstantA0, (GuestPtr<RenderDevice> renderDevice));

}  // namespace title::framework
