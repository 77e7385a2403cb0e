#include "framework/graphics/device_state.h"

#include <algorithm>
#include <cstring>

#include "framework/renderer/render_device.h"
#include "rex/calls.h"
#include "rex/log.h"

namespace title::framework {

using rex::gfx::Device;
using rex::gfx::Resource;
using rex::gfx::ShaderConstant;

namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("device-state");
  return logger;
}

// n + 1 bits from the top (n taken modulo 128, at most 63), shifted right by start (modulo 128; 64 or
// more gives no bits).
uint64_t BitRun(uint32_t start, uint32_t n) {
  const uint32_t position = start & 127;
  if (position >= 64) return 0;
  const uint32_t length = std::min<uint32_t>(n & 127, 63);
  const uint64_t run = static_cast<uint64_t>(static_cast<int64_t>(uint64_t{1} << 63) >> length);
  return run >> position;
}

void SetFetchField(const char* name, GuestPtr<Device> device, uint32_t sampler, uint32_t word, uint32_t shift,
                   uint32_t width, uint32_t content) {
  if (sampler >= rex::gfx::kSamplerCount) {
    Log().error("{}: sampler {} out of range", name, sampler);
    return;
  }
  Device* record = device.get();
  be<uint32_t>& target = record->fetch_constants[sampler].words[word];
  const uint32_t mask = ((uint32_t{1} << width) - 1) << shift;
  target = (target.get() & ~mask) | ((content << shift) & mask);
  record->dirty_fetch_constants = record->dirty_fetch_constants.get() | GfxSamplerDirtyBit(sampler);
}

// The four words are copied unchanged (the values are single-precision floats either way).
void SetConstant(const char* name, ShaderConstant* bank, be<uint64_t>& dirty, uint32_t index,
                 GuestPtr<ShaderConstant> value) {
  if (index >= rex::gfx::kConstantCount) {
    Log().error("{}: constant {} out of range", name, index);
    return;
  }
  std::memcpy(&bank[index], value.get(), sizeof(ShaderConstant));
  dirty = dirty.get() | (uint64_t{1} << 63 >> (index / 4));
}

}  // namespace

void Float4SetXBody(GuestPtr<be<float>> record, float value) { record.get()[0] = value; }
TITLE_ENTRY(Float4SetX);
void Float4SetYBody(GuestPtr<be<float>> record, float value) { record.get()[1] = value; }
TITLE_ENTRY(Float4SetY);
void Float4SetZBody(GuestPtr<be<float>> record, float value) { record.get()[2] = value; }
TITLE_ENTRY(Float4SetZ);
void Float4SetWBody(GuestPtr<be<float>> record, float value) { record.get()[3] = value; }
TITLE_ENTRY(Float4SetW);

int32_t HighHalfwordBody(int32_t word) { return word >> 16; }
TITLE_ENTRY(HighHalfword);

uint64_t GfxBitRangeMaskBody(uint32_t base, uint32_t first, uint32_t last) {
  return BitRun((base & 0xFF) + first, last - first);
}
TITLE_ENTRY(GfxBitRangeMask);

uint64_t GfxConstantDirtyMaskBody(uint32_t start, uint32_t count) {
  return BitRun(start / 4, (start + count - 1) / 4 - start / 4);
}
TITLE_ENTRY(GfxConstantDirtyMask);

uint64_t GfxSamplerDirtyBitBody(uint32_t sampler) {
  return sampler < 32 ? uint64_t{1} << 31 >> sampler : 0;
}
TITLE_ENTRY(GfxSamplerDirtyBit);

uint64_t GfxOrDirtyWordBody(GuestPtr<be<uint64_t>> words, uint32_t index, uint64_t mask) {
  be<uint64_t>& word = words.get()[index];
  word = word.get() | mask;
  return word.get();
}
TITLE_ENTRY(GfxOrDirtyWord);

void GfxNoOpABody() {}
TITLE_ENTRY(GfxNoOpA);
void GfxNoOpBBody() {}
TITLE_ENTRY(GfxNoOpB);

#define FETCH_SETTER(NAME, WORD, SHIFT, WIDTH, CONTENT)                              \
  void NAME##Body(GuestPtr<Device> device, uint32_t sampler, uint32_t value) {       \
    SetFetchField(#NAME, device, sampler, WORD, SHIFT, WIDTH, CONTENT);              \
  }                                                                                  \
  TITLE_ENTRY(NAME)

