// The title's C runtime: wide C strings in guest memory and their conversion to narrow text.
//
// A wide character is a 16-bit unit stored big-endian in guest memory (GuestPtr<char16_t> points at
// such units; read them with LoadBE), never the host's wchar_t.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::crt {

// Length in characters up to the terminator.
TITLE_FUNCTION_AUTO(uint32_t, WideStrLength, (GuestPtr<char16_t> text));
// Copies the text with its terminator; returns destination.
TITLE_FUNCTION_AUTO(GuestPtr<char16_t>, WideStrCopy, (GuestPtr<char16_t> destination, GuestPtr<char16_t> source));
// The difference of the first mismatching characters after A-Z are turned into a-z on both sides; 0
// when the texts are equal.
TITLE_FUNCTION_AUTO(int32_t, WideStrCompareNoCase, (GuestPtr<char16_t> first, GuestPtr<char16_t> second));
// Decimal text to int, as StrToInt: leading white space, an optional sign, digits; 0 when there are
// none; saturates at the int range.
TITLE_FUNCTION_AUTO(int32_t, WideStrToInt, (GuestPtr<char16_t> text));

// Splits text into tokens at any of the delimiter characters, writing a terminator over the delimiter
// after each token. The first call passes the text, later calls null to go on where the last one
// stopped (the place is kept per thread). Returns the next token, or null when none is left.
TITLE_FUNCTION_AUTO(GuestPtr<char16_t>, WideStrTokenize, (GuestPtr<char16_t> text, GuestPtr<char16_t> delimiters));

// Wide to multibyte text in the C locale: each character 0-255 becomes the byte of the same value;
// any other character fails the whole conversion with kConversionFailed. With a null destination,
// returns the bytes the text needs without its terminator. Otherwise writes at most count bytes,
// the terminator included when it fits, and returns the bytes written without the terminator.
inline constexpr uint32_t kConversionFailed = 0xFFFFFFFF;
TITLE_FUNCTION_AUTO(uint32_t, WideStrToMultiByte,
                    (GuestPtr<char> destination, GuestPtr<char16_t> text, uint32_t count));

// The system's wide-to-multibyte conversion. Its one code page (every code page number is taken as
// it) is Latin-1: characters 0-255 become the byte of the same value, every other character becomes
// the default character ('?' when none is given) and sets *usedDefault to 1 (0 otherwise, when
// given). length -1 converts up to and with the terminator. A destination size of 0 returns the bytes
// needed; otherwise returns the bytes written, or 0 (writing no more than size bytes) when they do not
// fit, for a null text or a negative size. Flags are ignored.
TITLE_FUNCTION_AUTO(int32_t, WideCharToMultiByte,
                    (uint32_t codePage, uint32_t flags, GuestPtr<char16_t> text, int32_t length,
                     GuestPtr<char> destination, int32_t size, GuestPtr<char> defaultChar,
                     GuestPtr<be<uint32_t>> usedDefault));

}  // namespace rex::crt
