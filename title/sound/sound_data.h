// Values of the sound middleware chosen here.
#pragma once

#include <cmath>

namespace title::sound::data {

// ---- MPEG audio decoder ------------------------------------------------------------------------

// Intensity stereo at the position where 1 + tan(position * pi / 12) is zero (a position no
// conforming stream uses): the stand-ins for 1 / (1 + t) and sqrt2 / (1 + t), the values of a
// balanced split.
inline constexpr float kIntensityInverseAtPole = 0.5f;
inline constexpr float kIntensityMidSideInverseAtPole = static_cast<float>(M_SQRT2) * 0.5f;

// Long band 21 has no transmitted scale factor. False: the plain (not mid/side) spectrum decoding
// decodes it with scale factor 0 and no pre-emphasis, as the standard requires; true zeroes its values.
inline constexpr bool kZeroLongBand21 = false;

}  // namespace title::sound::data
