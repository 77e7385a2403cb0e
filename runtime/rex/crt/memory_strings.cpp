#include "rex/crt/memory_strings.h"

#include <cstring>

#include "rex/crt/char_classes.h"

namespace rex::crt {
namespace {

uint8_t* Bytes(GuestPtr<void> p) { return static_cast<uint8_t*>(p.get()); }
const uint8_t* Bytes(GuestPtr<char> p) { return reinterpret_cast<const uint8_t*>(p.get()); }

template <typename Fold>
int32_t CompareBounded(GuestPtr<char> first, GuestPtr<char> second, uint32_t count, Fold fold) {
  const uint8_t* a = Bytes(first);
  const uint8_t* b = Bytes(second);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t x = static_cast<int32_t>(fold(a[i]));
    int32_t y = static_cast<int32_t>(fold(b[i]));
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

uint32_t Same(uint32_t c) { return c; }

}  // namespace

GuestPtr<void> MemSetBody(GuestPtr<void> destination, int32_t byte, uint32_t count) {
  if (count) std::memset(Bytes(destination), byte & 0xFF, count);
  return destination;
}
TITLE_ENTRY(MemSet);

GuestPtr<void> MemCopyBody(GuestPtr<void> destination, GuestPtr<void> source, uint32_t count) {
  if (count) std::memmove(Bytes(destination), Bytes(source), count);
  return destination;
}
TITLE_ENTRY(MemCopy);

GuestPtr<void> MemMoveBody(GuestPtr<void> destination, GuestPtr<void> source, uint32_t count) {
  if (count) std::memmove(Bytes(destination), Bytes(source), count);
  return destination;
}
TITLE_ENTRY(MemMove);

int32_t MemCompareBody(GuestPtr<void> first, GuestPtr<void> second, uint32_t count) {
  const uint8_t* a = Bytes(first);
  const uint8_t* b = Bytes(second);
  for (uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
  }
  return 0;
}
TITLE_ENTRY(MemCompare);

uint32_t StrLengthBody(GuestPtr<char> text) { return static_cast<uint32_t>(std::strlen(text.get())); }
TITLE_ENTRY(StrLength);

GuestPtr<char> StrCopyBody(GuestPtr<char> destination, GuestPtr<char> source) {
  std::memmove(destination.get(), source.get(), std::strlen(source.get()) + 1);
  return destination;
}
TITLE_ENTRY(StrCopy);

GuestPtr<char> StrCopyNBody(GuestPtr<char> destination, GuestPtr<char> source, uint32_t count) {
  const uint32_t length = static_cast<uint32_t>(strnlen(source.get(), count));
  if (length) std::memmove(destination.get(), source.get(), length);
  if (count > length) std::memset(destination.get() + length, 0, count - length);
  return destination;
}
TITLE_ENTRY(StrCopyN);

int32_t StrCompareBody(GuestPtr<char> first, GuestPtr<char> second) {
  return CompareBounded(first, second, UINT32_MAX, Same);
}
TITLE_ENTRY(StrCompare);

int32_t StrCompareNBody(GuestPtr<char> first, GuestPtr<char> second, uint32_t count) {
  return CompareBounded(first, second, count, Same);
}
TITLE_ENTRY(StrCompareN);

int32_t StrCompareNoCaseBody(GuestPtr<char> first, GuestPtr<char> second) {
  return CompareBounded(first, second, UINT32_MAX, FoldToLower);
}
TITLE_ENTRY(StrCompareNoCase);

int32_t StrNCompareNoCaseBody(GuestPtr<char> first, GuestPtr<char> second, uint32_t count) {
  return CompareBounded(first, second, count, FoldToLower);
}
TITLE_ENTRY(StrNCompareNoCase);

GuestPtr<char> StrStrBody(GuestPtr<char> text, GuestPtr<char> pattern) {
  const char* found = std::strstr(text.get(), pattern.get());
  return found ? GuestPtr<char>::FromHost(found) : nullptr;
}
TITLE_ENTRY(StrStr);

GuestPtr<char> StrFindCharBody(GuestPtr<char> text, int32_t character) {
  const char* found = std::strchr(text.get(), character & 0xFF);
  return found ? GuestPtr<char>::FromHost(found) : nullptr;
}
TITLE_ENTRY(StrFindChar);

int32_t StrToIntBody(GuestPtr<char> text) {
  if (!text) return 0;
  const uint8_t* bytes = Bytes(text);
  return detail::ParseDecimal([bytes](uint32_t i) { return static_cast<uint32_t>(bytes[i]); }, IsNarrowSpace);
}
TITLE_ENTRY(StrToInt);

}  // namespace rex::crt
