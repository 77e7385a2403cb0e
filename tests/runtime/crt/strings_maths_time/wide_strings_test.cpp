// Wide strings (big-endian 16-bit units in guest memory) and their conversion to narrow text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <thread>
#include <vector>

#include "crt_test.h"
#include "rex/crt/memory_strings.h"
#include "rex/crt/wide_strings.h"

namespace rex::crt::test {
namespace {

using WideStringsTest = CrtTest;

TEST_F(WideStringsTest, UnitsAreBigEndianWhateverTheHost) {
  GuestPtr<char16_t> text = Wide(u"A\u20AC");
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.get());
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x41);
  EXPECT_EQ(bytes[2], 0x20);
  EXPECT_EQ(bytes[3], 0xAC);
  EXPECT_EQ(WideStrLength(text), 2u);
}

TEST_F(WideStringsTest, LengthCopyAndCaselessCompareMatchTheNarrowForms) {
  const char* texts[] = {"", "a", "abc", "ABC", "abd", "Hello World", "_", "A", "ab"};
  for (const char* a : texts) {
    const std::u16string wa(a, a + std::strlen(a));
    EXPECT_EQ(WideStrLength(Wide(wa)), std::strlen(a));
    GuestPtr<char16_t> copy = Block(64).cast<char16_t>();
    EXPECT_EQ(WideStrCopy(copy, Wide(wa)).address(), copy.address());
    EXPECT_EQ(ReadWide(copy), wa);
    for (const char* b : texts) {
      const std::u16string wb(b, b + std::strlen(b));
      EXPECT_EQ(WideStrCompareNoCase(Wide(wa), Wide(wb)), StrCompareNoCase(Narrow(a), Narrow(b))) << a << " " << b;
    }
  }
  // Only A-Z fold; the difference is of 16-bit characters.
  EXPECT_NE(WideStrCompareNoCase(Wide(u"\u00C9"), Wide(u"\u00E9")), 0);
  EXPECT_EQ(WideStrCompareNoCase(Wide(u"x\u4E00"), Wide(u"X\u4E01")), -1);
  EXPECT_GT(WideStrCompareNoCase(Wide(u"\uFFFF"), Wide(u"z")), 0);
}

TEST_F(WideStringsTest, WideStrToIntAgreesWithTheNarrowForm) {
  for (const char* text : {"0", "123", "-45", "+6", "  7", "12ab", "abc", "", "4294967297", "-2147483649"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WideStrToInt(Wide(std::u16string(text, text + std::strlen(text)))), StrToInt(Narrow(text)));
  }
  EXPECT_EQ(WideStrToInt(Wide(u"\u00A012")), 12);   // the wide no-break space is white space
  EXPECT_EQ(WideStrToInt(Wide(u"\u300012")), 0);    // an ideographic space is not
  EXPECT_EQ(WideStrToInt(Wide(u"\uFF11")), 0);      // nor is a full-width digit a digit
}

