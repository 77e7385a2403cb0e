// Values of the big-integer component that have no guest address.
#pragma once

#include <array>
#include <cstdint>

namespace title::bigint_data {

inline constexpr int32_t kFirstCapacity = 8;     // digits of the first array, doubled from there
inline constexpr const char* kZeroHexText = "0";  // ToHexString of zero
inline constexpr const char* kSignText = "-";     // written before a negative decimal value
inline constexpr bool kHexUpperCase = false;
inline constexpr int kMillerRabinRounds = 5;

// The odd primes below 256, ascending (2 is left out on purpose).
inline constexpr std::array<int32_t, 53> kSmallPrimes = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,
    71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157,
    163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

}  // namespace title::bigint_data
