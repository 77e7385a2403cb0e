#include "rex/crt/maths.h"

#include <cmath>

namespace rex::crt {

double MathSinBody(double x) { return std::sin(x); }
TITLE_ENTRY(MathSin);
double MathCosBody(double x) { return std::cos(x); }
TITLE_ENTRY(MathCos);
double MathTanBody(double x) { return std::tan(x); }
TITLE_ENTRY(MathTan);
double MathAcosBody(double x) { return std::acos(x); }
TITLE_ENTRY(MathAcos);
double MathAtanBody(double x) { return std::atan(x); }
TITLE_ENTRY(MathAtan);
double MathAtan2Body(double y, double x) { return std::atan2(y, x); }
TITLE_ENTRY(MathAtan2);
double MathPowBody(double x, double y) { return std::pow(x, y); }
TITLE_ENTRY(MathPow);
double MathExpBody(double x) { return std::exp(x); }
TITLE_ENTRY(MathExp);
double MathLogBody(double x) { return std::log(x); }
TITLE_ENTRY(MathLog);
double MathLog10Body(double x) { return std::log10(x); }
TITLE_ENTRY(MathLog10);
double MathSqrtBody(double x) { return std::sqrt(x); }
TITLE_ENTRY(MathSqrt);
double MathFloorBody(double x) { return std::floor(x); }
TITLE_ENTRY(MathFloor);
double MathCeilBody(double x) { return std::ceil(x); }
TITLE_ENTRY(MathCeil);
double MathFmodBody(double x, double y) { return std::fmod(x, y); }
TITLE_ENTRY(MathFmod);
double MathFmaBody(double x, double y, double z) { return std::fma(x, y, z); }
TITLE_ENTRY(MathFma);

}  // namespace rex::crt
