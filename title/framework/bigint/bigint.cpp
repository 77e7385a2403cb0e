#include "framework/bigint/bigint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/bigint/host_arithmetic.h"
#include "framework/digest/md5.h"
#include "framework/framework_data.h"
#include "rex/crt.h"
#include "rex/crt/random.h"
#include "rex/image.h"
#include "rex/log.h"
#include "rex/startup/startup.h"

namespace title::framework {

using detail::HostBigInt;
using detail::Magnitude;

const rex::image::SyntheticVtable kBigIntVtable("BigInt", BigIntVt::Image());

namespace {

// The values of the small-prime table: the odd primes below 256, ascending (2 is not among them).
constexpr std::array<int32_t, 53> kSmallPrimes = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,
    71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157,
    163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};
constexpr int kMillerRabinRounds = 5;

constexpr uint32_t kSmallPrimeCount = static_cast<uint32_t>(kSmallPrimes.size());

// Storage of the small-prime table; zero until the start-up list builds it.
const rex::image::SyntheticData kSmallPrimeTable(std::vector<uint8_t>(kSmallPrimeCount * sizeof(BigInt)),
                                                 "BigIntSmallPrimeTable");

// Adds the table's initialiser to the start-up list when the program starts; the list builds it.
struct InitialiserRegistrar {
  InitialiserRegistrar() {
    rex::startup::AddInitialiser(rex::startup::InitGroup::kBigIntPrimes, BigIntBuildSmallPrimeTable);
  }
};
const InitialiserRegistrar g_initialiser_registrar;

BigIntPtr SmallPrime(uint32_t index) { return SmallPrimeTable() + static_cast<int32_t>(index); }

using DigitArray = rex::GuestPtr<rex::be<uint16_t>>;

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("bigint");
  return logger;
}

uint16_t Digit(const BigInt& b, int32_t i) { return b.digits[static_cast<size_t>(i)]; }
void PutDigit(BigInt& b, int32_t i, uint16_t v) { b.digits[static_cast<size_t>(i)] = v; }

// Capacity that appending n digits one at a time reaches from an empty array.
int32_t CapacityForDigits(size_t n) {
  if (n == 0) return 0;
  int32_t cap = kBigIntFirstCapacity;
  while (static_cast<size_t>(cap) < n) cap *= 2;
  return cap;
}

void FreeDigits(BigInt& b) {
  if (b.digits) rex::crt::OperatorDeleteArray(b.digits.address());
  b.digits = nullptr;
}

// Replaces the object's array with a new one holding the digits; capacity as if appended one by one.
void StoreValue(BigInt& b, const Magnitude& m, bool negative, int32_t capacity = -1) {
  int32_t cap = capacity >= 0 ? capacity : CapacityForDigits(m.size());
  DigitArray array(cap ? rex::crt::OperatorNewArray(2u * static_cast<uint32_t>(cap)) : 0u);
  FreeDigits(b);
  b.digits = array;
  for (size_t i = 0; i < m.size(); ++i) b.digits[i] = m[i];
  b.used = static_cast<int32_t>(m.size());
  b.capacity = cap;
  b.negative = negative ? 1 : 0;
}

void InitEmpty(BigInt& b) {
  b.vtable = kBigIntVtable.address();
  b.negative = 0;
  b.digits = nullptr;
  b.used = 0;
  b.capacity = 0;
}

BigIntPtr ConstructValue(BigIntPtr result, const HostBigInt& v) {
  InitEmpty(*result);
  StoreValue(*result, v.magnitude, v.negative);
  return result;
}

void AssignValue(BigIntPtr self, const HostBigInt& v) { StoreValue(*self, v.magnitude, v.negative); }

}  // namespace

