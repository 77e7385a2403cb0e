// Typed title functions against the register file: every positional rule, checked from raw registers
// and guest memory set by hand, and through the typed caller side.
#include <gtest/gtest.h>

#include <cstring>

#include "rex/calls.h"
#include "rex/layout.h"
#include "rex/override.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace abi_test {

using rex::GuestPtr;
using rex::be;

struct Seen {
  int64_t i[12];
  double f[16];
} g_seen;

struct Point3 {
  be<int32_t> x;
  be<int32_t> y;
  be<float> z;
};
GUEST_SIZE(Point3, 12);

enum class Mode : int32_t { kA = 1, kB = -3 };

// A float between integers: the float uses up its integer position.
TITLE_FUNCTION(0x837F0000, int32_t, Mixed, (int32_t a, float b, uint32_t c, double d, uint8_t e));
int32_t MixedBody(int32_t a, float b, uint32_t c, double d, uint8_t e) {
  g_seen = {};
  g_seen.i[0] = a;
  g_seen.f[0] = b;
  g_seen.i[1] = c;
  g_seen.f[1] = d;
  g_seen.i[2] = e;
  return a - 1;
}
TITLE_ENTRY(Mixed);

// Ten integer arguments: the ninth and tenth live in memory.
TITLE_FUNCTION(0x837F0004, uint32_t, Ten,
               (int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                int32_t a8, uint32_t a9));
uint32_t TenBody(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                 int32_t a8, uint32_t a9) {
  int64_t v[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  std::memcpy(g_seen.i, v, sizeof(v));
  return a9 ^ 0xFFFFFFFFu;
}
TITLE_ENTRY(Ten);

// Narrow integers: extension on the way in, truncation of whatever the upper bits hold.
TITLE_FUNCTION(0x837F0008, int16_t, Narrow, (int8_t a, uint16_t b, bool c, Mode m));
int16_t NarrowBody(int8_t a, uint16_t b, bool c, Mode m) {
  g_seen.i[0] = a;
  g_seen.i[1] = b;
  g_seen.i[2] = c;
  g_seen.i[3] = static_cast<int32_t>(m);
  return static_cast<int16_t>(a * 2);
}
TITLE_ENTRY(Narrow);

// 64-bit values take one register; doubles and floats return in f1.
TITLE_FUNCTION(0x837F000C, uint64_t, Wide, (uint64_t a, int64_t b));
uint64_t WideBody(uint64_t a, int64_t b) { return a + static_cast<uint64_t>(b); }
TITLE_ENTRY(Wide);
TITLE_FUNCTION(0x837F0010, float, Half, (float a));
float HalfBody(float a) { return a / 2; }
TITLE_ENTRY(Half);

// A record result through a hidden address passed first.
TITLE_FUNCTION(0x837F0014, Point3, MakePoint, (int32_t x, GuestPtr<Point3> from, float z));
Point3 MakePointBody(int32_t x, GuestPtr<Point3> from, float z) {
  Point3 p;
  p.x = x;
  p.y = from ? from->y.get() : -1;
  p.z = z;
  return p;
}
TITLE_ENTRY(MakePoint);

// A float past the eighth integer position still travels in a float register; the integer after
// it is in memory.
TITLE_FUNCTION(0x837F0018, int32_t, LateFloat,
               (int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                float f8, int32_t a9));
int32_t LateFloatBody(int32_t a0, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t a7, float f8,
                      int32_t a9) {
  g_seen.i[0] = a0;
  g_seen.i[7] = a7;
  g_seen.f[8] = f8;
  g_seen.i[9] = a9;
  return 0;
}
TITLE_ENTRY(LateFloat);

// Fourteen doubles: the fourteenth has no float register left and goes to its home in memory.
TITLE_FUNCTION(0x837F001C, double, ManyDoubles,
               (double d0, double d1, double d2, double d3, double d4, double d5, double d6, double d7, double d8,
                double d9, double d10, double d11, double d12, double d13));
double ManyDoublesBody(double d0, double d1, double d2, double d3, double d4, double d5, double d6, double d7,
                       double d8, double d9, double d10, double d11, double d12, double d13) {
  double v[] = {d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13};
  std::memcpy(g_seen.f, v, sizeof(v));
  return d13;
}
TITLE_ENTRY(ManyDoubles);

}  // namespace abi_test

