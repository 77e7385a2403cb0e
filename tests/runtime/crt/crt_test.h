// Guest texts and scratch memory for the C runtime's tests.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "rex/crt.h"
#include "rex/crt/format.h"
#include "support/guest_test.h"

namespace rex::crt::test {

class CrtTest : public rex::test::GuestTest {
 protected:
  uint32_t Alloc(uint32_t size) {
    uint32_t block = CrtHeap().Allocate(size, 16);
    EXPECT_NE(block, 0u);
    std::memset(GuestToHost<uint8_t>(block), 0xCC, size);
    return block;
  }
  GuestPtr<char> Text(std::string_view text) {
    GuestPtr<char> copy(Alloc(static_cast<uint32_t>(text.size() + 1)));
    WriteText(copy, text);
    return copy;
  }
  GuestPtr<char16_t> Wide(std::u16string_view text) {
    GuestPtr<char16_t> copy(Alloc(static_cast<uint32_t>(2 * text.size() + 2)));
    WriteWideText(copy, text);
    return copy;
  }
};

}  // namespace rex::crt::test