TEST_F(WideStringsTest, TokenizerSplitsAsGlibcAndKeepsItsPlacePerThread) {
  const std::u16string delimiters = u" ,;";
  for (const std::u16string text : {u"one two,three", u",, lead and trail ;;", u"", u" ;,", u"single",
                                    u"a\u00E9b c\u20ACd"}) {
    // glibc's three-argument form, on host wide characters.
    std::wstring host = HostWide(text);
    const std::wstring host_delimiters = HostWide(delimiters);
    std::vector<std::wstring> expected;
    wchar_t* state = nullptr;
    for (wchar_t* t = std::wcstok(host.data(), host_delimiters.c_str(), &state); t;
         t = std::wcstok(nullptr, host_delimiters.c_str(), &state)) {
      expected.emplace_back(t);
    }
    std::vector<std::wstring> got;
    GuestPtr<char16_t> guest_delimiters = Wide(delimiters);
    for (GuestPtr<char16_t> t = WideStrTokenize(Wide(text), guest_delimiters); t;
         t = WideStrTokenize(nullptr, guest_delimiters)) {
      got.push_back(HostWide(ReadWide(t)));
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(WideStrTokenize(nullptr, guest_delimiters));  // stays at the end
  }
  // Another thread's tokenizer does not move this one's place.
  GuestPtr<char16_t> guest_delimiters = Wide(u" ");
  EXPECT_EQ(ReadWide(WideStrTokenize(Wide(u"a b c"), guest_delimiters)), u"a");
  GuestPtr<char16_t> other = Wide(u"x y");
  std::thread([&] {
    EXPECT_FALSE(WideStrTokenize(nullptr, guest_delimiters));
    EXPECT_EQ(ReadWide(WideStrTokenize(other, guest_delimiters)), u"x");
  }).join();
  EXPECT_EQ(ReadWide(WideStrTokenize(nullptr, guest_delimiters)), u"b");
}

TEST_F(WideStringsTest, MultiByteConversionInTheCLocaleKeepsLatin1) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  // ASCII: as glibc.
  const std::u16string ascii = u"plain text";
  const std::wstring host = HostWide(ascii);
  char host_out[32];
  const size_t host_count = std::wcstombs(host_out, host.c_str(), sizeof(host_out));
  GuestPtr<char> out = Block(32);
  EXPECT_EQ(WideStrToMultiByte(nullptr, Wide(ascii), 0), host_count);
  EXPECT_EQ(WideStrToMultiByte(out, Wide(ascii), 32), host_count);
  EXPECT_STREQ(out.get(), host_out);
  // Latin-1: the runtime keeps each character as its byte, where glibc's C locale refuses it.
  EXPECT_EQ(std::wcstombs(host_out, L"caf\u00E9", sizeof(host_out)), static_cast<size_t>(-1));
  EXPECT_EQ(WideStrToMultiByte(out, Wide(u"caf\u00E9\u00FF"), 32), 5u);
  EXPECT_STREQ(out.get(), "caf\xE9\xFF");
  // Beyond 255 both fail, and nothing is measured either.
  EXPECT_EQ(std::wcstombs(host_out, L"\u20AC", sizeof(host_out)), static_cast<size_t>(-1));
  EXPECT_EQ(WideStrToMultiByte(out, Wide(u"ok\u20AC"), 32), kConversionFailed);
  EXPECT_EQ(WideStrToMultiByte(nullptr, Wide(u"ok\u0100"), 0), kConversionFailed);
  // A short count cuts the text without a terminator, as glibc does.
  GuestPtr<char> cut = Block(8, 0x55);
  EXPECT_EQ(WideStrToMultiByte(cut, Wide(u"abcdef"), 3), 3u);
  EXPECT_EQ(std::string(cut.get(), 4), "abc\x55");
  EXPECT_EQ(WideStrToMultiByte(cut, Wide(u""), 0), 0u);
  EXPECT_EQ(static_cast<uint8_t>(cut.get()[0]), 'a');  // count 0 writes nothing
}

TEST_F(WideStringsTest, SystemConversionReplacesWhatLatin1Lacks) {
  GuestPtr<be<uint32_t>> used = Block(4).cast<be<uint32_t>>();
  GuestPtr<char16_t> text = Wide(u"a\u00E9\u20AC!");
  // Measuring: length -1 counts the terminator too.
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, nullptr, 0, nullptr, used), 5);
  EXPECT_EQ(used->get(), 1u);
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, 2, nullptr, 0, nullptr, used), 2);
  EXPECT_EQ(used->get(), 0u);

  GuestPtr<char> out = Block(16, 0x55);
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, out, 16, nullptr, used), 5);
  EXPECT_EQ(std::string(out.get(), 6), std::string("a\xE9?!\0\x55", 6));
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text, 4, out, 16, Narrow("#"), nullptr), 4);
  EXPECT_EQ(std::string(out.get(), 4), "a\xE9#!");

  // Too small: 0, and nothing past the given size.
  GuestPtr<char> small = Block(8, 0x55);
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, small, 3, nullptr, nullptr), 0);
  EXPECT_EQ(static_cast<uint8_t>(small.get()[3]), 0x55);
  // Bad arguments.
  EXPECT_EQ(WideCharToMultiByte(0, 0, nullptr, -1, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, out, -1, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, -2, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(0, 0, text, -1, nullptr, 16, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace rex::crt::test