namespace detail {

Magnitude ReadMagnitude(BigIntPtr p) {
  const BigInt& b = *p;
  int32_t n = b.used;
  Magnitude m(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) m[static_cast<size_t>(i)] = Digit(b, i);
  return m;
}

HostBigInt ReadValue(BigIntPtr p) { return HostBigInt{ReadMagnitude(p), p->negative != 0}; }

void Trim(Magnitude& m) {
  while (!m.empty() && m.back() == 0) m.pop_back();
}

size_t SignificantDigits(const Magnitude& m) {
  size_t n = m.size();
  while (n > 0 && m[n - 1] == 0) --n;
  return n;
}

int CompareMagnitudes(const Magnitude& a, const Magnitude& b) {
  size_t na = SignificantDigits(a), nb = SignificantDigits(b);
  if (na != nb) return na < nb ? -1 : 1;
  for (size_t i = na; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

bool IsZero(const Magnitude& m) { return SignificantDigits(m) == 0; }

bool LessThan(const HostBigInt& a, const HostBigInt& b) {
  bool an = a.negative && !IsZero(a.magnitude);
  bool bn = b.negative && !IsZero(b.magnitude);
  if (an != bn) return an;
  int c = CompareMagnitudes(a.magnitude, b.magnitude);
  return an ? c > 0 : c < 0;
}

bool Equals(const HostBigInt& a, const HostBigInt& b) {
  if (CompareMagnitudes(a.magnitude, b.magnitude) != 0) return false;
  if (IsZero(a.magnitude)) return true;
  return a.negative == b.negative;
}

Magnitude AddMagnitudes(const Magnitude& a, const Magnitude& b) {
  const Magnitude& x = a.size() >= b.size() ? a : b;
  const Magnitude& y = a.size() >= b.size() ? b : a;
  Magnitude r(x.size() + 1);
  uint32_t carry = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    uint32_t t = carry + x[i] + (i < y.size() ? y[i] : 0u);
    r[i] = static_cast<uint16_t>(t);
    carry = t >> 16;
  }
  r[x.size()] = static_cast<uint16_t>(carry);
  Trim(r);
  return r;
}

// a - b for |a| >= |b|.
Magnitude SubtractMagnitudes(const Magnitude& a, const Magnitude& b) {
  Magnitude r(a.size());
  int32_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int32_t t = int32_t{a[i]} - borrow - int32_t{i < b.size() ? b[i] : uint16_t{0}};
    borrow = t < 0 ? 1 : 0;
    r[i] = static_cast<uint16_t>(t + (borrow << 16));
  }
  Trim(r);
  return r;
}

HostBigInt Negated(const HostBigInt& a) { return HostBigInt{a.magnitude, !a.negative}; }

HostBigInt Sum(const HostBigInt& a, const HostBigInt& b) {
  if (b.negative) return Difference(a, Negated(b));
  if (a.negative) return Difference(b, Negated(a));
  return HostBigInt{AddMagnitudes(a.magnitude, b.magnitude), false};
}

HostBigInt Difference(const HostBigInt& a, const HostBigInt& b) {
  if (b.negative) return Sum(a, Negated(b));
  if (a.negative) return Negated(Sum(Negated(a), b));
  if (CompareMagnitudes(b.magnitude, a.magnitude) > 0) return Negated(Difference(b, a));
  return HostBigInt{SubtractMagnitudes(a.magnitude, b.magnitude), false};
}

Magnitude MultiplyMagnitudes(const Magnitude& a, const Magnitude& b) {
  size_t na = SignificantDigits(a), nb = SignificantDigits(b);
  if (na == 0 || nb == 0) return {};
  Magnitude r(na + nb, 0);
  for (size_t i = 0; i < nb; ++i) {
    uint32_t bi = b[i];
    if (bi == 0) continue;
    uint32_t carry = 0;
    for (size_t j = 0; j < na; ++j) {
      uint32_t t = uint32_t{a[j]} * bi + r[i + j] + carry;  // below 2^32
      r[i + j] = static_cast<uint16_t>(t);
      carry = t >> 16;
    }
    r[i + na] = static_cast<uint16_t>(carry);
  }
  Trim(r);
  return r;
}

HostBigInt Product(const HostBigInt& a, const HostBigInt& b) {
  return HostBigInt{MultiplyMagnitudes(a.magnitude, b.magnitude), a.negative != b.negative};
}

// Magnitude division (divisor non-zero): long division in base 65536 with normalised divisor.
void DivModMagnitudes(const Magnitude& u_in, const Magnitude& v_in, Magnitude& q, Magnitude& r) {
  Magnitude u(u_in.begin(), u_in.begin() + static_cast<std::ptrdiff_t>(SignificantDigits(u_in)));
  Magnitude v(v_in.begin(), v_in.begin() + static_cast<std::ptrdiff_t>(SignificantDigits(v_in)));
  q.clear();
  r.clear();
  if (CompareMagnitudes(u, v) < 0) {
    r = u;
    return;
  }
  size_t n = v.size(), m = u.size() - n;
  if (n == 1) {
    q.assign(u.size(), 0);
    uint32_t rem = 0, d = v[0];
    for (size_t i = u.size(); i-- > 0;) {
      uint32_t cur = (rem << 16) | u[i];
      q[i] = static_cast<uint16_t>(cur / d);
      rem = cur % d;
    }
    Trim(q);
    if (rem) r.push_back(static_cast<uint16_t>(rem));
    return;
  }
  int s = __builtin_clz(uint32_t{v[n - 1]}) - 16;
  Magnitude vn(n), un(u.size() + 1);
  for (size_t i = n; i-- > 0;) {
    uint32_t lo = i > 0 ? (uint32_t{v[i - 1]} >> (16 - s)) : 0;
    vn[i] = static_cast<uint16_t>((uint32_t{v[i]} << s) | (s ? lo : 0));
  }
  un[u.size()] = static_cast<uint16_t>(s ? (uint32_t{u[u.size() - 1]} >> (16 - s)) : 0);
  for (size_t i = u.size(); i-- > 0;) {
    uint32_t lo = i > 0 ? (uint32_t{u[i - 1]} >> (16 - s)) : 0;
    un[i] = static_cast<uint16_t>((uint32_t{u[i]} << s) | (s ? lo : 0));
  }
  q.assign(m + 1, 0);
  const uint64_t top = vn[n - 1], next = vn[n - 2];
  for (size_t j = m + 1; j-- > 0;) {
    uint64_t num = (uint64_t{un[j + n]} << 16) | un[j + n - 1];
    uint64_t qhat = num / top, rhat = num % top;
    while (qhat >= 65536 || qhat * next > ((rhat << 16) | un[j + n - 2])) {
      --qhat;
      rhat += top;
      if (rhat >= 65536) break;
    }
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = qhat * vn[i] + carry;
      carry = p >> 16;
      int64_t t = int64_t{un[i + j]} - borrow - static_cast<int64_t>(p & 0xFFFF);
      borrow = t < 0 ? 1 : 0;
      un[i + j] = static_cast<uint16_t>(t + (borrow << 16));
    }
    int64_t t = int64_t{un[j + n]} - borrow - static_cast<int64_t>(carry);
    un[j + n] = static_cast<uint16_t>(t);
    if (t < 0) {
      --qhat;
      uint32_t c = 0;
      for (size_t i = 0; i < n; ++i) {
        uint32_t sum = uint32_t{un[i + j]} + vn[i] + c;
        un[i + j] = static_cast<uint16_t>(sum);
        c = sum >> 16;
      }
      un[j + n] = static_cast<uint16_t>(un[j + n] + c);
    }
    q[j] = static_cast<uint16_t>(qhat);
  }
  Trim(q);
  r.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    uint32_t hi = i + 1 < un.size() ? uint32_t{un[i + 1]} << (16 - s) : 0;
    r[i] = static_cast<uint16_t>((uint32_t{un[i]} >> s) | (s ? hi : 0));
  }
  Trim(r);
}

