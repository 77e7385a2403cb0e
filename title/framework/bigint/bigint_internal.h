// Host-side arithmetic on big-integer values, shared by the big-integer sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/bigint/bigint.h"

namespace title::bigint_internal {

using Mag = std::vector<uint16_t>;  // least significant digit first

struct HostInt {
  Mag mag;
  bool negative = false;
};

Mag ReadMag(BigIntPtr p);
HostInt Read(BigIntPtr p);
void Trim(Mag& m);
size_t Significant(const Mag& m);
int CompareMag(const Mag& a, const Mag& b);
bool IsZero(const Mag& m);
bool LessThan(const HostInt& a, const HostInt& b);
bool Equals(const HostInt& a, const HostInt& b);
HostInt Negated(const HostInt& a);
HostInt Sum(const HostInt& a, const HostInt& b);
HostInt Difference(const HostInt& a, const HostInt& b);
HostInt Product(const HostInt& a, const HostInt& b);
void DivModMag(const Mag& u, const Mag& v, Mag& q, Mag& r);
// False for a zero divisor.
bool DivMod(const HostInt& x, const HostInt& y, HostInt& q, HostInt& r);
HostInt Remainder(const HostInt& x, const HostInt& y);
HostInt ShiftedRight(const HostInt& a, int32_t count);
HostInt PowMod(const HostInt& base, const HostInt& exponent, const HostInt& modulus);

}  // namespace title::bigint_internal
