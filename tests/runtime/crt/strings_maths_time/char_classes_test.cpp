// Character classes and case: the "C" locale of glibc for narrow characters and ASCII, the runtime's
// own choice for the wide characters 0x80-0xFF.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cwctype>

#include "crt_test.h"
#include "rex/crt/char_classes.h"

namespace rex::crt::test {
namespace {

using CharClassesTest = CrtTest;

TEST_F(CharClassesTest, NarrowCaseAndSpaceMatchTheCLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (int c = -1; c <= 255; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(CharToUpper(c), std::toupper(c));
    EXPECT_EQ(CharToLower(c), std::tolower(c));
    EXPECT_EQ(CharIsSpace(c) != 0, std::isspace(c) != 0);
  }
  // Values outside the byte range pass unchanged and are not white space.
  for (int c : {-129, 256, 256 + 'a', 0x10020}) {
    EXPECT_EQ(CharToUpper(c), c);
    EXPECT_EQ(CharToLower(c), c);
    EXPECT_EQ(CharIsSpace(c), 0);
  }
}

TEST_F(CharClassesTest, WideCaseChangesOnlyBasicLatinLetters) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (uint32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(WideCharToUpper(c), static_cast<uint32_t>(std::towupper(c))) << c;
    EXPECT_EQ(WideCharToLower(c), static_cast<uint32_t>(std::towlower(c))) << c;
  }
  for (uint32_t c : {0xC9u, 0xE9u, 0xFFu, 0x100u, 0x3B1u, 0x410u, 0xFF41u, 0xFFFFu}) {
    EXPECT_EQ(WideCharToUpper(c), c) << c;
    EXPECT_EQ(WideCharToLower(c), c) << c;
  }
}

TEST_F(CharClassesTest, WideSpaceIsTheSixPlusNextLineAndNoBreakSpace) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (uint32_t c = 0; c < 0x80; ++c) EXPECT_EQ(WideCharIsSpace(c) != 0, std::iswspace(c) != 0) << c;
  for (uint32_t c = 0x80; c <= 0xFFFF; ++c) {
    EXPECT_EQ(WideCharIsSpace(c), c == 0x85 || c == 0xA0 ? 1 : 0) << c;
  }
}

}  // namespace
}  // namespace rex::crt::test
