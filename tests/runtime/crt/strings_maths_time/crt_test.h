// A guest space with helpers that put texts into guest memory and read them back.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "rex/be.h"
#include "rex/crt.h"
#include "support/guest_test.h"

namespace rex::crt::test {

class CrtTest : public rex::test::GuestTest {
 protected:
  // A new block of size bytes on the C-runtime heap, filled with fill.
  static GuestPtr<char> Block(uint32_t size, uint8_t fill = 0xCC) {
    GuestPtr<char> block(Malloc(size));
    std::memset(block.get(), fill, size);
    return block;
  }
  // The text with its terminator (bytes as given; embedded zeros end it early for the runtime).
  static GuestPtr<char> Narrow(std::string_view text) {
    GuestPtr<char> block = Block(static_cast<uint32_t>(text.size()) + 1);
    std::memcpy(block.get(), text.data(), text.size());
    block.get()[text.size()] = 0;
    return block;
  }
  // The text as big-endian 16-bit units with a terminator.
  static GuestPtr<char16_t> Wide(std::u16string_view text) {
    GuestPtr<char16_t> block = Block(2 * static_cast<uint32_t>(text.size()) + 2).cast<char16_t>();
    for (size_t i = 0; i < text.size(); ++i) StoreBE<char16_t>(block.get() + i, text[i]);
    StoreBE<char16_t>(block.get() + text.size(), 0);
    return block;
  }
  static std::u16string ReadWide(GuestPtr<char16_t> text) {
    std::u16string out;
    for (const char16_t* p = text.get(); LoadBE<char16_t>(p) != 0; ++p) out.push_back(LoadBE<char16_t>(p));
    return out;
  }
  // The same text as the host's wide characters.
  static std::wstring HostWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
};

inline int Sign(long value) { return (value > 0) - (value < 0); }

}  // namespace rex::crt::test
