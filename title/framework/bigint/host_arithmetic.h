// Big-integer arithmetic on host-side copies of the values, shared by the big-integer sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/bigint/bigint.h"

namespace title::framework::detail {

using Magnitude = std::vector<uint16_t>;  // digits, least significant first

// A big-integer value on the host side.
struct HostBigInt {
  Magnitude magnitude;
  bool negative = false;
};

Magnitude ReadMagnitude(BigIntPtr p);
HostBigInt ReadValue(BigIntPtr p);
void Trim(Magnitude& m);
size_t SignificantDigits(const Magnitude& m);
int CompareMagnitudes(const Magnitude& a, const Magnitude& b);
bool IsZero(const Magnitude& m);
bool LessThan(const HostBigInt& a, const HostBigInt& b);
bool Equals(const HostBigInt& a, const HostBigInt& b);
HostBigInt Negated(const HostBigInt& a);
HostBigInt Sum(const HostBigInt& a, const HostBigInt& b);
HostBigInt Difference(const HostBigInt& a, const HostBigInt& b);
HostBigInt Product(const HostBigInt& a, const HostBigInt& b);
void DivModMagnitudes(const Magnitude& u, const Magnitude& v, Magnitude& q, Magnitude& r);
// False for a zero divisor.
bool DivMod(const HostBigInt& x, const HostBigInt& y, HostBigInt& q, HostBigInt& r);
HostBigInt Remainder(const HostBigInt& x, const HostBigInt& y);
HostBigInt ShiftedRight(const HostBigInt& a, int32_t count);
HostBigInt PowMod(const HostBigInt& base, const HostBigInt& exponent, const HostBigInt& modulus);
// base^exponent mod modulus on magnitudes, for an odd modulus and a non-zero exponent; trimmed.
Magnitude MontgomeryPowMod(const Magnitude& base, const Magnitude& exponent, const Magnitude& modulus);

}  // namespace title::framework::detail