FETCH_SETTER(GfxSetFetchBits0_10, 0, 10, 3, value & 7);
FETCH_SETTER(GfxSetFetchBits0_13, 0, 13, 3, value & 7);
FETCH_SETTER(GfxSetFetchBits0_16, 0, 16, 3, value & 7);
FETCH_SETTER(GfxSetFetchBits3_23, 3, 23, 2, value & 3);
FETCH_SETTER(GfxSetFetchBits5_0, 5, 0, 2, value != 0 ? 1u : 0u);
FETCH_SETTER(GfxSetFetchBits5_3, 5, 3, 2, value & 3);
FETCH_SETTER(GfxSetFetchBits4_22, 4, 22, 5, value & 31);
FETCH_SETTER(GfxSetFetchBits4_27, 4, 27, 5, value & 31);
FETCH_SETTER(GfxSetFetchBit5_2, 5, 2, 1, value & 1);
FETCH_SETTER(GfxSetFetchBit1_11, 1, 11, 1, value == 0 ? 1u : 0u);

#undef FETCH_SETTER

void GfxSetTextureWithDirtyBitBody(GuestPtr<Device> device, uint32_t sampler, GuestPtr<Resource> texture) {
  rex::gfx::GfxSetTexture(device, sampler, texture, GfxSamplerDirtyBit(sampler));
}
TITLE_ENTRY(GfxSetTextureWithDirtyBit);

void GfxSetRenderStateByTableBody(GuestPtr<Device> device, uint32_t state, uint32_t value) {
  if (state % 4 != 0 || state / 4 >= rex::gfx::kRenderStateSlots) {
    Log().error("GfxSetRenderStateByTable: no render state {:#x}", state);
    return;
  }
  rex::CallIndirect<void>(device->render_state_setters[state / 4].get(), device, value);
}
TITLE_ENTRY(GfxSetRenderStateByTable);

void GfxSetSamplerStateByTableBody(GuestPtr<Device> device, uint32_t sampler, uint32_t state, uint32_t value) {
  if (state % 4 != 0 || state / 4 >= rex::gfx::kSamplerStateSlots) {
    Log().error("GfxSetSamplerStateByTable: no sampler state {:#x}", state);
    return;
  }
  rex::CallIndirect<void>(device->sampler_state_setters[state / 4].get(), device, sampler, value);
}
TITLE_ENTRY(GfxSetSamplerStateByTable);

void GfxSetConstantABody(GuestPtr<Device> device, uint32_t index, GuestPtr<ShaderConstant> value) {
  SetConstant("GfxSetConstantA", device->constants_a, device->dirty_constants_a, index, value);
}
TITLE_ENTRY(GfxSetConstantA);

void GfxSetConstantBBody(GuestPtr<Device> device, uint32_t index, GuestPtr<ShaderConstant> value) {
  SetConstant("GfxSetConstantB", device->constants_b, device->dirty_constants_b, index, value);
}
TITLE_ENTRY(GfxSetConstantB);

void GfxSetConstantsABody(GuestPtr<Device> device, uint32_t start, GuestPtr<ShaderConstant> data, uint32_t count) {
  rex::gfx::GfxSetShaderConstantsF2(device, start, data, count, GfxConstantDirtyMask(start, count));
}
TITLE_ENTRY(GfxSetConstantsA);

void GfxSetConstantsBBody(GuestPtr<Device> device, uint32_t start, GuestPtr<ShaderConstant> data, uint32_t count) {
  rex::gfx::GfxSetShaderConstantsF(device, start, data, count, GfxConstantDirtyMask(start, count));
}
TITLE_ENTRY(GfxSetConstantsB);

void RenderDeviceResetShaderConstantA0Body(GuestPtr<RenderDevice> renderDevice) {
  Device* record = renderDevice->device.get();
  ShaderConstant& constant = record->constants_a[0];
  constant.value[0] = 0.0f;
  constant.value[1] = 0.0f;
  constant.value[2] = 1.0f;
  constant.value[3] = 1.0f;
  record->dirty_constants_a = record->dirty_constants_a.get() | (uint64_t{1} << 63);
}
TITLE_ENTRY(RenderDeviceResetShaderConstantA0);

}  // namespace title::framework
