// The title's narrow and wide strings as guest layouts, with the operations host code needs on them.
//
// Both are 28 bytes: +0 the bookkeeping word (0 for strings the host makes; nothing here allocates or
// frees one), +4 the characters in place while the capacity (+24) is below 16 narrow or 8 wide
// characters, otherwise the guest address of a heap buffer of capacity + 1 characters, +20 the length.
// The text is always followed by a 0 character. Wide characters are big-endian UTF-16.
// Heap buffers come from crt::OperatorNew and go back through crt::OperatorDelete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::stl {

template <typename Char>
struct StlBasicString {
  be<uint32_t> proxy;      // bookkeeping word, may be 0
  std::byte storage[16];   // characters in place, or the big-endian address of the heap buffer
  be<uint32_t> size;       // characters, without the closing 0
  be<uint32_t> capacity;   // characters that fit, without the closing 0

  // Characters that fit in place (15 narrow, 7 wide).
  static constexpr uint32_t kInPlaceCapacity = 16 / sizeof(Char) - 1;
};

using StlString = StlBasicString<char>;
using StlWString = StlBasicString<char16_t>;

GUEST_FIELD(StlString, proxy, 0);
GUEST_FIELD(StlString, storage, 4);
GUEST_FIELD(StlString, size, 20);
GUEST_FIELD(StlString, capacity, 24);
GUEST_SIZE(StlString, 28);
GUEST_FIELD(StlWString, storage, 4);
GUEST_FIELD(StlWString, size, 20);
GUEST_FIELD(StlWString, capacity, 24);
GUEST_SIZE(StlWString, 28);
static_assert(StlString::kInPlaceCapacity == 15 && StlWString::kInPlaceCapacity == 7);

// The empty string in place, with a bookkeeping word of 0.
void Construct(GuestPtr<StlString> s);
void Construct(GuestPtr<StlWString> s);

// Replace the text. `chars` is a guest address of count characters in guest form (big-endian for
// wide); it may point into the string itself.
void AssignGuest(GuestPtr<StlString> s, GuestPtr<char> chars, uint32_t count);
void AssignGuest(GuestPtr<StlWString> s, GuestPtr<char16_t> chars, uint32_t count);
void Assign(GuestPtr<StlString> s, std::string_view text);
void Assign(GuestPtr<StlWString> s, std::u16string_view text);

// Add to the end of the text.
void AppendGuest(GuestPtr<StlString> s, GuestPtr<char> chars, uint32_t count);
void AppendGuest(GuestPtr<StlWString> s, GuestPtr<char16_t> chars, uint32_t count);
void Append(GuestPtr<StlString> s, std::string_view text);
void Append(GuestPtr<StlWString> s, std::u16string_view text);

// The 0-terminated characters (c_str and data are the same).
GuestPtr<char> Data(GuestPtr<StlString> s);
GuestPtr<char16_t> Data(GuestPtr<StlWString> s);
inline GuestPtr<char> CStr(GuestPtr<StlString> s) { return Data(s); }
inline GuestPtr<char16_t> CStr(GuestPtr<StlWString> s) { return Data(s); }
inline uint32_t Size(GuestPtr<StlString> s) { return s->size; }
inline uint32_t Size(GuestPtr<StlWString> s) { return s->size; }
// True while the characters are held in place.
inline bool InPlace(GuestPtr<StlString> s) { return s->capacity < 16; }
inline bool InPlace(GuestPtr<StlWString> s) { return s->capacity < 8; }

// Frees the heap buffer (only when there is one) and leaves the empty string in place. Safe on a
// string that was destroyed already. The bookkeeping word is left as it is.
void Destroy(GuestPtr<StlString> s);
void Destroy(GuestPtr<StlWString> s);

// The text on the host side (wide: host-order UTF-16).
std::string Read(GuestPtr<StlString> s);
std::u16string Read(GuestPtr<StlWString> s);

// UTF-8 <-> UTF-16 for host text. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// A guest wide string made by the host: constructed at s (bookkeeping word 0) holding utf8.
void MakeWString(GuestPtr<StlWString> s, std::string_view utf8);
// The wide string's text as UTF-8.
std::string ReadWStringUtf8(GuestPtr<StlWString> s);

// The title's own wide-string members. AssignChars replaces the text with count characters read from
// the guest address chars and returns the string; Destroy releases the heap buffer, if any.
TITLE_FUNCTION(0x821258D8, GuestPtr<StlWString>, StlWStringAssignChars,
               (GuestPtr<StlWString> s, GuestPtr<char16_t> chars, uint32_t count));
TITLE_FUNCTION(0x821256C0, void, StlWStringDestroy, (GuestPtr<StlWString> s));

}  // namespace rex::stl