bool DivMod(const HostBigInt& x, const HostBigInt& y, HostBigInt& q, HostBigInt& r) {
  if (IsZero(y.magnitude)) return false;
  DivModMagnitudes(x.magnitude, y.magnitude, q.magnitude, r.magnitude);
  bool smaller = CompareMagnitudes(y.magnitude, x.magnitude) > 0;
  q.negative = smaller ? false : (x.negative != y.negative);
  r.negative = x.negative;
  return true;
}

HostBigInt Remainder(const HostBigInt& x, const HostBigInt& y) {
  HostBigInt q, r;
  if (!DivMod(x, y, q, r)) {
    Log().error("big integer division by zero");
    return x;
  }
  return r;
}

HostBigInt ShiftedRight(const HostBigInt& a, int32_t count) {
  HostBigInt r = a;
  if (count <= 0) return r;
  size_t w = static_cast<size_t>(count) / 16;
  int b = count % 16;
  if (w > 0) {
    if (w >= r.magnitude.size()) return HostBigInt{{}, false};
    r.magnitude.erase(r.magnitude.begin(), r.magnitude.begin() + static_cast<std::ptrdiff_t>(w));
  }
  if (b) {
    for (size_t j = 0; j < r.magnitude.size(); ++j) {
      uint32_t hi = j + 1 < r.magnitude.size() ? uint32_t{r.magnitude[j + 1]} << (16 - b) : 0;
      r.magnitude[j] = static_cast<uint16_t>((uint32_t{r.magnitude[j]} >> b) | hi);
    }
  }
  Trim(r.magnitude);
  return r;
}

HostBigInt PowMod(const HostBigInt& base, const HostBigInt& exponent, const HostBigInt& modulus) {
  HostBigInt result{{1}, false};
  if (IsZero(modulus.magnitude)) {
    if (LessThan(HostBigInt{}, exponent)) Log().error("big integer division by zero");
    return result;
  }
  HostBigInt b = base;
  Magnitude e = exponent.magnitude;
  Trim(e);
  if (exponent.negative || e.empty()) return result;
  if ((modulus.magnitude[0] & 1) != 0) {
    // An odd modulus. The sign is what the loop below gives: only the first factor (the base
    // itself) can be negative, and it enters the result when the exponent is odd.
    return HostBigInt{MontgomeryPowMod(base.magnitude, e, modulus.magnitude), base.negative && (e[0] & 1) != 0};
  }
  size_t bits = e.empty() ? 0 : 16 * (e.size() - 1) + (32 - static_cast<size_t>(__builtin_clz(uint32_t{e.back()})));
  for (size_t i = 0; i < bits; ++i) {
    if ((e[i / 16] >> (i % 16)) & 1) result = Remainder(Product(result, b), modulus);
    // The square after the top bit is never read again.
    if (i + 1 < bits) b = Remainder(Product(b, b), modulus);
  }
  return result;
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Construction and lifetime

BigIntPtr BigIntConstructBody(BigIntPtr self) {
  InitEmpty(*self);
  return self;
}
TITLE_ENTRY(BigIntConstruct);

BigIntPtr BigIntFromIntBody(BigIntPtr self, int32_t value) {
  return BigIntFromInt64Body(self, value);
}
TITLE_ENTRY(BigIntFromInt);

BigIntPtr BigIntFromInt64Body(BigIntPtr self, int64_t value) {
  InitEmpty(*self);
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  Magnitude m;
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint16_t>(magnitude >> (16 * i)));
  Trim(m);
  StoreValue(*self, m, value < 0, kBigIntFirstCapacity);
  return self;
}
TITLE_ENTRY(BigIntFromInt64);

