// The framework's string services: number parsing, narrow/wide conversion, UTF-8 decoding, case copies
// and trimming. Each returns a new string and leaves its argument unchanged.
//
// The number parsers take no white space, exponent or plus sign; a leading "-" and, for the integers,
// a "0x"/"0X" prefix (or "x" right after the "-") are accepted; arithmetic wraps silently. On failure
// the result is 0 and they return false.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/crt/locale.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::stl::StlString;
using rex::stl::StlWString;

TITLE_FUNCTION_AUTO(bool, StringToInt, (GuestPtr<StlString> text, GuestPtr<be<int32_t>> result));
TITLE_FUNCTION(0x82494BB0, bool, WStringToInt, (GuestPtr<StlWString> text, GuestPtr<be<int32_t>> result));
TITLE_FUNCTION_AUTO(bool, WStringToInt64, (GuestPtr<StlWString> text, GuestPtr<be<int64_t>> result));
TITLE_FUNCTION_AUTO(bool, StringToDouble, (GuestPtr<StlString> text, GuestPtr<be<double>> result));
TITLE_FUNCTION(0x82494F30, bool, WStringToDouble, (GuestPtr<StlWString> text, GuestPtr<be<double>> result));

// Every byte widened to the character of the same unsigned value.
TITLE_FUNCTION_AUTO(StlWString, StringToWString, (GuestPtr<StlString> text));
TITLE_FUNCTION(0x82495870, StlWString, StringToWStringForward, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, WStringCopyA, (GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(StlWString, WStringCopyB, (GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(StlString, CopyNarrowString, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, WidenString, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, CopyWideString, (GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(StlWString, WidenStringForward, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, CopyWideStringForward, (GuestPtr<StlWString> text));

// Case: only the 26 basic Latin letters change.
TITLE_FUNCTION(0x824953A0, StlString, StringToUpper, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlString, StringToLower, (GuestPtr<StlString> text));
TITLE_FUNCTION(0x82495498, StlWString, WStringToUpper, (GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(StlWString, WStringToLower, (GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(StlString, ToUpperCopy, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlString, ToLowerCopy, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, ToUpperCopyW, (GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(StlWString, ToLowerCopyW, (GuestPtr<StlWString> text));

// Without leading and trailing space, tab, line feed, vertical tab, form feed and carriage return (wide:
// also 0x85 and 0xA0).
TITLE_FUNCTION_AUTO(StlString, TrimWhitespace, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, TrimWhitespaceW, (GuestPtr<StlWString> text));

// Decodes one UTF-8 sequence at *cursor (at most available bytes): stores the character's low 16 bits,
// advances the cursor and returns the bytes used; 0 (nothing changed) for a malformed, over-long,
// surrogate, non-character or cut-off sequence.
TITLE_FUNCTION(0x82494548, int32_t, Utf8DecodeChar,
               (GuestPtr<GuestPtr<uint8_t>> cursor, int32_t available, GuestPtr<be<uint16_t>> out));

// Wide to narrow: characters 0..255 become the byte of the same value; any other character makes the
// conversion fail, and the result is the empty text (the title's failure text at
// kNarrowFailureTextAddress is that empty text).
inline constexpr uint32_t kNarrowFailureTextAddress = 0x82062B33;
TITLE_FUNCTION(0x82496130, StlString, WStringToNarrow, (GuestPtr<StlWString> text));
inline constexpr const auto& WStringToString = WStringToNarrow;
// The same conversion through a forwarding entry.
TITLE_FUNCTION(0x82496278, StlString, VFormatForward, (GuestPtr<StlWString> text));
inline constexpr const auto& WStringToStringForward = VFormatForward;
TITLE_FUNCTION_AUTO(StlString, WStringToStringForwardB, (GuestPtr<StlWString> text));
// A 0-terminated wide text in the ANSI code page (Latin-1: characters above 255 become '?'). Texts
// whose narrow form needs more than 1,023 bytes are converted in a heap buffer.
TITLE_FUNCTION_AUTO(StlString, WideToNarrow, (GuestPtr<char16_t> text));

// The locale of that name becomes current (LocaleName keeps the name); an unknown name makes the
// fallback locale current instead, and the error stays here.
TITLE_FUNCTION_AUTO(void, SetLocaleByName, (GuestPtr<StlWString> name));
GuestPtr<StlString> LocaleName();
GuestPtr<rex::crt::Locale> CurrentLocale();
// Start-up initialiser: the name and the locale at their initial values.
TITLE_FUNCTION_AUTO(void, InitLocaleGlobals, ());

}  // namespace title::framework
