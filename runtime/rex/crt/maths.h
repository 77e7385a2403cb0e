// The title's C runtime: mathematics in double precision, with the host C library's results. A
// single-precision caller converts the double result to float once.
#pragma once

#include "rex/title_function.h"

namespace rex::crt {

TITLE_FUNCTION(0x825F9350, double, MathSin, (double x));
TITLE_FUNCTION(0x825F9430, double, MathCos, (double x));
TITLE_FUNCTION_AUTO(double, MathTan, (double x));
TITLE_FUNCTION_AUTO(double, MathAcos, (double x));
TITLE_FUNCTION_AUTO(double, MathAtan, (double x));
TITLE_FUNCTION_AUTO(double, MathAtan2, (double y, double x));
TITLE_FUNCTION_AUTO(double, MathPow, (double x, double y));
TITLE_FUNCTION_AUTO(double, MathExp, (double x));
TITLE_FUNCTION_AUTO(double, MathLog, (double x));
TITLE_FUNCTION_AUTO(double, MathLog10, (double x));
TITLE_FUNCTION_AUTO(double, MathSqrt, (double x));
TITLE_FUNCTION_AUTO(double, MathFloor, (double x));
TITLE_FUNCTION_AUTO(double, MathCeil, (double x));
TITLE_FUNCTION_AUTO(double, MathFmod, (double x, double y));
// x * y + z rounded once.
TITLE_FUNCTION_AUTO(double, MathFma, (double x, double y, double z));

}  // namespace rex::crt
