// The big integers against an independent arbitrary-precision library on random operands.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/bigint/bigint.h"
#include "framework_test_support.h"

namespace title::framework::test {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn NewBn() { return Bn(BN_new()); }

Bn BnFromHex(const std::string& hex, bool negative) {
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, hex.empty() ? "0" : hex.c_str());
  BN_set_negative(b, negative ? 1 : 0);
  return Bn(b);
}

// Lower-case hex with "-" for negative non-zero values, "0" for zero: the form Big::Signed gives.
std::string BnText(const BIGNUM* b) {
  if (BN_is_zero(b)) return "0";
  char* raw = BN_bn2hex(b);
  std::string s(raw);
  OPENSSL_free(raw);
  bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  size_t nz = s.find_first_not_of('0');
  s = s.substr(nz);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (negative ? "-" : "") + s;
}

class BigIntDifferentialTest : public FrameworkTest {
 protected:
  struct Operand {
    std::string hex;
    bool negative;
    Big big() const { return Big::Hex(hex, negative); }
    Bn bn() const { return BnFromHex(hex, negative); }
  };
  // A random operand of exactly `bits` bits (zero for 0 bits), with leading zero digits in the text
  // now and then.
  Operand Random(int bits, bool allow_negative) {
    std::string hex;
    if (rng_() % 8 == 0) hex = "00";
    size_t top = hex.size();
    int nibbles = (bits + 3) / 4;
    for (int i = 0; i < nibbles; ++i) {
      unsigned v = rng_() % 16;
      if (i == 0) {
        int top_bits = bits - 4 * (nibbles - 1);
        v = (v & ((1u << top_bits) - 1)) | (1u << (top_bits - 1));
      }
      hex.push_back("0123456789abcdef"[v]);
    }
    // Now and then a value with long runs of 0 or f digits, where carries and borrows travel far.
    if (bits > 16 && hex.size() > top + 2 && rng_() % 5 == 0) {
      char fill = rng_() % 2 ? 'f' : '0';
      size_t from = top + 1 + rng_() % (hex.size() - top - 1);
      for (size_t i = from; i < hex.size() && i < from + 40; ++i) hex[i] = fill;
    }
    return Operand{hex, allow_negative && rng_() % 2 == 1};
  }
  int RandomBits(int max_bits) {
    static const int kEdges[] = {1, 15, 16, 17, 31, 32, 33, 64, 128, 255, 256, 512};
    if (rng_() % 3 == 0) {
      int e = kEdges[rng_() % (sizeof(kEdges) / sizeof(kEdges[0]))];
      if (e <= max_bits) return e;
    }
    return 1 + static_cast<int>(rng_() % static_cast<unsigned>(max_bits));
  }

  std::mt19937 rng_{20261217};
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx_{BN_CTX_new(), &BN_CTX_free};
};

TEST_F(BigIntDifferentialTest, TextShiftsAndComparisons) {
  for (int i = 0; i < 1500; ++i) {
    Operand a = Random(RandomBits(i < 1400 ? 600 : 4096), true), b = Random(RandomBits(600), true);
    if (i % 10 == 0) b = a;
    Big x = a.big(), y = b.big();
    Bn bx = a.bn(), by = b.bn();
    ASSERT_EQ(x.Signed(), BnText(bx.get())) << a.hex;
    char* dec = BN_bn2dec(bx.get());
    EXPECT_EQ(x.Decimal(), dec);
    OPENSSL_free(dec);
    int c = BN_cmp(bx.get(), by.get());
    EXPECT_EQ(BigIntLessThan(x, y), c < 0) << a.hex << " " << b.hex;
    EXPECT_EQ(BigIntEquals(x, y), c == 0);
    EXPECT_EQ(BigIntGreaterThan(x, y), c > 0);
    EXPECT_EQ(BigIntBitLength(x), BN_num_bits(bx.get()));
    int n = static_cast<int>(rng_() % 300);
    Big l = Result([&](BigIntPtr r) { BigIntShiftedLeft(r, x, n); });
    Big rr = Result([&](BigIntPtr r) { BigIntShiftedRight(r, x, n); });
    Bn bl = NewBn(), br = NewBn();
    BN_lshift(bl.get(), bx.get(), n);
    // The magnitude is shifted; the sign stays.
    BN_set_negative(bx.get(), 0);
    BN_rshift(br.get(), bx.get(), n);
    BN_set_negative(br.get(), a.negative && !BN_is_zero(br.get()));
    EXPECT_EQ(l.Signed(), BnText(bl.get()));
    EXPECT_EQ(rr.Signed(), BnText(br.get()));
  }
}

