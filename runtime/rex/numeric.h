// Number conversions as the guest processor performs them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace rex {

// Double to int: truncates toward zero and saturates; NaN gives INT32_MIN.
inline int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Double to unsigned int: truncates toward zero and saturates; NaN and negatives give 0.
inline uint32_t TruncateToUint32(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// Double to 64-bit int: truncates toward zero and saturates; NaN gives INT64_MIN.
inline int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return std::numeric_limits<int64_t>::min();
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace rex