BigIntPtr BigIntCopyConstructBody(BigIntPtr self, BigIntPtr other) {
  InitEmpty(*self);
  return BigIntAssignBody(self, other);
}
TITLE_ENTRY(BigIntCopyConstruct);

BigIntPtr BigIntAssignBody(BigIntPtr self, BigIntPtr other) {
  if (self == other) return self;
  StoreValue(*self, ReadMagnitude(other), other->negative != 0, other->capacity);
  return self;
}
TITLE_ENTRY(BigIntAssign);

void BigIntDestructBody(BigIntPtr self) {
  self->vtable = kBigIntVtable.address();
  FreeDigits(*self);
}
TITLE_ENTRY(BigIntDestruct);

void BigIntDeletingDestructorBody(BigIntPtr self) {
  BigIntDestructBody(self);
  rex::crt::OperatorDelete(self.address());
}
TITLE_ENTRY(BigIntDeletingDestructor);

void BigIntReserveBody(BigIntPtr self, int32_t count) {
  BigInt& b = *self;
  if (count <= b.capacity) return;  // only ever asked to grow
  DigitArray array(rex::crt::OperatorNewArray(2u * static_cast<uint32_t>(count)));
  int32_t n = b.used;
  if (n > 0) std::memmove(array.get(), b.digits.get(), 2u * static_cast<uint32_t>(n));
  FreeDigits(b);
  b.digits = array;
  b.capacity = count;
}
TITLE_ENTRY(BigIntReserve);

void BigIntGrowBody(BigIntPtr self) {
  int32_t cap = self->capacity;
  BigIntReserveBody(self, cap == 0 ? kBigIntFirstCapacity : 2 * cap);
}
TITLE_ENTRY(BigIntGrow);

