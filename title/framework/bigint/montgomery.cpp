// Modular power for odd moduli: Montgomery multiplication over 64-bit limbs with a fixed 5-bit
// window. The values come in and go out as 16-bit digit magnitudes; only the arithmetic is wider.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/bigint/host_arithmetic.h"

namespace title::framework::detail {

namespace {

using Limbs = std::vector<uint64_t>;
__extension__ typedef unsigned __int128 u128;  // g++'s 128-bit integer

constexpr int kWindowBits = 5;

// a * b + c + d as a low limb (returned) and a high limb; the sum never exceeds 128 bits. Written
// with 64-bit carries, which the compiler keeps in registers.
inline uint64_t MulAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t& high) {
  u128 p = static_cast<u128>(a) * b;
  uint64_t low = static_cast<uint64_t>(p);
  uint64_t h = static_cast<uint64_t>(p >> 64);
  low += c;
  h += low < c;
  low += d;
  h += low < d;
  high = h;
  return low;
}

// t[0..n) += a[0..n) * b; returns the carry out of limb n - 1. The rows are kept out of line: inlined
// into the larger loops, the compiler spills their carries to memory.
[[gnu::noinline]] uint64_t AddMulRow(uint64_t* __restrict t, const uint64_t* __restrict a, size_t n, uint64_t b) {
  uint64_t carry = 0;
  for (size_t j = 0; j < n; ++j) t[j] = MulAdd(a[j], b, t[j], carry, carry);
  return carry;
}

// One row of the interleaved Montgomery product: t[0..n] = (t + a * b + u * m) / 2^64, with u chosen
// to clear the low limb; the product and the reduction run on two independent carry chains.
[[gnu::noinline]] void MultiplyReduceRow(uint64_t* __restrict t, const uint64_t* __restrict a,
                                         const uint64_t* __restrict m, size_t n, uint64_t b, uint64_t m_inverse) {
  uint64_t product_carry, reduce_carry;
  const uint64_t low = MulAdd(a[0], b, t[0], 0, product_carry);
  const uint64_t u = low * m_inverse;
  MulAdd(u, m[0], low, 0, reduce_carry);  // low limb 0
  for (size_t j = 1; j < n; ++j) {
    const uint64_t p = MulAdd(a[j], b, t[j], product_carry, product_carry);
    t[j - 1] = MulAdd(u, m[j], p, reduce_carry, reduce_carry);
  }
  // The row's value is below 2m, so it fits n + 1 limbs.
  u128 top = static_cast<u128>(t[n]) + product_carry + reduce_carry;
  t[n - 1] = static_cast<uint64_t>(top);
  t[n] = static_cast<uint64_t>(top >> 64);
}
constexpr size_t kTableSize = size_t{1} << kWindowBits;

// 64-bit limbs of a magnitude, padded with zeros to `count` limbs.
Limbs ToLimbs(const Magnitude& m, size_t count) {
  Limbs r(count, 0);
  for (size_t i = 0; i < m.size() && i / 4 < count; ++i) r[i / 4] |= uint64_t{m[i]} << (16 * (i % 4));
  return r;
}

Magnitude ToMagnitude(const Limbs& l) {
  Magnitude m(4 * l.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint16_t>(l[i / 4] >> (16 * (i % 4)));
  Trim(m);
  return m;
}

// The modulus and what Montgomery multiplication needs of it.
class MontgomeryModulus {
 public:
  explicit MontgomeryModulus(const Magnitude& modulus)
      : n_((SignificantDigits(modulus) + 3) / 4), m_(ToLimbs(modulus, n_)), scratch_(2 * n_ + 2) {
    // The inverse of m mod 2^64 by Newton's iteration (m * m = 1 mod 8 for odd m; each step doubles
    // the correct bits), negated.
    uint64_t inv = m_[0];
    for (int i = 0; i < 5; ++i) inv *= 2 - m_[0] * inv;
    m_inverse_ = 0 - inv;
  }

  size_t limbs() const { return n_; }

  // x * 2^(64n) mod m, for any magnitude x.
  Limbs ToMontgomery(const Magnitude& x) const {
    Magnitude shifted(4 * n_, 0);
    shifted.insert(shifted.end(), x.begin(), x.end());
    Magnitude q, r;
    DivModMagnitudes(shifted, ToMagnitude(m_), q, r);
    return ToLimbs(r, n_);
  }

  // r = a * b / 2^(64n) mod m for a, b below m (r may be a or b). Each row adds a * b[i] and the
  // multiple of m that clears the low limb in one pass, on two independent carry chains.
  void Multiply(uint64_t* r, const uint64_t* a, const uint64_t* b) {
    const size_t n = n_;
    const uint64_t* m = m_.data();
    uint64_t* t = scratch_.data();
    std::fill(t, t + n + 1, 0);
    for (size_t i = 0; i < n; ++i) MultiplyReduceRow(t, a, m, n, b[i], m_inverse_);
    Finish(r, t);
  }

  // r = a * a / 2^(64n) mod m for a below m (r may be a): the square's cross products once, doubled.
  void Square(uint64_t* r, const uint64_t* a) {
    const size_t n = n_;
    uint64_t* t = scratch_.data();
    std::fill(t, t + 2 * n + 1, 0);
    for (size_t i = 0; i + 1 < n; ++i) t[i + n] = AddMulRow(t + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    // Double the cross products and add the squares of the limbs.
    uint64_t shifted_out = 0, carry = 0;
    for (size_t i = 0; i < n; ++i) {
      u128 sq = static_cast<u128>(a[i]) * a[i];
      uint64_t lo = t[2 * i], hi = t[2 * i + 1];
      uint64_t lo2 = (lo << 1) | shifted_out;
      uint64_t hi2 = (hi << 1) | (lo >> 63);
      shifted_out = hi >> 63;
      u128 s = static_cast<u128>(lo2) + static_cast<uint64_t>(sq) + carry;
      t[2 * i] = static_cast<uint64_t>(s);
      s = static_cast<u128>(hi2) + static_cast<uint64_t>(sq >> 64) + static_cast<uint64_t>(s >> 64);
      t[2 * i + 1] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    Reduce(r, t);
  }

 private:
  // r = t / 2^(64n) mod m for a double-length t below m * 2^(64n); t is used up.
  void Reduce(uint64_t* r, uint64_t* t) {
    const size_t n = n_;
    const uint64_t* m = m_.data();
    uint64_t top = 0;  // the carry out of limb i + n, owed to limb i + n + 1
    for (size_t i = 0; i < n; ++i) {
      const uint64_t u = t[i] * m_inverse_;
      const uint64_t carry = AddMulRow(t + i, m, n, u);
      u128 s = static_cast<u128>(t[i + n]) + carry + top;
      t[i + n] = static_cast<uint64_t>(s);
      top = static_cast<uint64_t>(s >> 64);
    }
    t[2 * n] = top;
    Finish(r, t + n);
  }

  // r = t mod m for t (n + 1 limbs) below 2m: one subtraction at most.
  void Finish(uint64_t* r, const uint64_t* t) const {
    const size_t n = n_;
    const uint64_t* m = m_.data();
    bool subtract = t[n] != 0;
    if (!subtract) {
      subtract = true;  // t == m also subtracts
      for (size_t j = n; j-- > 0;) {
        if (t[j] != m[j]) {
          subtract = t[j] > m[j];
          break;
        }
      }
    }
    if (subtract) {
      uint64_t borrow = 0;
      for (size_t j = 0; j < n; ++j) {
        u128 d = static_cast<u128>(t[j]) - m[j] - borrow;
        r[j] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
      }
    } else {
      std::copy(t, t + n, r);
    }
  }

  size_t n_;
  Limbs m_;
  uint64_t m_inverse_ = 0;  // -m^-1 mod 2^64
  Limbs scratch_;
};

int ExponentBit(const Magnitude& e, size_t bit) { return (e[bit / 16] >> (bit % 16)) & 1; }

}  // namespace

Magnitude MontgomeryPowMod(const Magnitude& base, const Magnitude& exponent, const Magnitude& modulus) {
  Magnitude e = exponent;
  Trim(e);
  MontgomeryModulus mod(modulus);
  const size_t n = mod.limbs();
  // table[i] = base^i in Montgomery form.
  std::array<Limbs, kTableSize> table;
  table[0] = mod.ToMontgomery(Magnitude{1});
  table[1] = mod.ToMontgomery(base);
  for (size_t i = 2; i < kTableSize; ++i) {
    table[i].resize(n);
    mod.Multiply(table[i].data(), table[i - 1].data(), table[1].data());
  }
  const size_t bits = 16 * (e.size() - 1) + (32 - static_cast<size_t>(__builtin_clz(uint32_t{e.back()})));
  // Windows of 5 bits aligned on bit 0; the top one may be shorter.
  size_t windows = (bits + kWindowBits - 1) / kWindowBits;
  auto window_value = [&](size_t w) {
    size_t v = 0;
    for (int k = kWindowBits; k-- > 0;) {
      size_t bit = w * kWindowBits + static_cast<size_t>(k);
      v = (v << 1) | (bit < bits ? static_cast<size_t>(ExponentBit(e, bit)) : 0);
    }
    return v;
  };
  Limbs x = table[window_value(windows - 1)];
  for (size_t w = windows - 1; w-- > 0;) {
    for (int k = 0; k < kWindowBits; ++k) mod.Square(x.data(), x.data());
    size_t v = window_value(w);
    if (v != 0) mod.Multiply(x.data(), x.data(), table[v].data());
  }
  // Out of Montgomery form: multiply by 1.
  Limbs one(n, 0);
  one[0] = 1;
  mod.Multiply(x.data(), x.data(), one.data());
  return ToMagnitude(x);
}

}  // namespace title::framework::detail
