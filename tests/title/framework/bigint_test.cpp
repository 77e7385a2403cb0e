#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/bigint/bigint.h"
#include "framework/framework_data.h"
#include "framework_test_support.h"
#include "rex/crt.h"
#include "rex/crt/random.h"

namespace title::framework::test {
namespace {

using Digits = std::vector<uint16_t>;

class BigIntTest : public FrameworkTest {};

TEST_F(BigIntTest, ConstructionFromMachineIntegers) {
  Big zero = Big::Int(0);
  EXPECT_EQ(zero->used, 0);
  Big z32 = Result([](BigIntPtr r) { BigIntFromInt(r, 0); });
  EXPECT_EQ(z32->capacity, 8);
  EXPECT_EQ(z32->negative, 0);
  EXPECT_EQ(z32->vtable, kBigIntVtable.address());
  Big m = Result([](BigIntPtr r) { BigIntFromInt(r, -65536); });
  EXPECT_EQ(m.Digits(), (Digits{0x0000, 0x0001}));
  EXPECT_EQ(m->negative, 1);
  Big min = Result([](BigIntPtr r) { BigIntFromInt(r, INT32_MIN); });
  EXPECT_EQ(min.Digits(), (Digits{0x0000, 0x8000}));
  EXPECT_EQ(BigIntToInt(min), INT32_MIN);
  Big min64 = Big::Int(INT64_MIN);
  EXPECT_EQ(min64.Digits(), (Digits{0, 0, 0, 0x8000}));
  Big three = Big::Hex("123456789");
  EXPECT_EQ(BigIntToInt(three), 0x23456789);  // digits above the second are ignored
}

TEST_F(BigIntTest, EqualityTakesTheSignIntoAccountButNegativeZeroIsZero) {
  Big five = Big::Int(5), minus_five = Big::Int(-5), zero = Big::Int(0);
  EXPECT_FALSE(BigIntEquals(five, minus_five));
  EXPECT_TRUE(BigIntNotEquals(five, minus_five));
  EXPECT_TRUE(BigIntLessThan(minus_five, five));
  EXPECT_FALSE(BigIntLessThan(five, minus_five));
  Big negative_zero = Result([&](BigIntPtr r) { BigIntNegated(r, zero); });
  EXPECT_EQ(negative_zero->negative, 1);
  EXPECT_TRUE(BigIntEquals(negative_zero, zero));
  EXPECT_FALSE(BigIntLessThan(negative_zero, zero));
  EXPECT_FALSE(BigIntLessThan(zero, negative_zero));
  EXPECT_TRUE(BigIntGreaterOrEqual(negative_zero, zero));
  EXPECT_TRUE(BigIntLessOrEqual(negative_zero, zero));
  EXPECT_TRUE(BigIntLessThan(minus_five, negative_zero));
  EXPECT_EQ(negative_zero.Decimal(), "0");
}

TEST_F(BigIntTest, ZeroShiftedLeftKeepsItsDigitsButStillEqualsZero) {
  Big zero = Big::Int(0), fresh = Big::Int(0);
  BigIntShiftLeftBits(zero, 32);
  EXPECT_EQ(zero.Digits(), (Digits{0, 0}));
  EXPECT_TRUE(BigIntEquals(zero, fresh));
  EXPECT_EQ(BigIntBitLength(zero), 0);
  // Arithmetic on it stays sound.
  Big three = Big::Int(3);
  Big q = Result([&](BigIntPtr r) { BigIntQuotient(r, zero, three); });
  EXPECT_TRUE(BigIntEquals(q, fresh));
}

TEST_F(BigIntTest, ShiftsAndBits) {
  struct Case {
    Digits in;
    int left;
    Digits out;
  };
  for (const Case& c : std::vector<Case>{{{0x8000}, 1, {0x0000, 0x0001}},
                                         {{0x8000}, 17, {0x0000, 0x0000, 0x0001}},
                                         {{0x0001, 0x0002, 0x0003}, 16, {0x0000, 0x0001, 0x0002, 0x0003}}}) {
    Big v = Big::Int(0);
    for (size_t i = 0; i < c.in.size(); ++i) BigIntSetDigit(v, static_cast<int32_t>(i), c.in[i]);
    BigIntShiftLeftBits(v, c.left);
    EXPECT_EQ(v.Digits(), c.out);
  }
  Big v = Big::Hex("123456789abcdef", true);
  BigIntShiftRightBits(v, 16 * 4);
  EXPECT_EQ(v->used, 0);
  EXPECT_EQ(v->negative, 0);
  Big minus_one = Big::Int(-1);
  BigIntShiftRightBits(minus_one, 1);
  EXPECT_EQ(minus_one->used, 0);
  EXPECT_EQ(minus_one->negative, 1);
  EXPECT_EQ(BigIntBitLength(Big::Int(1)), 1);
  EXPECT_EQ(BigIntBitLength(Big::Int(0x10000)), 17);
  Big b = Big::Int(0);
  BigIntSetBit(b, 40);
  EXPECT_EQ(b.Digits(), (Digits{0, 0, 0x0100}));
  EXPECT_TRUE(BigIntTestBit(b, 40));
  EXPECT_FALSE(BigIntTestBit(b, 41));
  EXPECT_FALSE(BigIntTestBit(b, 4000));
  Big self = Big::Int(-77);
  BigIntAssign(self, self);
  EXPECT_EQ(BigIntToInt(self), -77);
}

TEST_F(BigIntTest, ArithmeticSignsAndRepresentation) {
  auto op = [](auto fn, int64_t a, int64_t b) {
    Big x = Big::Int(a), y = Big::Int(b);
    return Result([&](BigIntPtr r) { fn(r, x, y); });
  };
  EXPECT_EQ(BigIntToInt(op(BigIntSum, 5, -3)), 2);
  EXPECT_EQ(BigIntToInt(op(BigIntSum, -5, 3)), -2);
  EXPECT_EQ(BigIntToInt(op(BigIntDifference, 3, 5)), -2);
  Big same = op(BigIntDifference, 9, 9);
  EXPECT_EQ(same->used, 0);
  EXPECT_EQ(same->negative, 0);
  EXPECT_EQ(op(BigIntSum, 0xFFFF, 1).Digits(), (Digits{0, 1}));
  EXPECT_EQ(op(BigIntProduct, 0xFFFF, 0xFFFF).Digits(), (Digits{0x0001, 0xFFFE}));
  Big negative_zero = op(BigIntProduct, -2, 0);
  EXPECT_EQ(negative_zero->used, 0);
  EXPECT_EQ(negative_zero->negative, 1);

  struct Div {
    int a, b, q, r;
  };
  for (Div d : {Div{7, 2, 3, 1}, Div{-7, 2, -3, -1}, Div{7, -2, -3, 1}, Div{-7, -2, 3, -1}, Div{3, 5, 0, 3},
                Div{5, 5, 1, 0}}) {
    Big x = Big::Int(d.a), y = Big::Int(d.b);
    Big q = Big::Int(99), r = Big::Int(99);
    BigIntDivMod(x, y, q, r);
    EXPECT_EQ(BigIntToInt(q), d.q) << d.a << "/" << d.b;
    EXPECT_EQ(BigIntToInt(r), d.r) << d.a << "%" << d.b;
  }
  Big base = Big::Int(4), e = Big::Int(13), m = Big::Int(497), one = Big::Int(1), zero = Big::Int(0);
  EXPECT_EQ(BigIntToInt(Result([&](BigIntPtr r) { BigIntPowMod(r, base, e, m); })), 445);
  EXPECT_EQ(BigIntToInt(Result([&](BigIntPtr r) { BigIntPowMod(r, base, zero, one); })), 1);
  EXPECT_EQ(BigIntToInt(Result([&](BigIntPtr r) { BigIntPower(r, base, 0); })), 1);
  EXPECT_EQ(BigIntToInt(Result([&](BigIntPtr r) { BigIntPower(r, base, 5); })), 1024);
  EXPECT_EQ(BigIntToInt(op(BigIntGcd, 0, 0)), 0);
  EXPECT_EQ(BigIntToInt(op(BigIntGcd, 0, 7)), 7);
  EXPECT_EQ(BigIntToInt(op(BigIntGcd, -12, 18)), 6);
  EXPECT_EQ(BigIntToInt(op(BigIntModInverse, 3, 7)), 5);
  EXPECT_EQ(BigIntToInt(op(BigIntModInverse, 7, 3)), 5);
  EXPECT_EQ(BigIntToInt(op(BigIntModInverse, 17, 3120)), 2753);
  Big counter = Big::Int(0xFFFF);
  Big old = Result([&](BigIntPtr r) { BigIntPostIncrement(r, counter); });
  EXPECT_EQ(BigIntToInt(old), 0xFFFF);
  EXPECT_EQ(BigIntToInt(counter), 0x10000);
}

TEST_F(BigIntTest, DivisionByZeroAndInverseOfZeroLogAndGoOn) {
  ExpectError("big integer division by zero");
  ExpectError("big integer inverse of zero");
  Big seven = Big::Int(-7), zero = Big::Int(0), q = Big::Int(5), r = Big::Int(5);
  BigIntDivMod(seven, zero, q, r);
  EXPECT_EQ(BigIntToInt(q), 0);
  EXPECT_EQ(BigIntToInt(r), -7);
  Big inv = Result([&](BigIntPtr out) { BigIntModInverse(out, zero, seven); });
  EXPECT_EQ(inv->used, 0);
}

TEST_F(BigIntTest, RandomValuesAndTheSmallPrimeTable) {
  rex::crt::SeedRand(1);
  std::vector<int32_t> sequence;
  for (int i = 0; i < 12; ++i) sequence.push_back(rex::crt::Rand());
  // Two values per whole 16 bits, and two more for the rest even when there is no rest: the next value
  // drawn after the call shows how many it took.
  for (auto [bits, drawn] : {std::pair{0, 2}, std::pair{5, 2}, std::pair{16, 4}, std::pair{20, 4}, std::pair{32, 6}}) {
    rex::crt::SeedRand(1);
    Big r = Result([bits](BigIntPtr out) { BigIntRandom(out, bits); });
    EXPECT_LE(BigIntBitLength(r), bits);
    EXPECT_EQ(rex::crt::Rand(), sequence[static_cast<size_t>(drawn)]) << bits << " bits";
  }
  rex::crt::SeedRand(1);
  EXPECT_EQ(BigIntBitLength(Result([](BigIntPtr out) { BigIntRandom(out, 0); })), 0);
  for (int i = 0; i < 50; ++i) {
    Big r = Result([](BigIntPtr out) { BigIntRandom(out, 20); });
    EXPECT_LE(BigIntBitLength(r), 20);
  }
  BigIntPtr table = SmallPrimeTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(BigIntToInt(table + 52), 251);
  for (int i = 0; i < 53; ++i) EXPECT_TRUE(BigIntIsOdd(table + i));
  struct Case {
    int32_t n;
    int32_t prime;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{251, 0}, Case{257, 1}, Case{561, 0},
                 Case{65535, 0}, Case{65537, 1}}) {
    EXPECT_EQ(BigIntIsProbablePrime(Big::Int(c.n)), c.prime) << c.n;
  }
}

TEST_F(BigIntTest, TextConversions) {
  for (const char* t : {"ff", "FF", "00ff"}) EXPECT_EQ(BigIntToInt(Big::Hex(t)), 255) << t;
  EXPECT_EQ(BigIntToInt(Big::Hex("1g")), 16);
  Big empty = Big::Hex("");
  EXPECT_EQ(empty->used, 0);
  EXPECT_EQ(empty->negative, 0);
  EXPECT_EQ(Big::Hex("10000").Digits(), (Digits{0, 1}));
  EXPECT_EQ(Big::Int(0x12345).HexText(), "12345");
  EXPECT_EQ(Big::Int(0x10000).HexText(), "10000");
  EXPECT_EQ(Big::Int(0).HexText(), data::kBigIntZeroHexText);
  EXPECT_EQ(Big::Int(0).Decimal(), "0");
  EXPECT_EQ(Big::Int(-70000).Decimal(), "-70000");
}

TEST_F(BigIntTest, DigestValues) {
  auto digest = ReferenceDigest("some data");
  auto from = [&](int bits) {
    GuestBytes bytes("some data");
    return Result([&](BigIntPtr r) { BigIntFromMd5Digest(r, bytes.bytes(), bytes.size(), bits); });
  };
  std::string full;
  char buf[3];
  for (uint8_t b : digest) {
    std::snprintf(buf, sizeof(buf), "%02x", b);
    full += buf;
  }
  Big expected = Big::Hex(full);
  int length = BigIntBitLength(expected);
  Big all = from(length);
  EXPECT_TRUE(BigIntEquals(all, expected));
  // Extra hexadecimal digits 0, 1, 2 ... appended below before the final shift.
  Big extended = from(length + 8);
  Big with_digits = Big::Hex(full + "01");
  EXPECT_TRUE(BigIntEquals(extended, with_digits)) << extended.HexText();
  Big top8 = from(8);
  EXPECT_EQ(BigIntBitLength(top8), 8);
  Big shifted = Result([&](BigIntPtr r) { BigIntShiftedRight(r, expected, length - 8); });
  EXPECT_TRUE(BigIntEquals(top8, shifted));
}

}  // namespace
}  // namespace title::framework::test