namespace {
void Append(BigIntPtr self, uint16_t v) {
  if (self->used == self->capacity) BigIntGrowBody(self);
  int32_t n = self->used;
  PutDigit(*self, n, v);
  self->used = n + 1;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Digits and bits

int32_t BigIntDigitCountBody(BigIntPtr self) { return self->used; }
TITLE_ENTRY(BigIntDigitCount);
bool BigIntIsNegativeBody(BigIntPtr self) { return self->negative != 0; }
TITLE_ENTRY(BigIntIsNegative);

uint16_t BigIntTopDigitBody(BigIntPtr self) {
  int32_t n = self->used;
  return n > 0 ? Digit(*self, n - 1) : uint16_t{0};
}
TITLE_ENTRY(BigIntTopDigit);

uint16_t BigIntDigitAtBody(BigIntPtr self, int32_t index) {
  return index >= 0 && index < self->used ? Digit(*self, index) : uint16_t{0};
}
TITLE_ENTRY(BigIntDigitAt);

void BigIntSetDigitBody(BigIntPtr self, int32_t index, uint16_t value) {
  if (index < 0) return;
  while (self->used < index) Append(self, 0);
  if (index < self->used) {
    PutDigit(*self, index, value);
  } else {
    Append(self, value);
  }
}
TITLE_ENTRY(BigIntSetDigit);

bool BigIntIsEvenBody(BigIntPtr self) { return self->used == 0 || (Digit(*self, 0) & 1) == 0; }
TITLE_ENTRY(BigIntIsEven);
bool BigIntIsOddBody(BigIntPtr self) { return !BigIntIsEvenBody(self); }
TITLE_ENTRY(BigIntIsOdd);

bool BigIntTestBitBody(BigIntPtr self, int32_t bit) {
  if (bit < 0) return false;
  int32_t k = bit / 16;
  return k < self->used && ((Digit(*self, k) >> (bit % 16)) & 1) != 0;
}
TITLE_ENTRY(BigIntTestBit);

void BigIntSetBitBody(BigIntPtr self, int32_t bit) {
  if (bit < 0) return;
  int32_t k = bit / 16;
  uint16_t mask = static_cast<uint16_t>(1u << (bit % 16));
  if (k >= self->used) BigIntSetDigitBody(self, k, mask);
  PutDigit(*self, k, static_cast<uint16_t>(Digit(*self, k) | mask));
}
TITLE_ENTRY(BigIntSetBit);

int32_t BigIntBitLengthBody(BigIntPtr self) {
  // Zero digits above the top of the value (left by shifting zero) are not counted.
  int32_t n = self->used;
  while (n > 0 && Digit(*self, n - 1) == 0) --n;
  if (n == 0) return 0;
  return 16 * (n - 1) + (32 - __builtin_clz(uint32_t{Digit(*self, n - 1)}));
}
TITLE_ENTRY(BigIntBitLength);

void BigIntSetZeroBody(BigIntPtr self) {
  self->negative = 0;
  self->used = 0;
}
TITLE_ENTRY(BigIntSetZero);

void BigIntTrimBody(BigIntPtr self) {
  int32_t n = self->used;
  while (n > 0 && Digit(*self, n - 1) == 0) --n;
  self->used = n;
}
TITLE_ENTRY(BigIntTrim);

int32_t BigIntToIntBody(BigIntPtr self) {
  int32_t n = self->used;
  uint32_t v = 0;
  if (n >= 1) v = Digit(*self, 0);
  if (n >= 2) v |= uint32_t{Digit(*self, 1)} << 16;
  if (self->negative) v = 0u - v;
  return static_cast<int32_t>(v);
}
TITLE_ENTRY(BigIntToInt);

// ---------------------------------------------------------------------------------------------
// Comparisons

bool BigIntEqualsBody(BigIntPtr a, BigIntPtr b) { return Equals(ReadValue(a), ReadValue(b)); }
TITLE_ENTRY(BigIntEquals);
bool BigIntNotEqualsBody(BigIntPtr a, BigIntPtr b) { return !BigIntEqualsBody(a, b); }
TITLE_ENTRY(BigIntNotEquals);
bool BigIntLessThanBody(BigIntPtr a, BigIntPtr b) { return LessThan(ReadValue(a), ReadValue(b)); }
TITLE_ENTRY(BigIntLessThan);
bool BigIntGreaterThanBody(BigIntPtr a, BigIntPtr b) {
  HostBigInt x = ReadValue(a), y = ReadValue(b);
  return !Equals(x, y) && !LessThan(x, y);
}
TITLE_ENTRY(BigIntGreaterThan);
bool BigIntGreaterOrEqualBody(BigIntPtr a, BigIntPtr b) { return !BigIntLessThanBody(a, b); }
TITLE_ENTRY(BigIntGreaterOrEqual);
bool BigIntLessOrEqualBody(BigIntPtr a, BigIntPtr b) { return !BigIntGreaterThanBody(a, b); }
TITLE_ENTRY(BigIntLessOrEqual);

// ---------------------------------------------------------------------------------------------
// Shifts

void BigIntShiftLeftBitsBody(BigIntPtr self, int32_t count) {
  if (count <= 0) return;
  int32_t w = count / 16, b = count % 16;
  int32_t u = self->used;
  if (w > 0) {
    while (self->capacity < u + w) BigIntGrowBody(self);
    std::memmove(self->digits.get() + w, self->digits.get(), 2u * static_cast<uint32_t>(u));
    std::memset(self->digits.get(), 0, 2u * static_cast<uint32_t>(w));
    self->used = u + w;
  }
  if (b == 0) return;
  uint32_t carry = 0;
  for (int32_t i = w; i < w + u; ++i) {
    uint32_t t = carry + (uint32_t{Digit(*self, i)} << b);
    PutDigit(*self, i, static_cast<uint16_t>(t));
    carry = t >> 16;
  }
  if (carry != 0) BigIntSetDigitBody(self, u + w, static_cast<uint16_t>(carry));
}
TITLE_ENTRY(BigIntShiftLeftBits);

void BigIntShiftRightBitsBody(BigIntPtr self, int32_t count) {
  if (count <= 0) return;
  int32_t w = count / 16, b = count % 16;
  if (w > 0) {
    int32_t n = self->used;
    if (w >= n) {
      self->used = 0;
      self->negative = 0;
      return;
    }
    std::memmove(self->digits.get(), self->digits.get() + w, 2u * static_cast<uint32_t>(n - w));
    self->used = n - w;
  }
  if (b) {
    uint32_t carry = 0;
    for (int32_t j = self->used - 1; j >= 0; --j) {
      uint32_t v = Digit(*self, j);
      PutDigit(*self, j, static_cast<uint16_t>(carry + (v >> b)));
      carry = (v << (16 - b)) & 0xFFFF;
    }
  }
  BigIntTrimBody(self);
}
TITLE_ENTRY(BigIntShiftRightBits);

BigIntPtr BigIntShiftedLeftBody(BigIntPtr result, BigIntPtr self, int32_t count) {
  BigIntCopyConstructBody(result, self);
  BigIntShiftLeftBitsBody(result, count);
  return result;
}
TITLE_ENTRY(BigIntShiftedLeft);

BigIntPtr BigIntShiftedRightBody(BigIntPtr result, BigIntPtr self, int32_t count) {
  BigIntCopyConstructBody(result, self);
  BigIntShiftRightBitsBody(result, count);
  return result;
}
TITLE_ENTRY(BigIntShiftedRight);

BigIntPtr BigIntShiftLeftBody(BigIntPtr self, int32_t count) {
  BigIntShiftLeftBitsBody(self, count);
  return self;
}
TITLE_ENTRY(BigIntShiftLeft);

BigIntPtr BigIntShiftRightBody(BigIntPtr self, int32_t count) {
  BigIntShiftRightBitsBody(self, count);
  return self;
}
TITLE_ENTRY(BigIntShiftRight);

// ---------------------------------------------------------------------------------------------
// Bitwise operations and sign

namespace {
Magnitude Bitwise(const Magnitude& a, const Magnitude& b, bool is_and) {
  Magnitude r(std::max(a.size(), b.size()));
  for (size_t i = 0; i < r.size(); ++i) {
    uint16_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    r[i] = is_and ? (x & y) : (x | y);
  }
  if (is_and) Trim(r);
  return r;
}
}  // namespace

BigIntPtr BigIntBitOrBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  return ConstructValue(result, HostBigInt{Bitwise(ReadMagnitude(a), ReadMagnitude(b), false), false});
}
TITLE_ENTRY(BigIntBitOr);
BigIntPtr BigIntBitAndBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  return ConstructValue(result, HostBigInt{Bitwise(ReadMagnitude(a), ReadMagnitude(b), true), false});
}
TITLE_ENTRY(BigIntBitAnd);
BigIntPtr BigIntOrBody(BigIntPtr self, BigIntPtr b) {
  AssignValue(self, HostBigInt{Bitwise(ReadMagnitude(self), ReadMagnitude(b), false), false});
  return self;
}
TITLE_ENTRY(BigIntOr);
BigIntPtr BigIntAndBody(BigIntPtr self, BigIntPtr b) {
  AssignValue(self, HostBigInt{Bitwise(ReadMagnitude(self), ReadMagnitude(b), true), false});
  return self;
}
TITLE_ENTRY(BigIntAnd);
BigIntPtr BigIntNegatedBody(BigIntPtr result, BigIntPtr self) {
  BigIntCopyConstructBody(result, self);
  result->negative = self->negative ? 0 : 1;
  return result;
}
TITLE_ENTRY(BigIntNegated);

