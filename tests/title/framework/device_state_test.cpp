// The device-state routines: mask arithmetic, fetch-constant fields, constant writes and the
// dispatch through the device's setter tables, on a live device's shadow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/graphics/device_state.h"
#include "rex/gfx/texture.h"
#include "rex/heaps/physical_heap.h"
#include "support/guest_test.h"

namespace title::framework {
namespace {

using namespace rex::gfx;

constexpr uint64_t Bit(int n) { return uint64_t{1} << 63 >> n; }

class DeviceStateTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    const GuestPtr<DeviceParameters> parameters(rex::SystemHeapAlloc(sizeof(DeviceParameters)));
    std::memset(rex::GuestToHost(parameters.address()), 0, sizeof(DeviceParameters));
    parameters->back_buffer_width = 64;
    parameters->back_buffer_height = 64;
    parameters->back_buffer_format = kTextureFormatArgb8888 | kTextureFormatTiled;
    const GuestPtr<GuestPtr<Device>> out(rex::SystemHeapAlloc(4));
    ASSERT_EQ(GfxCreateDevice(0, 1, 0, 1, parameters, out), kDeviceCreated);
    device_ = *out;
    data_ = GuestPtr<ShaderConstant>(rex::SystemHeapAlloc(8 * sizeof(ShaderConstant)));
    for (uint32_t i = 0; i < 8; ++i) {
      for (uint32_t c = 0; c < 4; ++c) data_[i].value[c] = static_cast<float>(10 * i + c);
    }
  }
  GuestPtr<Device> device_;
  GuestPtr<ShaderConstant> data_;
};

