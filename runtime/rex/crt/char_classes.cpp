#include "rex/crt/char_classes.h"

namespace rex::crt {
namespace {
bool InByteRange(int32_t c) { return c >= 0 && c <= 0xFF; }
}  // namespace

int32_t CharToUpperBody(int32_t character) {
  return InByteRange(character) ? static_cast<int32_t>(FoldToUpper(static_cast<uint32_t>(character))) : character;
}
TITLE_ENTRY(CharToUpper);

int32_t CharToLowerBody(int32_t character) {
  return InByteRange(character) ? static_cast<int32_t>(FoldToLower(static_cast<uint32_t>(character))) : character;
}
TITLE_ENTRY(CharToLower);

uint32_t WideCharToUpperBody(uint32_t character) { return FoldToUpper(character); }
TITLE_ENTRY(WideCharToUpper);

uint32_t WideCharToLowerBody(uint32_t character) { return FoldToLower(character); }
TITLE_ENTRY(WideCharToLower);

int32_t CharIsSpaceBody(int32_t character) {
  return InByteRange(character) && IsNarrowSpace(static_cast<uint32_t>(character)) ? 1 : 0;
}
TITLE_ENTRY(CharIsSpace);

int32_t WideCharIsSpaceBody(uint32_t character) { return IsWideSpace(character) ? 1 : 0; }
TITLE_ENTRY(WideCharIsSpace);

}  // namespace rex::crt