// ---------------------------------------------------------------------------------------------
// Arithmetic

BigIntPtr BigIntSumBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  return ConstructValue(result, Sum(ReadValue(a), ReadValue(b)));
}
TITLE_ENTRY(BigIntSum);
BigIntPtr BigIntDifferenceBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  return ConstructValue(result, Difference(ReadValue(a), ReadValue(b)));
}
TITLE_ENTRY(BigIntDifference);
BigIntPtr BigIntProductBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  return ConstructValue(result, Product(ReadValue(a), ReadValue(b)));
}
TITLE_ENTRY(BigIntProduct);

namespace {
void DivModChecked(const HostBigInt& x, const HostBigInt& y, HostBigInt& q, HostBigInt& r) {
  if (!DivMod(x, y, q, r)) {
    Log().error("big integer division by zero");
    q = HostBigInt{};
    r = x;
  }
}
}  // namespace

BigIntPtr BigIntQuotientBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  HostBigInt q, r;
  DivModChecked(ReadValue(a), ReadValue(b), q, r);
  return ConstructValue(result, q);
}
TITLE_ENTRY(BigIntQuotient);
BigIntPtr BigIntRemainderBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  HostBigInt q, r;
  DivModChecked(ReadValue(a), ReadValue(b), q, r);
  return ConstructValue(result, r);
}
TITLE_ENTRY(BigIntRemainder);
BigIntPtr BigIntAddBody(BigIntPtr self, BigIntPtr b) {
  AssignValue(self, Sum(ReadValue(self), ReadValue(b)));
  return self;
}
TITLE_ENTRY(BigIntAdd);
BigIntPtr BigIntSubtractBody(BigIntPtr self, BigIntPtr b) {
  AssignValue(self, Difference(ReadValue(self), ReadValue(b)));
  return self;
}
TITLE_ENTRY(BigIntSubtract);
BigIntPtr BigIntMultiplyBody(BigIntPtr self, BigIntPtr b) {
  AssignValue(self, Product(ReadValue(self), ReadValue(b)));
  return self;
}
TITLE_ENTRY(BigIntMultiply);
BigIntPtr BigIntDivideBody(BigIntPtr self, BigIntPtr b) {
  HostBigInt q, r;
  DivModChecked(ReadValue(self), ReadValue(b), q, r);
  AssignValue(self, q);
  return self;
}
TITLE_ENTRY(BigIntDivide);
BigIntPtr BigIntModuloBody(BigIntPtr self, BigIntPtr b) {
  HostBigInt q, r;
  DivModChecked(ReadValue(self), ReadValue(b), q, r);
  AssignValue(self, r);
  return self;
}
TITLE_ENTRY(BigIntModulo);

