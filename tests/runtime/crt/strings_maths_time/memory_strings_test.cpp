// Memory blocks and narrow strings: against glibc where the rules agree, and the runtime's own rules
// (overlapping copies, exact differences, saturating StrToInt) where they do not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "crt_test.h"
#include "rex/calls.h"
#include "rex/crt/memory_strings.h"

namespace rex::crt::test {
namespace {

using MemoryStringsTest = CrtTest;

TEST_F(MemoryStringsTest, MemSetFillsWithTheLowByteAndReturnsTheDestination) {
  GuestPtr<char> block = Block(16, 0);
  EXPECT_EQ(MemSet(block.cast<void>(), 0x1A7, 10).address(), block.address());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t>(block.get()[i]), i < 10 ? 0xA7 : 0) << i;
  MemSet(block.cast<void>(), 0, 0);  // count 0 writes nothing
  EXPECT_EQ(static_cast<uint8_t>(block.get()[0]), 0xA7);
}

TEST_F(MemoryStringsTest, OverlappingCopiesMoveInBothDirections) {
  const std::string text = "0123456789abcdef";
  struct Case {
    uint32_t from, to, count;
  } cases[] = {{0, 3, 10}, {3, 0, 10}, {0, 1, 15}, {5, 5, 8}, {2, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " x" << c.count);
    using Copy = GuestPtr<void> (*)(GuestPtr<void>, GuestPtr<void>, uint32_t);
    for (Copy copy : {Copy{[](GuestPtr<void> d, GuestPtr<void> s, uint32_t n) { return MemCopy(d, s, n); }},
                      Copy{[](GuestPtr<void> d, GuestPtr<void> s, uint32_t n) { return MemMove(d, s, n); }}}) {
      GuestPtr<char> guest = Narrow(text);
      std::string host = text;
      std::memmove(host.data() + c.to, host.data() + c.from, c.count);
      GuestPtr<void> result = copy((guest + c.to).cast<void>(), (guest + c.from).cast<void>(), c.count);
      EXPECT_EQ(result.address(), guest.address() + c.to);
      EXPECT_EQ(std::string(guest.get(), text.size()), host);
    }
  }
}

TEST_F(MemoryStringsTest, ComparisonsAgreeWithGlibcAndGiveTheByteDifference) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {{"", ""},           {"abc", "abc"},     {"abc", "abd"},  {"abd", "abc"},   {"ab", "abc"},
               {"abc", "ab"},      {"\xE9", "a"},      {"a", "\xE9"},   {"ABC", "abc"},   {"Hello", "hELLo"},
               {"_", "A"},         {"[", "a"},         {"abc", "ABD"},  {"\xC9", "\xE9"}, {"a\x80", "A\x7F"},
               {"same pre", "same"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
    GuestPtr<char> a = Narrow(c.a);
    GuestPtr<char> b = Narrow(c.b);
    EXPECT_EQ(Sign(StrCompare(a, b)), Sign(std::strcmp(c.a, c.b)));
    EXPECT_EQ(Sign(StrCompareNoCase(a, b)), Sign(strcasecmp(c.a, c.b)));
    for (uint32_t n : {0u, 1u, 2u, 3u, 20u}) {
      EXPECT_EQ(Sign(StrCompareN(a, b, n)), Sign(std::strncmp(c.a, c.b, n))) << n;
      EXPECT_EQ(Sign(StrNCompareNoCase(a, b, n)), Sign(strncasecmp(c.a, c.b, n))) << n;
    }
    const uint32_t both = static_cast<uint32_t>(std::min(std::strlen(c.a), std::strlen(c.b)) + 1);
    EXPECT_EQ(Sign(MemCompare(a.cast<void>(), b.cast<void>(), both)), Sign(std::memcmp(c.a, c.b, both)));
  }
  // The result is the difference of the first mismatching bytes as unsigned values, folded to lower
  // case for the case-insensitive forms.
  EXPECT_EQ(StrCompare(Narrow("\xE9"), Narrow("a")), 0xE9 - 'a');
  EXPECT_EQ(StrCompareN(Narrow("abX"), Narrow("abc"), 3), 'X' - 'c');
  EXPECT_EQ(StrCompareNoCase(Narrow("_"), Narrow("A")), '_' - 'a');
  EXPECT_EQ(StrCompareNoCase(Narrow("\xC9"), Narrow("\xE9")), 0xC9 - 0xE9);  // only A-Z fold
  EXPECT_EQ(MemCompare(Narrow("a\xFF").cast<void>(), Narrow("a\x01").cast<void>(), 2), 0xFE);
  // The same entries through the function table.
  EXPECT_EQ(CallIndirect<int32_t>(StrCompare.address(), Narrow("b"), Narrow("a")), 1);
  EXPECT_EQ(CallIndirect<int32_t>(StrCompareN.address(), Narrow("ab"), Narrow("ac"), 1u), 0);
}

TEST_F(MemoryStringsTest, LengthCopyAndBoundedCopyMatchGlibc) {
  for (const char* text : {"", "a", "several words here"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StrLength(Narrow(text)), std::strlen(text));
    GuestPtr<char> destination = Block(32);
    EXPECT_EQ(StrCopy(destination, Narrow(text)).address(), destination.address());
    EXPECT_STREQ(destination.get(), text);
    for (uint32_t n : {0u, 1u, 5u, 24u}) {
      GuestPtr<char> guest = Block(32);
      char host[32];
      std::memset(host, 0xCC, sizeof(host));
      EXPECT_EQ(StrCopyN(guest, Narrow(text), n).address(), guest.address());
      std::strncpy(host, text, n);
      EXPECT_EQ(std::memcmp(guest.get(), host, sizeof(host)), 0) << n;
    }
  }
}

TEST_F(MemoryStringsTest, SearchesMatchGlibc) {
  const char* text = "the cat sat on the mat";
  GuestPtr<char> guest = Narrow(text);
  for (const char* pattern : {"", "the", "at", "mat", "the mat", "dog", "mats", "t s"}) {
    SCOPED_TRACE(pattern);
    const char* host = std::strstr(text, pattern);
    GuestPtr<char> found = StrStr(guest, Narrow(pattern));
    EXPECT_EQ(found ? found.address() - guest.address() : -1u, host ? host - text : -1u);
  }
  for (int c : {int{'t'}, int{'m'}, int{'z'}, 0, 't' + 256}) {
    SCOPED_TRACE(c);
    const char* host = std::strchr(text, c);
    GuestPtr<char> found = StrFindChar(guest, c);
    EXPECT_EQ(found ? found.address() - guest.address() : -1u, host ? host - text : -1u);
  }
}

TEST_F(MemoryStringsTest, StrToIntReadsLeadingDigitsAndSaturates) {
  // Within the int range the runtime agrees with glibc's atoi.
  for (const char* text : {"0", "42", "-17", "+8", "  \t\n12", "12abc", "abc", "", "-", "+-3", "0x1F", "007",
                           "2147483647", "-2147483648", " - 5", "\xA0" "5"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StrToInt(Narrow(text)), std::atoi(text));
  }
  // Beyond it the value saturates (glibc's result there is undefined).
  EXPECT_EQ(StrToInt(Narrow("2147483648")), INT32_MAX);
  EXPECT_EQ(StrToInt(Narrow("99999999999999999999999")), INT32_MAX);
  EXPECT_EQ(StrToInt(Narrow("-2147483649")), INT32_MIN);
  EXPECT_EQ(StrToInt(Narrow("-99999999999999999999999x")), INT32_MIN);
  EXPECT_EQ(StrToInt(nullptr), 0);
}

}  // namespace
}  // namespace rex::crt::test