namespace rex {
namespace {

using namespace abi_test;

class AbiTest : public test::GuestTest {
 protected:
  uint32_t r1() const { return static_cast<uint32_t>(ctx_.r[1]); }
  void Home32(int position, uint32_t value) { Store<uint32_t>(r1() + 0x14 + 8 * position, value); }
};

TEST_F(AbiTest, EntryReadsEveryPositionFromRegistersAndMemory) {
  // Mixed: a=r3, b=f1 (position 1), c=r5, d=f2 (position 3), e=r7.
  ctx_.r[3] = 0xFFFFFFFF'FFFFFFF6ull;  // -10
  ctx_.f[1] = 2.5;
  ctx_.r[4] = 0xDEAD;                   // position 1 is the float's: ignored
  ctx_.r[5] = 0x12345678'9ABCDEF0ull;   // upper bits are not the argument's
  ctx_.f[2] = -0.125;
  ctx_.r[6] = 0xBEEF;
  ctx_.r[7] = 0x1FF;
  abi::Entry<&MixedBody>(ctx_, base_);
  EXPECT_EQ(g_seen.i[0], -10);
  EXPECT_EQ(g_seen.f[0], 2.5);
  EXPECT_EQ(g_seen.i[1], 0x9ABCDEF0);
  EXPECT_EQ(g_seen.f[1], -0.125);
  EXPECT_EQ(g_seen.i[2], 0xFF);
  EXPECT_EQ(ctx_.r[3], 0xFFFFFFFF'FFFFFFF5ull) << "an int result is sign-extended into r3";

  // Ten: positions 8 and 9 at r1+0x14+8n.
  for (int i = 0; i < 8; ++i) ctx_.r[3 + i] = static_cast<uint64_t>(i + 1);
  Home32(8, static_cast<uint32_t>(-9));
  Home32(9, 0x80000000u);
  abi::Entry<&TenBody>(ctx_, base_);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_seen.i[i], i + 1);
  EXPECT_EQ(g_seen.i[8], -9);
  EXPECT_EQ(g_seen.i[9], 0x80000000ll);
  EXPECT_EQ(ctx_.r[3], 0x7FFFFFFFull) << "an unsigned result is zero-extended";

  // Narrow: truncation of register contents, bool from the low byte, enums by their type.
  ctx_.r[3] = 0x1234'0000'0000'00FEull;  // int8 -2
  ctx_.r[4] = 0xFFFF'FFFF'FFFF'8001ull;  // uint16 0x8001
  ctx_.r[5] = 0x100;                     // low byte 0: false
  ctx_.r[6] = 0xFFFFFFFF'FFFFFFFDull;    // Mode::kB
  abi::Entry<&NarrowBody>(ctx_, base_);
  EXPECT_EQ(g_seen.i[0], -2);
  EXPECT_EQ(g_seen.i[1], 0x8001);
  EXPECT_EQ(g_seen.i[2], 0);
  EXPECT_EQ(g_seen.i[3], -3);
  EXPECT_EQ(ctx_.r[3], 0xFFFFFFFF'FFFFFFFCull);

  // Wide and Half.
  ctx_.r[3] = 0x1'0000'0000ull;
  ctx_.r[4] = static_cast<uint64_t>(-1ll);
  abi::Entry<&WideBody>(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], 0xFFFF'FFFFull);
  ctx_.f[1] = 3.0;
  abi::Entry<&HalfBody>(ctx_, base_);
  EXPECT_EQ(ctx_.f[1], 1.5);

  // LateFloat: f8 in f1 although its position is 8; a9 at its home.
  for (int i = 0; i < 8; ++i) ctx_.r[3 + i] = static_cast<uint64_t>(100 + i);
  ctx_.f[1] = 0.75;
  Home32(9, 77);
  abi::Entry<&LateFloatBody>(ctx_, base_);
  EXPECT_EQ(g_seen.i[0], 100);
  EXPECT_EQ(g_seen.i[7], 107);
  EXPECT_EQ(g_seen.f[8], 0.75);
  EXPECT_EQ(g_seen.i[9], 77);

  // ManyDoubles: d13 has no register; its home doubleword is at r1+0x10+8*13.
  for (int i = 1; i <= 13; ++i) ctx_.f[i] = i - 1;
  Store<double>(r1() + 0x10 + 8 * 13, 13.5);
  abi::Entry<&ManyDoublesBody>(ctx_, base_);
  EXPECT_EQ(g_seen.f[12], 12.0);
  EXPECT_EQ(g_seen.f[13], 13.5);
  EXPECT_EQ(ctx_.f[1], 13.5);
}

TEST_F(AbiTest, RecordResultGoesThroughTheHiddenAddress) {
  ASSERT_TRUE(GuestMemory::Get().Commit(0x40000000, 0x1000));
  auto* from = GuestToHost<Point3>(0x40000020);
  from->y = 42;
  ctx_.r[3] = 0x40000100;  // hidden result address first
  ctx_.r[4] = 7;           // x
  ctx_.r[5] = 0x40000020;  // from
  ctx_.f[1] = 0.5;         // z: first float, position 3
  abi::Entry<&MakePointBody>(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], 0x40000100u);
  const uint8_t expected[] = {0, 0, 0, 7, 0, 0, 0, 42, 0x3F, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(GuestToHost(0x40000100), expected, sizeof(expected)));
}

// Every rule from the caller's side, three ways with the same expectations: through the native
// entries where the shapes allow, through the register entries alone, and through overrides that
// pass every call on to their original.
TEST_F(AbiTest, TypedCallsThroughTheTableRoundTripEveryRule) {
  enum class Way { kNative, kRegisters, kOverridden };
  for (Way way : {Way::kNative, Way::kRegisters, Way::kOverridden}) {
    SCOPED_TRACE(static_cast<int>(way));
    FunctionTable::Get().Reset();
    auto install = [&](const auto& function) {
      if (way == Way::kRegisters) {
        FunctionTable::Get().Set(function.address(), function.entry());
      } else {
        Register(function);
      }
    };
    install(Mixed);
    install(Ten);
    install(Narrow);
    install(Wide);
    install(Half);
    install(MakePoint);
    install(LateFloat);
    install(ManyDoubles);
    if (way == Way::kOverridden) {
      auto pass_on = [](auto original, auto... args) { return original(args...); };
      ASSERT_TRUE(Override<&Mixed>(pass_on));
      ASSERT_TRUE(Override<&Ten>(pass_on));
      ASSERT_TRUE(Override<&Narrow>(pass_on));
      ASSERT_TRUE(Override<&Wide>(pass_on));
      ASSERT_TRUE(Override<&Half>(pass_on));
      ASSERT_TRUE(Override<&MakePoint>(pass_on));
      ASSERT_TRUE(Override<&LateFloat>(pass_on));
      ASSERT_TRUE(Override<&ManyDoubles>(pass_on));
    }
    EXPECT_EQ(CallIndirect<int32_t>(Mixed.address(), -10, 2.5f, 0x9ABCDEF0u, -0.125, uint8_t{0xFF}), -11);
    EXPECT_EQ(g_seen.i[1], 0x9ABCDEF0);
    EXPECT_EQ(g_seen.f[1], -0.125);
    EXPECT_EQ(CallIndirect<uint32_t>(Ten.address(), 1, 2, 3, 4, 5, 6, 7, 8, -9, 0x80000000u), 0x7FFFFFFFu);
    EXPECT_EQ(g_seen.i[8], -9);
    EXPECT_EQ(CallIndirect<int16_t>(Narrow.address(), int8_t{-2}, uint16_t{0x8001}, true, Mode::kB), -4);
    EXPECT_EQ(g_seen.i[2], 1);
    // Wider integers than declared: truncated by the callee as a register would be.
    EXPECT_EQ(CallIndirect<int16_t>(Narrow.address(), 0x1FE, 0x18001, 0x200, Mode::kA), -4);
    EXPECT_EQ(g_seen.i[1], 0x8001);
    EXPECT_EQ(g_seen.i[2], 0) << "bool from the low byte";
    EXPECT_EQ(CallIndirect<int32_t>(Narrow.address(), int8_t{100}, uint16_t{0}, false, Mode::kA), 200)
        << "a result read wider than declared is sign-extended as from r3";
    EXPECT_EQ(CallIndirect<int64_t>(Narrow.address(), int8_t{-2}, uint16_t{0x8001}, true, Mode::kB), -4)
        << "a narrow result read as 64 bits is sign-extended as from r3";
    EXPECT_EQ(CallIndirect<uint64_t>(Wide.address(), uint64_t{0x1'0000'0000}, int64_t{-1}), 0xFFFF'FFFFull);
    EXPECT_EQ(CallIndirect<int32_t>(Wide.address(), uint64_t{0x1'8000'0000}, int64_t{5}), INT32_MIN + 5)
        << "a 64-bit result read narrow keeps its low bits";
    EXPECT_EQ(CallIndirect<float>(Half.address(), 3.0f), 1.5f);
    Point3 p = CallIndirect<Point3>(MakePoint.address(), 7, GuestPtr<Point3>(nullptr), 0.5f);
    EXPECT_EQ(p.x.get(), 7);
    EXPECT_EQ(p.y.get(), -1);
    EXPECT_EQ(p.z.get(), 0.5f);
    EXPECT_EQ(CallIndirect<int32_t>(LateFloat.address(), 100, 1, 2, 3, 4, 5, 6, 107, 0.75f, 77), 0);
    EXPECT_EQ(g_seen.f[8], 0.75);
    EXPECT_EQ(g_seen.i[9], 77);
    EXPECT_EQ(CallIndirect<double>(ManyDoubles.address(), 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0,
                                   11.0, 12.0, 13.5),
              13.5);
    EXPECT_EQ(ctx_.r[1], kInitialR1) << "the caller's r1 is as it was";
    EXPECT_EQ(ctx_.lr, 0u);
  }
}

TEST_F(AbiTest, RegisterShapesFollowTheKindsOfEveryPosition) {
  using abi::Shape;
  // Integers of every width, enums, bool and guest pointers are one kind; float and double are two.
  static_assert(Shape<int32_t, int8_t, uint64_t, bool, Mode, GuestPtr<Point3>>() ==
                Shape<uint16_t, uint32_t, int32_t, int64_t, uint8_t, GuestPtr<char>>());
  static_assert(Shape<void, float>() != Shape<void, double>());
  static_assert(Shape<void, float>() != Shape<void, int32_t>());
  static_assert(Shape<void, int32_t, float>() != Shape<void, float, int32_t>());
  static_assert(Shape<float>() != Shape<double>() && Shape<float>() != Shape<int32_t>());
  static_assert(Shape<void>() != Shape<int32_t>() && Shape<void>() != 0);
  static_assert(Shape<void, int32_t>() != Shape<void, int32_t, int32_t>());
  // A result wider than 32 bits is a kind of its own: a narrow native result carries only 32 bits.
  static_assert(Shape<int64_t>() != Shape<int32_t>() && Shape<uint64_t>() == Shape<int64_t>());
  static_assert(Shape<bool>() == Shape<uint32_t>() && Shape<GuestPtr<char>>() == Shape<int16_t>());
  // No native form: a record result, more than eight positions.
  static_assert(Shape<Point3, int32_t>() == 0);
  static_assert(Shape<void, int, int, int, int, int, int, int, int>() != 0);
  static_assert(Shape<void, int, int, int, int, int, int, int, int, int>() == 0);
  EXPECT_EQ(MakePoint.entries().shape, 0u);
  EXPECT_EQ(MakePoint.entries().native, nullptr);
  EXPECT_EQ(Ten.entries().shape, 0u);
  EXPECT_EQ(Mixed.entries().shape, (Shape<int32_t, int32_t, float, uint32_t, double, uint8_t>()));
}

}  // namespace
}  // namespace rex