void BigIntDivModBody(BigIntPtr dividend, BigIntPtr divisor, BigIntPtr quotient, BigIntPtr remainder) {
  HostBigInt q, r;
  DivModChecked(ReadValue(dividend), ReadValue(divisor), q, r);
  AssignValue(quotient, q);
  AssignValue(remainder, r);
}
TITLE_ENTRY(BigIntDivMod);

BigIntPtr BigIntIncrementBody(BigIntPtr self) {
  AssignValue(self, Sum(ReadValue(self), HostBigInt{{1}, false}));
  return self;
}
TITLE_ENTRY(BigIntIncrement);

BigIntPtr BigIntPostIncrementBody(BigIntPtr result, BigIntPtr self) {
  BigIntCopyConstructBody(result, self);
  BigIntIncrementBody(self);
  return result;
}
TITLE_ENTRY(BigIntPostIncrement);

BigIntPtr BigIntPowerBody(BigIntPtr result, BigIntPtr base, int32_t count) {
  HostBigInt b = ReadValue(base), v{{1}, false};
  for (int32_t i = 0; i < count; ++i) v = Product(v, b);
  return ConstructValue(result, v);
}
TITLE_ENTRY(BigIntPower);

BigIntPtr BigIntPowModBody(BigIntPtr result, BigIntPtr base, BigIntPtr exponent, BigIntPtr modulus) {
  return ConstructValue(result, PowMod(ReadValue(base), ReadValue(exponent), ReadValue(modulus)));
}
TITLE_ENTRY(BigIntPowMod);

BigIntPtr BigIntGcdBody(BigIntPtr result, BigIntPtr a, BigIntPtr b) {
  HostBigInt u{ReadMagnitude(a), false}, v{ReadMagnitude(b), false};
  Trim(u.magnitude);
  Trim(v.magnitude);
  HostBigInt w = v;
  while (!IsZero(u.magnitude)) {
    w = u;
    u = Remainder(v, u);
    v = w;
  }
  return ConstructValue(result, w);
}
TITLE_ENTRY(BigIntGcd);

BigIntPtr BigIntModInverseBody(BigIntPtr result, BigIntPtr x_in, BigIntPtr y_in) {
  HostBigInt x = ReadValue(x_in), y = ReadValue(y_in);
  Trim(x.magnitude);
  Trim(y.magnitude);
  if (IsZero(x.magnitude) || IsZero(y.magnitude)) {
    Log().error("big integer inverse of zero");
    return ConstructValue(result, HostBigInt{});
  }
  if (LessThan(y, x)) std::swap(x, y);
  auto even = [](const HostBigInt& v) { return v.magnitude.empty() || (v.magnitude[0] & 1) == 0; };
  auto odd = [&](const HostBigInt& v) { return !even(v); };
  int32_t g = 0;
  while (even(x) && even(y)) {
    x = ShiftedRight(x, 1);
    y = ShiftedRight(y, 1);
    ++g;
  }
  HostBigInt one{{1}, false};
  HostBigInt a = one, b{}, c = y;
  HostBigInt f = x, e = Difference(y, one), d = x;
  do {
    do {
      if (even(c)) {
        if (odd(a) || odd(b)) {
          a = Sum(a, x);
          b = Sum(b, y);
        }
        a = ShiftedRight(a, 1);
        b = ShiftedRight(b, 1);
        c = ShiftedRight(c, 1);
      }
      if (even(d) || LessThan(c, d)) {
        std::swap(a, f);
        std::swap(b, e);
        std::swap(c, d);
      }
    } while (even(c));
    while (LessThan(a, f) || LessThan(b, e)) {
      a = Sum(a, x);
      b = Sum(b, y);
    }
    a = Difference(a, f);
    b = Difference(b, e);
    c = Difference(c, d);
  } while (LessThan(HostBigInt{}, d));
  while (LessThan(x, a) && !LessThan(b, y)) {
    a = Difference(a, x);
    b = Difference(b, y);
  }
  // B shifted left by g.
  if (g > 0 && !b.magnitude.empty()) {
    HostBigInt scale{{1}, false};
    for (int32_t i = 0; i < g; ++i) scale = Sum(scale, scale);
    b = Product(b, scale);
  }
  return ConstructValue(result, Difference(y, b));
}
TITLE_ENTRY(BigIntModInverse);

