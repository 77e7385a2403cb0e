#include "rex/containers/string.h"

#include <cstring>
#include <vector>

#include "rex/crt.h"

namespace rex::stl {
namespace {

template <typename Char>
uint32_t StorageAddress(GuestPtr<StlBasicString<Char>> s) {
  return s.address() + offsetof(StlBasicString<Char>, storage);
}

template <typename Char>
uint32_t DataOf(GuestPtr<StlBasicString<Char>> s) {
  if (s->capacity <= StlBasicString<Char>::kInPlaceCapacity) return StorageAddress(s);
  return LoadBE<uint32_t>(s->storage);
}

template <typename Char>
void StoreTerminator(uint32_t at) {
  std::memset(GuestToHost(at), 0, sizeof(Char));
}

template <typename Char>
void ConstructEmpty(GuestPtr<StlBasicString<Char>> s) {
  s->proxy = 0;
  std::memset(s->storage, 0, sizeof(s->storage));
  s->size = 0;
  s->capacity = StlBasicString<Char>::kInPlaceCapacity;
}

// Makes room for at least `needed` characters, keeping the first `keep` of the present text.
template <typename Char>
void Reserve(GuestPtr<StlBasicString<Char>> s, uint32_t needed, uint32_t keep) {
  using S = StlBasicString<Char>;
  uint32_t capacity = s->capacity;
  if (needed <= capacity) return;
  // Grow to the next size of the in-place mask, and by at least half again.
  uint64_t grown = uint64_t{needed} | S::kInPlaceCapacity;
  uint64_t half_again = uint64_t{capacity} + capacity / 2;
  if (grown < half_again) grown = half_again;
  uint64_t bytes = (grown + 1) * sizeof(Char);
  if (bytes > UINT32_MAX) {  // the callers checked that `needed` itself fits
    grown = needed;
    bytes = (grown + 1) * sizeof(Char);
  }
  uint32_t buffer = crt::OperatorNew(static_cast<uint32_t>(bytes));
  uint32_t old_data = DataOf(s);
  std::memcpy(GuestToHost(buffer), GuestToHost(old_data), size_t{keep} * sizeof(Char));
  StoreTerminator<Char>(buffer + keep * sizeof(Char));
  if (capacity > S::kInPlaceCapacity) crt::OperatorDelete(old_data);
  StoreBE<uint32_t>(s->storage, buffer);
  s->capacity = static_cast<uint32_t>(grown);
}

// Writes count characters from the guest-form bytes at host address `from` after the first `at`
// characters and sets the length. `from` must not point into the string's own storage.
template <typename Char>
void Place(GuestPtr<StlBasicString<Char>> s, uint32_t at, const void* from, uint32_t count) {
  Reserve(s, at + count, at);
  uint32_t data = DataOf(s);
  if (count != 0) std::memcpy(GuestToHost(data + at * sizeof(Char)), from, size_t{count} * sizeof(Char));
  StoreTerminator<Char>(data + (at + count) * sizeof(Char));
  s->size = at + count;
}

template <typename Char>
void CheckLength(uint32_t at, uint32_t count) {
  if (uint64_t{at} + count > UINT32_MAX / sizeof(Char) - 1) throw crt::GuestBadAlloc();
}

// The source is copied first: it may lie in the string's own buffer, which growing frees.
template <typename Char>
void PlaceGuest(GuestPtr<StlBasicString<Char>> s, uint32_t at, uint32_t chars, uint32_t count) {
  CheckLength<Char>(at, count);
  std::vector<uint8_t> copy(size_t{count} * sizeof(Char));
  if (count) std::memcpy(copy.data(), GuestToHost(chars), copy.size());
  Place(s, at, copy.data(), count);
}

void PlaceHost(GuestPtr<StlString> s, uint32_t at, std::string_view text) {
  CheckLength<char>(at, static_cast<uint32_t>(text.size()));
  Place(s, at, text.data(), static_cast<uint32_t>(text.size()));
}

void PlaceHost(GuestPtr<StlWString> s, uint32_t at, std::u16string_view text) {
  if (text.size() > UINT32_MAX / 2) throw crt::GuestBadAlloc();
  CheckLength<char16_t>(at, static_cast<uint32_t>(text.size()));
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) StoreBE<uint16_t>(&bytes[i * 2], text[i]);
  Place(s, at, bytes.data(), static_cast<uint32_t>(text.size()));
}

template <typename Char>
void DestroyString(GuestPtr<StlBasicString<Char>> s) {
  using S = StlBasicString<Char>;
  if (s->capacity > S::kInPlaceCapacity) crt::OperatorDelete(LoadBE<uint32_t>(s->storage));
  s->capacity = S::kInPlaceCapacity;
  s->size = 0;
  StoreTerminator<Char>(StorageAddress(s));
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

void Construct(GuestPtr<StlString> s) { ConstructEmpty(s); }
void Construct(GuestPtr<StlWString> s) { ConstructEmpty(s); }

void AssignGuest(GuestPtr<StlString> s, GuestPtr<char> chars, uint32_t count) {
  PlaceGuest(s, 0, chars.address(), count);
}
void AssignGuest(GuestPtr<StlWString> s, GuestPtr<char16_t> chars, uint32_t count) {
  PlaceGuest(s, 0, chars.address(), count);
}
void Assign(GuestPtr<StlString> s, std::string_view text) { PlaceHost(s, 0, text); }
void Assign(GuestPtr<StlWString> s, std::u16string_view text) { PlaceHost(s, 0, text); }

void AppendGuest(GuestPtr<StlString> s, GuestPtr<char> chars, uint32_t count) {
  PlaceGuest(s, s->size, chars.address(), count);
}
void AppendGuest(GuestPtr<StlWString> s, GuestPtr<char16_t> chars, uint32_t count) {
  PlaceGuest(s, s->size, chars.address(), count);
}
void Append(GuestPtr<StlString> s, std::string_view text) { PlaceHost(s, s->size, text); }
void Append(GuestPtr<StlWString> s, std::u16string_view text) { PlaceHost(s, s->size, text); }

GuestPtr<char> Data(GuestPtr<StlString> s) { return GuestPtr<char>(DataOf(s)); }
GuestPtr<char16_t> Data(GuestPtr<StlWString> s) { return GuestPtr<char16_t>(DataOf(s)); }

void Destroy(GuestPtr<StlString> s) { DestroyString(s); }
void Destroy(GuestPtr<StlWString> s) { DestroyString(s); }

std::string Read(GuestPtr<StlString> s) {
  return std::string(GuestToHost<const char>(DataOf(s)), s->size);
}

std::u16string Read(GuestPtr<StlWString> s) {
  uint32_t data = DataOf(s);
  uint32_t size = s->size;
  std::u16string out(size, u'\0');
  for (uint32_t i = 0; i < size; ++i) out[i] = static_cast<char16_t>(Load<uint16_t>(data + i * 2));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    size_t extra;
    if (byte < 0x80) {
      cp = byte, extra = 0;
    } else if ((byte & 0xE0) == 0xC0) {
      cp = byte & 0x1F, extra = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      cp = byte & 0x0F, extra = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      cp = byte & 0x07, extra = 3;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= extra && i + j < utf8.size(); ++j) {
      auto next = static_cast<uint8_t>(utf8[i + j]);
      if ((next & 0xC0) != 0x80) break;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (j <= extra || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(static_cast<char16_t>(kReplacement));
      i += j;  // skip the lead byte and the continuation bytes that belonged to it
      continue;
    }
    AppendCodePoint(out, cp);
    i += j;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

void MakeWString(GuestPtr<StlWString> s, std::string_view utf8) {
  Construct(s);
  Assign(s, Utf8ToUtf16(utf8));
}

std::string ReadWStringUtf8(GuestPtr<StlWString> s) { return Utf16ToUtf8(Read(s)); }

GuestPtr<StlWString> StlWStringAssignCharsBody(GuestPtr<StlWString> s, GuestPtr<char16_t> chars, uint32_t count) {
  AssignGuest(s, chars, count);
  return s;
}
TITLE_ENTRY(StlWStringAssignChars);

void StlWStringDestroyBody(GuestPtr<StlWString> s) { Destroy(s); }
TITLE_ENTRY(StlWStringDestroy);

}  // namespace rex::stl
