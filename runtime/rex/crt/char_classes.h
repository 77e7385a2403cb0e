// The title's C runtime: character classes and case, narrow and wide, as the default ("C") locale has
// them. Case maps only the 26 letters of the basic Latin alphabet; every other value passes unchanged.
#pragma once

#include <cstdint>
#include <limits>

#include "rex/title_function.h"

namespace rex::crt {

// a-z to A-Z and A-Z to a-z; every other int (negative values and values above 255 included) unchanged.
TITLE_FUNCTION(0x825FBB38, int32_t, CharToUpper, (int32_t character));
TITLE_FUNCTION_AUTO(int32_t, CharToLower, (int32_t character));
// The same for 16-bit characters.
TITLE_FUNCTION_AUTO(uint32_t, WideCharToUpper, (uint32_t character));
TITLE_FUNCTION_AUTO(uint32_t, WideCharToLower, (uint32_t character));

// White space: space, tab, line feed, vertical tab, form feed, carriage return. Narrow bytes from 0x80
// up never are. Of the wide characters 0x80-0xFF, the next line (0x85) and the no-break space (0xA0)
// are too; none from 0x100 up is. Results are 1 or 0.
TITLE_FUNCTION_AUTO(int32_t, CharIsSpace, (int32_t character));
TITLE_FUNCTION_AUTO(int32_t, WideCharIsSpace, (uint32_t character));

// Host helpers with the same rules, for code that already holds the characters.
constexpr bool IsAsciiUpper(uint32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(uint32_t c) { return c >= 'a' && c <= 'z'; }
constexpr uint32_t FoldToLower(uint32_t c) { return IsAsciiUpper(c) ? c + 32 : c; }
constexpr uint32_t FoldToUpper(uint32_t c) { return IsAsciiLower(c) ? c - 32 : c; }
constexpr bool IsNarrowSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsWideSpace(uint32_t c) { return IsNarrowSpace(c) || c == 0x85 || c == 0xA0; }

namespace detail {
// Decimal text to int with saturation, shared by the narrow and wide forms: read(i) gives the character
// at index i, is_space tells white space.
template <typename Read, typename IsSpace>
constexpr int32_t ParseDecimal(Read read, IsSpace is_space) {
  uint32_t i = 0;
  while (is_space(read(i))) ++i;
  bool negative = false;
  if (read(i) == '-' || read(i) == '+') negative = read(i++) == '-';
  int64_t value = 0;
  for (uint32_t c = read(i); c >= '0' && c <= '9'; c = read(++i)) {
    if (value <= int64_t{std::numeric_limits<int32_t>::max()} + 1) value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace detail

}  // namespace rex::crt
