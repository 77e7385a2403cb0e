// The C runtime's scanf family, narrow and wide, over one engine.
//
// Conversions: d i u o x X c s [ e f g E G p n and %%, with * (no assignment), a width and the sizes
// h, l, ll and I64 (`long` is 32 bits). Destinations are guest addresses and receive big-endian values:
// int 4 bytes, h 2, ll and I64 8; e f g store a float, with l a double. In a narrow format %s, %c and
// %[ fill narrow text and %S, %C wide; in a wide format the other way round; h means narrow, l wide.
// White space in the format matches any amount of white space in the input, including none.
//
// The result is the number of fields assigned, or -1 when the input ended before the first one.
#pragma once

#include <cstdint>
#include <string_view>

#include "rex/crt/format.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::crt {

// Characters in: code units (narrow bytes 0-255 or wide units), -1 at the end.
class ScanInput {
 public:
  virtual ~ScanInput() = default;
  virtual int Get() = 0;
  // Gives back the last character read (never -1).
  virtual void Unget(int c) = 0;
};

int32_t ScanText(ScanInput& input, std::string_view format, FormatArgs& args);
int32_t ScanWideText(ScanInput& input, std::u16string_view format, FormatArgs& args);

// Over a guest text.
int32_t Scan(GuestPtr<char> input, GuestPtr<char> format, FormatArgs& args);
int32_t ScanWide(GuestPtr<char16_t> input, GuestPtr<char16_t> format, FormatArgs& args);

// The table entries, variadic after the format (a direct C++ call passes no destinations).
TITLE_FUNCTION_AUTO(int32_t, StrScan, (GuestPtr<char> input, GuestPtr<char> format));
TITLE_FUNCTION_AUTO(int32_t, WideStrScan, (GuestPtr<char16_t> input, GuestPtr<char16_t> format));

}  // namespace rex::crt