BigIntPtr BigIntRandomBody(BigIntPtr result, int32_t bits) {
  if (bits < 0) bits = 0;
  int32_t k = bits / 16, r = bits % 16;
  auto draw = [] {
    uint32_t lo = static_cast<uint32_t>(rex::crt::Rand()) & 0xFF;
    uint32_t hi = static_cast<uint32_t>(rex::crt::Rand()) & 0xFF;
    return hi * 256 + lo;
  };
  Magnitude m(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) m[static_cast<size_t>(k - 1 - i)] = static_cast<uint16_t>(draw());
  if (r > 0 && !m.empty()) {
    uint32_t carry = 0;
    for (auto& digit : m) {
      uint32_t t = carry + (uint32_t{digit} << r);
      digit = static_cast<uint16_t>(t);
      carry = t >> 16;
    }
    if (carry) m.push_back(static_cast<uint16_t>(carry));
  }
  uint32_t low = draw() >> (16 - r);
  if (low) {
    if (m.empty()) m.push_back(0);
    m[0] = static_cast<uint16_t>(m[0] + low);  // the low r bits are clear after the shift
  }
  // Not trimmed: zero high digits stay.
  InitEmpty(*result);
  StoreValue(*result, m, false);
  return result;
}
TITLE_ENTRY(BigIntRandom);

int32_t BigIntIsProbablePrimeBody(BigIntPtr n_ptr) {
  HostBigInt n = ReadValue(n_ptr);
  Trim(n.magnitude);
  HostBigInt one{{1}, false};
  if (IsZero(n.magnitude) || Equals(n, one)) return 0;
  if (SmallPrime(0)->vtable == 0u) {
    Log().error("small-prime table not built");
    return 0;
  }
  for (size_t i = 0; i < kSmallPrimes.size(); ++i) {
    HostBigInt p = ReadValue(SmallPrime(static_cast<uint32_t>(i)));
    if (IsZero(Remainder(n, p).magnitude)) return 0;
  }
  HostBigInt m = Difference(n, one);
  int32_t s = 0;
  while (((m.magnitude[static_cast<size_t>(s / 16)] >> (s % 16)) & 1) == 0) ++s;
  HostBigInt d = ShiftedRight(m, s);
  if (s == 0) return 0;
  int32_t bits = 16 * static_cast<int32_t>(n.magnitude.size() - 1) + (32 - __builtin_clz(uint32_t{n.magnitude.back()}));
  HostBigInt two{{2}, false};
  for (int round = 0; round < kMillerRabinRounds; ++round) {
    HostBigInt a;
    {
      BigIntPtr temp(rex::crt::OperatorNew(sizeof(BigInt)));
      BigIntRandom(temp, bits);
      a = ReadValue(temp);
      BigIntDestruct(temp);
      rex::crt::OperatorDelete(temp.address());
    }
    if (!LessThan(a, n)) a = Difference(a, n);
    if (Equals(a, HostBigInt{})) a = one;
    HostBigInt x = PowMod(a, d, n);
    if (!Equals(x, one)) {
      for (int32_t j = 0; j < s; ++j) {
        if (Equals(x, m)) break;
        x = PowMod(x, two, n);
        if (Equals(x, one)) return 0;
      }
      if (!Equals(x, m)) return 0;
    }
  }
  return 1;
}
TITLE_ENTRY(BigIntIsProbablePrime);

// ---------------------------------------------------------------------------------------------
// Globals

BigIntPtr SmallPrimeTable() { return kSmallPrimeTable.As<BigInt>(); }

void BigIntBuildSmallPrimeTableBody() {
  uint32_t built = 0;
  try {
    for (; built < kSmallPrimeCount; ++built) BigIntFromInt(SmallPrime(built), kSmallPrimes[built]);
  } catch (...) {
    while (built-- > 0) BigIntDestruct(SmallPrime(built));
    std::memset(SmallPrime(0).get(), 0, kSmallPrimeCount * sizeof(BigInt));
    throw;
  }
  rex::startup::AtExit(BigIntDestroySmallPrimeTable.address());
}
TITLE_ENTRY(BigIntBuildSmallPrimeTable);

void BigIntDestroySmallPrimeTableBody() {
  for (uint32_t i = kSmallPrimeCount; i-- > 0;) BigIntDestruct(SmallPrime(i));
  // Back to unbuilt storage: the primality test refuses to run on it.
  std::memset(SmallPrime(0).get(), 0, kSmallPrimeCount * sizeof(BigInt));
}
TITLE_ENTRY(BigIntDestroySmallPrimeTable);

}  // namespace title::framework