TEST_F(BigIntDifferentialTest, AddSubtractMultiplyDivide) {
  for (int i = 0; i < 2000; ++i) {
    int max_bits = i < 1900 ? 1024 : 4096;
    Operand a = Random(RandomBits(max_bits), true), b = Random(RandomBits(max_bits), true);
    if (i % 7 == 0) b = Random(RandomBits(64), true);
    Big x = a.big(), y = b.big();
    Bn bx = a.bn(), by = b.bn();
    Bn expect = NewBn();
    BN_add(expect.get(), bx.get(), by.get());
    EXPECT_EQ(Result([&](BigIntPtr r) { BigIntSum(r, x, y); }).Signed(), BnText(expect.get()));
    BN_sub(expect.get(), bx.get(), by.get());
    EXPECT_EQ(Result([&](BigIntPtr r) { BigIntDifference(r, x, y); }).Signed(), BnText(expect.get()));
    BN_mul(expect.get(), bx.get(), by.get(), ctx_.get());
    EXPECT_EQ(Result([&](BigIntPtr r) { BigIntProduct(r, x, y); }).Signed(), BnText(expect.get()));
    // Truncating division; the remainder takes the dividend's sign.
    Bn bq = NewBn(), brem = NewBn();
    BN_div(bq.get(), brem.get(), bx.get(), by.get(), ctx_.get());
    Big q = Big::Int(0), r = Big::Int(0);
    BigIntDivMod(x, y, q, r);
    EXPECT_EQ(q.Signed(), BnText(bq.get())) << a.hex << " / " << b.hex;
    EXPECT_EQ(r.Signed(), BnText(brem.get())) << a.hex << " % " << b.hex;
    // In-place forms agree with the by-value ones.
    Big z = a.big();
    BigIntMultiply(z, y);
    BigIntModulo(z, y);
    EXPECT_EQ(BigIntBitLength(z), 0);
  }
}

TEST_F(BigIntDifferentialTest, PowerModuloGcdAndInverse) {
  for (int i = 0; i < 400; ++i) {
    int bits = i < 360 ? RandomBits(256) : (i < 390 ? 1024 : (i < 398 ? 2048 : 4096));
    Operand m = Random(bits, false);
    Operand base = Random(RandomBits(bits), false);
    Operand e = Random(RandomBits(bits), false);
    Big bm = m.big(), bb = base.big(), be = e.big();
    Bn nm = m.bn(), nb = base.bn(), ne = e.bn();
    Bn expect = NewBn();
    BN_mod_exp(expect.get(), nb.get(), ne.get(), nm.get(), ctx_.get());
    Big got = Result([&](BigIntPtr r) { BigIntPowMod(r, bb, be, bm); });
    if (BN_is_zero(ne.get())) BN_one(expect.get());  // x^0 is 1 even modulo 1
    EXPECT_EQ(got.Signed(), BnText(expect.get())) << i;

    Operand a = Random(RandomBits(bits), i % 3 == 0);
    Big ba = a.big();
    Bn na = a.bn();
    BN_gcd(expect.get(), na.get(), nm.get(), ctx_.get());
    EXPECT_EQ(Result([&](BigIntPtr r) { BigIntGcd(r, ba, bm); }).Signed(), BnText(expect.get()));

    // An inverse of the smaller of two coprime positive values modulo the larger.
    Operand small = Random(RandomBits(bits), false), large = Random(bits + 1, false);
    Bn ns = small.bn(), nl = large.bn();
    BN_gcd(expect.get(), ns.get(), nl.get(), ctx_.get());
    if (!BN_is_one(expect.get())) continue;
    BN_mod_inverse(expect.get(), ns.get(), nl.get(), ctx_.get());
    Big bs = small.big(), bl = large.big();
    EXPECT_EQ(Result([&](BigIntPtr r) { BigIntModInverse(r, bs, bl); }).Signed(), BnText(expect.get()));
    EXPECT_EQ(Result([&](BigIntPtr r) { BigIntModInverse(r, bl, bs); }).Signed(), BnText(expect.get()));
  }
}

