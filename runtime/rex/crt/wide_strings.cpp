#include "rex/crt/wide_strings.h"

#include <cstring>

#include "rex/be.h"
#include "rex/crt/char_classes.h"

namespace rex::crt {
namespace {

uint32_t At(GuestPtr<char16_t> text, uint32_t i) { return LoadBE<char16_t>(text.get() + i); }

bool IsDelimiter(uint32_t c, GuestPtr<char16_t> delimiters) {
  for (uint32_t i = 0;; ++i) {
    uint32_t d = At(delimiters, i);
    if (d == 0) return false;
    if (d == c) return true;
  }
}

// Where the calling thread's tokenizer goes on.
thread_local uint32_t t_token_next = 0;

}  // namespace

uint32_t WideStrLengthBody(GuestPtr<char16_t> text) {
  uint32_t n = 0;
  while (At(text, n) != 0) ++n;
  return n;
}
TITLE_ENTRY(WideStrLength);

GuestPtr<char16_t> WideStrCopyBody(GuestPtr<char16_t> destination, GuestPtr<char16_t> source) {
  const uint32_t length = WideStrLength(source) + 1;
  std::memmove(destination.get(), source.get(), length * sizeof(char16_t));
  return destination;
}
TITLE_ENTRY(WideStrCopy);

int32_t WideStrCompareNoCaseBody(GuestPtr<char16_t> first, GuestPtr<char16_t> second) {
  for (uint32_t i = 0;; ++i) {
    int32_t x = static_cast<int32_t>(FoldToLower(At(first, i)));
    int32_t y = static_cast<int32_t>(FoldToLower(At(second, i)));
    if (x != y || x == 0) return x - y;
  }
}
TITLE_ENTRY(WideStrCompareNoCase);

int32_t WideStrToIntBody(GuestPtr<char16_t> text) {
  if (!text) return 0;
  return detail::ParseDecimal([text](uint32_t i) { return At(text, i); }, IsWideSpace);
}
TITLE_ENTRY(WideStrToInt);

GuestPtr<char16_t> WideStrTokenizeBody(GuestPtr<char16_t> text, GuestPtr<char16_t> delimiters) {
  GuestPtr<char16_t> at = text ? text : GuestPtr<char16_t>(t_token_next);
  if (!at) return nullptr;
  while (At(at, 0) != 0 && IsDelimiter(At(at, 0), delimiters)) at = at + 1;
  if (At(at, 0) == 0) {
    t_token_next = 0;
    return nullptr;
  }
  GuestPtr<char16_t> token = at;
  while (At(at, 0) != 0 && !IsDelimiter(At(at, 0), delimiters)) at = at + 1;
  if (At(at, 0) != 0) {
    StoreBE<char16_t>(at.get(), 0);
    at = at + 1;
  }
  t_token_next = at.address();
  return token;
}
TITLE_ENTRY(WideStrTokenize);

uint32_t WideStrToMultiByteBody(GuestPtr<char> destination, GuestPtr<char16_t> text, uint32_t count) {
  if (!text) return kConversionFailed;
  const uint32_t length = WideStrLength(text);
  for (uint32_t i = 0; i < length; ++i) {
    if (At(text, i) > 0xFF) return kConversionFailed;
  }
  if (!destination) return length;
  uint32_t written = 0;
  for (; written < length && written < count; ++written) destination.get()[written] = static_cast<char>(At(text, written));
  if (written < count) destination.get()[written] = 0;
  return written;
}
TITLE_ENTRY(WideStrToMultiByte);

int32_t WideCharToMultiByteBody(uint32_t codePage, uint32_t flags, GuestPtr<char16_t> text, int32_t length,
                                GuestPtr<char> destination, int32_t size, GuestPtr<char> defaultChar,
                                GuestPtr<be<uint32_t>> usedDefault) {
  (void)codePage;
  (void)flags;
  if (!text || size < 0 || length < -1) return 0;
  const uint32_t count = length == -1 ? WideStrLength(text) + 1 : static_cast<uint32_t>(length);
  const char replacement = defaultChar ? *defaultChar.get() : '?';
  bool replaced = false;
  for (uint32_t i = 0; i < count; ++i) replaced |= At(text, i) > 0xFF;
  if (usedDefault) *usedDefault.get() = replaced ? 1 : 0;
  if (size == 0) return static_cast<int32_t>(count);
  if (!destination) return 0;
  const uint32_t fits = count < static_cast<uint32_t>(size) ? count : static_cast<uint32_t>(size);
  for (uint32_t i = 0; i < fits; ++i) {
    const uint32_t c = At(text, i);
    destination.get()[i] = c > 0xFF ? replacement : static_cast<char>(c);
  }
  return fits == count ? static_cast<int32_t>(count) : 0;
}
TITLE_ENTRY(WideCharToMultiByte);

}  // namespace rex::crt
