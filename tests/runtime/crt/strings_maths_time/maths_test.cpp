// Mathematics: bit for bit the host C library's double results, directly and through the table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "crt_test.h"
#include "rex/calls.h"
#include "rex/crt/maths.h"

namespace rex::crt::test {
namespace {

using MathsTest = CrtTest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectSameBits(double got, double want, const char* what, double x) {
  EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << what << "(" << x << ")";
}

TEST_F(MathsTest, OneArgumentFunctionsAreTheHostLibrarys) {
  const double inputs[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5707963267948966, 3.141592653589793, 10.75,
                           -1e10, 1e-300, 2.5e300, 710.0, kInf, -kInf, kNaN};
  struct Fn {
    const char* name;
    double (*ours)(double);
    double (*host)(double);
  } fns[] = {
      {"sin", [](double x) { return MathSin(x); }, [](double x) { return std::sin(x); }},
      {"cos", [](double x) { return MathCos(x); }, [](double x) { return std::cos(x); }},
      {"tan", [](double x) { return MathTan(x); }, [](double x) { return std::tan(x); }},
      {"acos", [](double x) { return MathAcos(x); }, [](double x) { return std::acos(x); }},
      {"atan", [](double x) { return MathAtan(x); }, [](double x) { return std::atan(x); }},
      {"exp", [](double x) { return MathExp(x); }, [](double x) { return std::exp(x); }},
      {"log", [](double x) { return MathLog(x); }, [](double x) { return std::log(x); }},
      {"log10", [](double x) { return MathLog10(x); }, [](double x) { return std::log10(x); }},
      {"sqrt", [](double x) { return MathSqrt(x); }, [](double x) { return std::sqrt(x); }},
      {"floor", [](double x) { return MathFloor(x); }, [](double x) { return std::floor(x); }},
      {"ceil", [](double x) { return MathCeil(x); }, [](double x) { return std::ceil(x); }},
  };
  for (const Fn& fn : fns) {
    for (double x : inputs) ExpectSameBits(fn.ours(x), fn.host(x), fn.name, x);
  }
}

TEST_F(MathsTest, TwoAndThreeArgumentFunctionsAreTheHostLibrarys) {
  const double inputs[] = {0.0, -0.0, 1.0, -1.0, 2.0, 0.5, -3.25, 7.0, 1e300, kInf, -kInf, kNaN};
  for (double x : inputs) {
    for (double y : inputs) {
      ExpectSameBits(MathAtan2(y, x), std::atan2(y, x), "atan2", y);
      ExpectSameBits(MathPow(x, y), std::pow(x, y), "pow", x);
      ExpectSameBits(MathFmod(x, y), std::fmod(x, y), "fmod", x);
      ExpectSameBits(MathFma(x, y, 0.1), std::fma(x, y, 0.1), "fma", x);
    }
  }
  // A fused multiply-add rounds once: (1 + 2^-30)^2 - 1 keeps the 2^-60 term that a separate product
  // loses.
  const double e = std::ldexp(1.0, -30);
  EXPECT_EQ(MathFma(1 + e, 1 + e, -1.0), 2 * e + e * e);
}

TEST_F(MathsTest, TableCallsGiveTheSameResults) {
  ExpectSameBits(CallIndirect<double>(MathSin.address(), 0.75), std::sin(0.75), "sin", 0.75);
  ExpectSameBits(CallIndirect<double>(MathCos.address(), 0.75), std::cos(0.75), "cos", 0.75);
  ExpectSameBits(CallIndirect<double>(MathAtan2.address(), -1.0, -2.0), std::atan2(-1.0, -2.0), "atan2", -1.0);
}

}  // namespace
}  // namespace rex::crt::test