// Odd and even moduli of every size class (odd ones take a different route), with bases above the
// modulus, negative and zero bases, and exponents of 0, 1 and 2 among the random ones.
TEST_F(BigIntDifferentialTest, PowerModuloOddAndEvenModuli) {
  const int kSizes[] = {1,   2,   3,   15,  16,   17,   63,   64,   65,   127,  128,  129, 255,
                        256, 257, 511, 512, 1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096};
  for (int bits : kSizes) {
    for (int parity : {1, 0}) {
      if (bits == 1 && parity == 0) continue;  // the only 1-bit modulus is 1
      int cases = bits <= 512 ? 6 : 2;
      for (int i = 0; i < cases; ++i) {
        Operand m = Random(bits, false);
        int low = std::stoi(m.hex.substr(m.hex.size() - 1), nullptr, 16);
        m.hex.back() = "0123456789abcdef"[(low & ~1) | parity];
        Operand base = i == 0 ? Operand{"0", rng_() % 2 == 1} : Random(RandomBits(bits + 64), true);
        // Full-size exponents for the odd moduli; the even ones take the long route, so shorter.
        int exponent_bits = RandomBits(parity ? bits : std::min(bits, 384));
        Operand e = i == 1 ? Operand{std::to_string(rng_() % 3), false} : Random(exponent_bits, false);
        Big bm = m.big(), bb = base.big(), be = e.big();
        Bn nm = m.bn(), nb = base.bn(), ne = e.bn();
        BN_set_negative(nb.get(), 0);
        Bn expect = NewBn();
        ASSERT_EQ(BN_mod_exp(expect.get(), nb.get(), ne.get(), nm.get(), ctx_.get()), 1);
        if (BN_is_zero(ne.get())) BN_one(expect.get());  // x^0 is 1 even modulo 1
        // The remainder takes the sign of the power: negative for a negative base and an odd exponent.
        bool negative = base.negative && BN_is_odd(ne.get());
        BN_set_negative(expect.get(), negative);
        Big got = Result([&](BigIntPtr r) { BigIntPowMod(r, bb, be, bm); });
        SCOPED_TRACE(testing::Message() << (base.negative ? "-" : "") << base.hex << " ^ " << e.hex << " mod "
                                        << m.hex);
        EXPECT_EQ(got.Signed(), BnText(expect.get()));
        EXPECT_EQ(got->negative, negative ? 1 : 0);
        EXPECT_EQ(BigIntDigitCount(got), (BN_num_bits(expect.get()) + 15) / 16);  // trimmed
      }
    }
  }
}

TEST_F(BigIntDifferentialTest, PrimalityOfKnownPrimesAndCarmichaelNumbers) {
  // Carmichael numbers fool a Fermat test but not the strong test.
  for (uint64_t n : {561ull, 1105ull, 1729ull, 2465ull, 2821ull, 6601ull, 8911ull, 41041ull, 62745ull, 825265ull,
                     321197185ull, 5394826801ull, 232250619601ull, 9746347772161ull}) {
    EXPECT_EQ(BigIntIsProbablePrime(Big::Int(static_cast<int64_t>(n))), 0) << n;
  }
  // A Carmichael number with large factors: (6k+1)(12k+1)(18k+1) with all three prime.
  for (uint64_t k = 1000000;; ++k) {
    uint64_t f[3] = {6 * k + 1, 12 * k + 1, 18 * k + 1};
    bool all_prime = true;
    Bn prod(BN_new());
    BN_one(prod.get());
    for (uint64_t v : f) {
      Bn p(BN_new());
      BN_set_word(p.get(), v);
      all_prime = all_prime && BN_check_prime(p.get(), ctx_.get(), nullptr) == 1;
      BN_mul(prod.get(), prod.get(), p.get(), ctx_.get());
    }
    if (!all_prime) continue;
    char* hex = BN_bn2hex(prod.get());
    EXPECT_EQ(BigIntIsProbablePrime(Big::Hex(hex)), 0) << hex;
    OPENSSL_free(hex);
    break;
  }
  for (int bits : {9, 16, 17, 32, 61, 64, 100, 128, 256, 512, 1024}) {
    for (int i = 0; i < 3; ++i) {
      Bn p(BN_new()), q(BN_new());
      BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr);
      char* hex = BN_bn2hex(p.get());
      EXPECT_EQ(BigIntIsProbablePrime(Big::Hex(hex)), 1) << hex;
      OPENSSL_free(hex);
      // A product of two primes is composite.
      BN_generate_prime_ex(q.get(), bits, 0, nullptr, nullptr, nullptr);
      BN_mul(q.get(), q.get(), p.get(), ctx_.get());
      hex = BN_bn2hex(q.get());
      EXPECT_EQ(BigIntIsProbablePrime(Big::Hex(hex)), 0) << hex;
      OPENSSL_free(hex);
    }
  }
  // Agreement on consecutive odd values past the table.
  for (int64_t n = 253; n < 5000; n += 2) {
    Bn b(BN_new());
    BN_set_word(b.get(), static_cast<BN_ULONG>(n));
    EXPECT_EQ(BigIntIsProbablePrime(Big::Int(n)), BN_check_prime(b.get(), ctx_.get(), nullptr)) << n;
  }
}

}  // namespace
}  // namespace title::framework::test
