// The framework's text formatters over the C runtime's printf engine, and decimal formatting with
// grouped digits.
//
// The formatters add no conversions of their own (see rex/crt/format.h: in a wide format %s reads a
// wide text and %S a narrow one). A text longer than data::kMaxFormattedLength characters is cut to that
// length.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/crt/format.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::GuestPtr;
using rex::stl::StlString;
using rex::stl::StlWString;

// The pointer to the digit-group separator (a 0-terminated wide text) that the grouped formatters read
// on every call; the application points it at one of the locale texts.
inline constexpr uint32_t kThousandsSeparatorAddress = 0x827D276C;
GuestPtr<GuestPtr<char16_t>> ThousandsSeparator();
// The locale texts (one character and its terminator each), back to back from this address.
inline constexpr uint32_t kLocaleThousandsSeparatorsAddress = 0x8205EA14;
inline constexpr uint32_t kLocaleThousandsSeparatorStride = 4;
// Locale index 0..3 (console locales 3..6).
GuestPtr<char16_t> LocaleThousandsSeparator(int index);
GuestPtr<char16_t> DefaultThousandsSeparator();
// Start-up initialiser: the separator pointer at the default text.
TITLE_FUNCTION_AUTO(void, InitThousandsSeparator, ());

// Typed entries for native callers.
StlWString FormatWideString(GuestPtr<char16_t> format, rex::crt::FormatArgs& args);
StlString FormatNarrowString(GuestPtr<char> format, rex::crt::FormatArgs& args);

// printf-style formatting into a new string built at result (the caller destroys it). Variadic after
// the format; a direct C++ call passes the three integers a native caller gives.
TITLE_FUNCTION(0x82495C10, void, WStrFormat,
               (GuestPtr<StlWString> result, GuestPtr<char16_t> format, int32_t first, int32_t second,
                int32_t third));
TITLE_FUNCTION_AUTO(void, StrFormat8, (GuestPtr<StlString> result, GuestPtr<char> format));
// The same over a guest argument list.
TITLE_FUNCTION_AUTO(StlWString, WStrVFormat, (GuestPtr<char16_t> format, uint32_t va_list));
TITLE_FUNCTION_AUTO(StlString, StrVFormat8, (GuestPtr<char> format, uint32_t va_list));

// The number in groups of three digits with the separator's first character between them; a leading
// "-" for a negative value.
TITLE_FUNCTION(0x824959F0, StlWString, CommaSeparate, (int32_t value));
// The same with the whole separator text between the groups.
TITLE_FUNCTION_AUTO(StlWString, CommaSeparate64, (int64_t value));

}  // namespace title::framework
