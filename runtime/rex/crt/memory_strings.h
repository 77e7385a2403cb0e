// The title's C runtime: memory blocks and narrow (8-bit) C strings in guest memory.
//
// Bytes compare as unsigned values. Null pointers are the caller's fault, as in any C runtime, except
// where a function says otherwise.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::crt {

// Memory blocks. MemCopy and MemMove both handle overlapping blocks (a copy onto itself moves).
TITLE_FUNCTION(0x825FCDE0, GuestPtr<void>, MemSet, (GuestPtr<void> destination, int32_t byte, uint32_t count));
TITLE_FUNCTION_AUTO(GuestPtr<void>, MemCopy, (GuestPtr<void> destination, GuestPtr<void> source, uint32_t count));
TITLE_FUNCTION_AUTO(GuestPtr<void>, MemMove, (GuestPtr<void> destination, GuestPtr<void> source, uint32_t count));
// The difference of the first mismatching bytes, 0 when the blocks are equal.
TITLE_FUNCTION_AUTO(int32_t, MemCompare, (GuestPtr<void> first, GuestPtr<void> second, uint32_t count));

// Length up to the terminator.
TITLE_FUNCTION_AUTO(uint32_t, StrLength, (GuestPtr<char> text));
// Copies the text with its terminator; returns destination.
TITLE_FUNCTION_AUTO(GuestPtr<char>, StrCopy, (GuestPtr<char> destination, GuestPtr<char> source));
// Copies at most count bytes; a shorter text is padded with zeros up to count, a longer one is cut
// without a terminator. Returns destination.
TITLE_FUNCTION_AUTO(GuestPtr<char>, StrCopyN, (GuestPtr<char> destination, GuestPtr<char> source, uint32_t count));

// The difference of the first mismatching bytes (unsigned), 0 when the texts are equal.
TITLE_FUNCTION(0x825FA4A0, int32_t, StrCompare, (GuestPtr<char> first, GuestPtr<char> second));
// The same over at most count bytes.
TITLE_FUNCTION(0x825FD2B0, int32_t, StrCompareN, (GuestPtr<char> first, GuestPtr<char> second, uint32_t count));
// As StrCompare and StrCompareN with A-Z turned into a-z on both sides first.
TITLE_FUNCTION_AUTO(int32_t, StrCompareNoCase, (GuestPtr<char> first, GuestPtr<char> second));
TITLE_FUNCTION_AUTO(int32_t, StrNCompareNoCase, (GuestPtr<char> first, GuestPtr<char> second, uint32_t count));

// The first occurrence of pattern in text (text itself for an empty pattern), or null.
TITLE_FUNCTION_AUTO(GuestPtr<char>, StrStr, (GuestPtr<char> text, GuestPtr<char> pattern));
// The first occurrence of the byte in text, or null; the byte 0 finds the terminator.
TITLE_FUNCTION_AUTO(GuestPtr<char>, StrFindChar, (GuestPtr<char> text, int32_t character));

// Decimal text to int: leading white space, an optional sign, then digits up to the first other
// character. 0 when there are no digits (or for a null text); a value beyond the int range gives
// INT32_MAX or INT32_MIN.
TITLE_FUNCTION_AUTO(int32_t, StrToInt, (GuestPtr<char> text));

}  // namespace rex::crt