TEST_F(DeviceStateTest, Masks) {
  struct Case {
    uint32_t start, count;
    uint64_t mask;
  } groups[] = {
      {0, 4, Bit(0)},
      {0, 5, Bit(0) | Bit(1)},
      {0, 16, Bit(0) | Bit(1) | Bit(2) | Bit(3)},
      {5, 1, Bit(1)},
      {252, 4, Bit(63)},
      {256, 4, 0},
      {511, 1, 0},
      {8, 400, Bit(2) - 1 + Bit(2)},  // a run past the last group stops there
  };
  for (const Case& c : groups) EXPECT_EQ(GfxConstantDirtyMask(c.start, c.count), c.mask) << c.start << "+" << c.count;

  EXPECT_EQ(GfxSamplerDirtyBit(0), 0x80000000u);
  EXPECT_EQ(GfxSamplerDirtyBit(31), 1u);
  EXPECT_EQ(GfxSamplerDirtyBit(32), 0u);
  EXPECT_EQ(GfxSamplerDirtyBit(100), 0u);

  EXPECT_EQ(GfxBitRangeMask(0x105, 1, 3), Bit(6) | Bit(7) | Bit(8));  // only the base's low byte counts
  EXPECT_EQ(GfxBitRangeMask(60, 4, 4), 0u);
  EXPECT_EQ(GfxBitRangeMask(0, 0, 200), ~uint64_t{0});

  EXPECT_EQ(HighHalfword(static_cast<int32_t>(0xFFFE1234)), -2);
  EXPECT_EQ(HighHalfword(0x0001FFFF), 1);

  GuestPtr<be<uint64_t>> words(rex::SystemHeapAlloc(16));
  words[0] = 0;
  words[1] = 0x10;
  EXPECT_EQ(GfxOrDirtyWord(words, 1, 0x3), 0x13u);
  EXPECT_EQ(words[0].get(), 0u);

  GuestPtr<be<float>> record(rex::SystemHeapAlloc(16));
  Float4SetX(record, 1.5f);
  Float4SetY(record, 2.5f);
  Float4SetZ(record, 3.5f);
  Float4SetW(record, 4.5f);
  EXPECT_EQ((std::vector<float>{record[0], record[1], record[2], record[3]}), (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
  GfxNoOpA();
  GfxNoOpB();
}

TEST_F(DeviceStateTest, FetchConstantFieldsLeaveTheRestOfTheWord) {
  struct Case {
    const char* name;
    void (*set)(GuestPtr<Device>, uint32_t, uint32_t);
    uint32_t word, mask, value, stored;
  } cases[] = {
      {"0_10", [](auto d, auto s, auto v) { GfxSetFetchBits0_10(d, s, v); }, 0, 0x7u << 10, 9, 1},
      {"0_13", [](auto d, auto s, auto v) { GfxSetFetchBits0_13(d, s, v); }, 0, 0x7u << 13, 6, 6},
      {"0_16", [](auto d, auto s, auto v) { GfxSetFetchBits0_16(d, s, v); }, 0, 0x7u << 16, 15, 7},
      {"1_11", [](auto d, auto s, auto v) { GfxSetFetchBit1_11(d, s, v); }, 1, 0x1u << 11, 0, 1},
      {"1_11 set", [](auto d, auto s, auto v) { GfxSetFetchBit1_11(d, s, v); }, 1, 0x1u << 11, 5, 0},
      {"3_23", [](auto d, auto s, auto v) { GfxSetFetchBits3_23(d, s, v); }, 3, 0x3u << 23, 6, 2},
      {"4_22", [](auto d, auto s, auto v) { GfxSetFetchBits4_22(d, s, v); }, 4, 0x1Fu << 22, 33, 1},
      {"4_27", [](auto d, auto s, auto v) { GfxSetFetchBits4_27(d, s, v); }, 4, 0x1Fu << 27, 0x3E, 30},
      {"5_0", [](auto d, auto s, auto v) { GfxSetFetchBits5_0(d, s, v); }, 5, 0x3u << 0, 2, 1},
      {"5_0 clear", [](auto d, auto s, auto v) { GfxSetFetchBits5_0(d, s, v); }, 5, 0x3u << 0, 0, 0},
      {"5_2", [](auto d, auto s, auto v) { GfxSetFetchBit5_2(d, s, v); }, 5, 0x1u << 2, 3, 1},
      {"5_3", [](auto d, auto s, auto v) { GfxSetFetchBits5_3(d, s, v); }, 5, 0x3u << 3, 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t background : {0u, 0xFFFFFFFFu}) {
      for (uint32_t s = 0; s < 32; ++s) {
        for (uint32_t w = 0; w < 6; ++w) device_->fetch_constants[s].words[w] = background;
      }
      device_->dirty_fetch_constants = 0x100000000ull;
      c.set(device_, 7, c.value);
      const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(c.mask));
      EXPECT_EQ(device_->fetch_constants[7].words[c.word].get(), (background & ~c.mask) | (c.stored << shift));
      for (uint32_t w = 0; w < 6; ++w) {
        if (w != c.word) {
          EXPECT_EQ(device_->fetch_constants[7].words[w].get(), background);
        }
      }
      EXPECT_EQ(device_->fetch_constants[6].words[c.word].get(), background);
      EXPECT_EQ(device_->dirty_fetch_constants.get(), 0x100000000ull | GfxSamplerDirtyBit(7));
    }
  }

  // A sampler past the last: logged, nothing written (the fetch constants end where bank A begins).
  ExpectError("sampler 32 out of range");
  device_->constants_a[0].value[0] = 1.0f;
  device_->dirty_fetch_constants = 0;
  GfxSetFetchBits0_10(device_, 32, 7);
  EXPECT_EQ(device_->constants_a[0].value[0].get(), 1.0f);
  EXPECT_EQ(device_->dirty_fetch_constants.get(), 0u);
}

TEST_F(DeviceStateTest, ConstantsGoToTheirBankAndMarkTheirGroup) {
  device_->dirty_constants_a = 0;
  device_->dirty_constants_b = 0;
  GfxSetConstantA(device_, 5, data_ + 1);
  GfxSetConstantA(device_, 255, data_ + 2);
  GfxSetConstantB(device_, 0, data_ + 3);
  EXPECT_EQ(device_->dirty_constants_a.get(), Bit(1) | Bit(63));
  EXPECT_EQ(device_->dirty_constants_b.get(), Bit(0));
  EXPECT_EQ(device_->constants_a[5].value[3].get(), 13.0f);
  EXPECT_EQ(device_->constants_a[255].value[0].get(), 20.0f);
  EXPECT_EQ(device_->constants_b[0].value[2].get(), 32.0f);

  ExpectError("constant 256 out of range");
  GfxSetConstantB(device_, 256, data_);
  EXPECT_EQ(device_->dirty_constants_b.get(), Bit(0));

  // Runs of constants through the runtime.
  device_->dirty_constants_a = 0;
  GfxSetConstantsA(device_, 8, data_, 5);
  GfxSetConstantsB(device_, 100, data_ + 4, 2);
  EXPECT_EQ(device_->constants_a[12].value[1].get(), 41.0f);
  EXPECT_EQ(device_->constants_b[101].value[0].get(), 50.0f);
  EXPECT_EQ(device_->dirty_constants_a.get() & (Bit(2) | Bit(3)), Bit(2) | Bit(3));
}

TEST_F(DeviceStateTest, TablesAndTextures) {
  // Render state: colour source blend (code 4) and separate alpha (code 12) through the table.
  GfxSetRenderStateByTable(device_, state_code::kColourSourceBlend, 5);
  GfxSetRenderStateByTable(device_, state_code::kSeparateAlphaBlend, 1);
  EXPECT_EQ((device_->colour_blend_control.get() >> kColourSourceShift) & 0x1F, 5u);
  EXPECT_NE(device_->blend_enable_control.get() & kSeparateAlphaBit, 0u);
  // Sampler state: the magnification filter of sampler 2.
  GfxSetSamplerStateByTable(device_, 2, state_code::kMagFilter, 1);
  EXPECT_EQ((device_->fetch_constants[2].words[kFetchMagFilter.word].get() >> kFetchMagFilter.shift) & 3, 1u);

  ExpectError("no render state 0x194");
  ExpectError("no sampler state 0x6");
  GfxSetRenderStateByTable(device_, 4 * kRenderStateSlots, 1);
  GfxSetSamplerStateByTable(device_, 0, 6, 1);

  device_->dirty_fetch_constants = 0;
  GfxSetTextureWithDirtyBit(device_, 3, nullptr);
  EXPECT_EQ(device_->dirty_fetch_constants.get(), GfxSamplerDirtyBit(3));
  EXPECT_FALSE(device_->textures[3]);
}

}  // namespace
}  // namespace title::framework
