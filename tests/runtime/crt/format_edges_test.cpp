// Corners of the formatter and the scanner: many doubles through the register entry, flag and width
// combinations against the host library (exponents widened to three digits), and scans at the end of
// their input.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "crt_test.h"
#include "rex/crt/scan.h"

namespace rex::crt::test {
namespace {

class FormatEdgesTest : public CrtTest {};

// The host library's text with every exponent given at least three digits.
std::string HostWithWideExponent(const char* format, double value) {
  char text[128];
  std::snprintf(text, sizeof(text), format, value);
  std::string out = text;
  for (size_t e = out.find_first_of("eE"); e != std::string::npos; e = out.find_first_of("eE", e + 1)) {
    if (e + 2 >= out.size() || (out[e + 1] != '+' && out[e + 1] != '-')) continue;
    size_t digits = 0;
    while (e + 2 + digits < out.size() && std::isdigit(static_cast<unsigned char>(out[e + 2 + digits]))) ++digits;
    if (digits < 3) out.insert(e + 2, 3 - digits, '0');
  }
  return out;
}

TEST_F(FormatEdgesTest, RealsWithFlagsWidthsAndPrecisions) {
  const char* formats[] = {"[%10.3e]", "[%-12.2E]", "[%+.0e]", "[%#.0e]", "[%012.4e]", "[% g]", "[%#g]",
                           "[%-8.3g]", "[%+08.2f]", "[%010.3f]", "[%.0f]", "[%G]"};
  const double values[] = {0.0, -0.0, 1.5, -2.25e-7, 123456789.0, 9.9999999e99, 1e30, 5e-324};
  for (const char* format : formats) {
    for (double value : values) {
      SCOPED_TRACE(std::string(format) + " " + std::to_string(value));
      GuestPtr<char> buffer(Alloc(160));
      int32_t n = FormatCounted(buffer, 159, Text(format), {value});
      ASSERT_GE(n, 0);
      std::string expected = HostWithWideExponent(format, value);
      std::string got(buffer.get(), static_cast<size_t>(n));
      // A padded field whose exponent grew keeps its width when there was padding to take from.
      char plain[128];
      std::snprintf(plain, sizeof(plain), format, value);
      if (std::string(plain).size() == expected.size()) {
        EXPECT_EQ(got, expected);
      } else {
        EXPECT_LE(got.size(), expected.size());
        EXPECT_GE(got.size(), std::string(plain).size());
      }
    }
  }
}

TEST_F(FormatEdgesTest, NonFiniteRealsAndIntegerFlagsAgreeWithTheHostLibrary) {
  struct Case {
    const char* format;
    double value;
  } const reals[] = {{"[%8.2f]", INFINITY}, {"[%-8e]", -INFINITY}, {"[%08g]", NAN}, {"[%+f]", INFINITY}};
  for (const auto& c : reals) {
    SCOPED_TRACE(c.format);
    char expected[64];
    std::snprintf(expected, sizeof(expected), c.format, c.value);
    GuestPtr<char> buffer(Alloc(64));
    int32_t n = FormatCounted(buffer, 63, Text(c.format), {c.value});
    EXPECT_EQ(std::string(buffer.get(), static_cast<size_t>(std::max(n, 0))), expected);
  }
  struct IntCase {
    const char* format;
    int32_t value;
  } const integers[] = {{"[%#x]", 0},      {"[%#o]", 8},        {"[%-+6d]", 42},   {"[% 05d]", -7},
                        {"[%.0d]", 0},     {"[%8.5x]", 0xabc},  {"[%#10X]", 255},  {"[%u]", -1},
                        {"[%-010d]", -12}, {"[%+.3i]", 5},      {"[%hd]", 70000},  {"[%hu]", -1}};
  for (const auto& c : integers) {
    SCOPED_TRACE(c.format);
    char expected[64];
    std::snprintf(expected, sizeof(expected), c.format, c.value);
    GuestPtr<char> buffer(Alloc(64));
    int32_t n = FormatCounted(buffer, 63, Text(c.format), {c.value});
    EXPECT_EQ(std::string(buffer.get(), static_cast<size_t>(std::max(n, 0))), expected);
  }
}

TEST_F(FormatEdgesTest, DoublesPastTheLastFloatRegisterComeFromMemory) {
  // Fourteen doubles after the three named arguments: thirteen in f1-f13, the last at its home.
  std::string format;
  for (int i = 0; i < 14; ++i) format += "%g ";
  GuestPtr<char> buffer(Alloc(256));
  ctx_.r[3] = buffer.address();
  ctx_.r[4] = 256;
  ctx_.r[5] = Text(format).address();
  for (int i = 0; i < 13; ++i) ctx_.f[1 + i] = i + 0.5;
  uint32_t r1 = static_cast<uint32_t>(ctx_.r[1]);
  for (int position = 8; position < 16; ++position) Store<double>(r1 + 0x10 + 8 * position, -1.0);
  Store<double>(r1 + 0x10 + 8 * 16, 99.25);  // position 3 + 13
  SnprintfEntry.entry(ctx_, base_);
  EXPECT_STREQ(buffer.get(), "0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5 10.5 11.5 12.5 99.25 ");
}

TEST_F(FormatEdgesTest, WideEntriesReadVariadicArguments) {
  GuestPtr<char16_t> buffer(Alloc(64));
  ctx_.r[3] = buffer.address();
  ctx_.r[4] = 32;
  ctx_.r[5] = Wide(u"%d:%s:%.1f:%S").address();
  ctx_.r[6] = 12;
  ctx_.r[7] = Wide(u"\u00e9\u4e2d").address();
  ctx_.f[1] = 0.75;
  ctx_.r[9] = Text("n").address();
  WideSnprintfEntry.entry(ctx_, base_);
  EXPECT_EQ(static_cast<int32_t>(ctx_.r[3]), 11);
  EXPECT_EQ(ReadWideText(buffer), u"12:\u00e9\u4e2d:0.8:n");
  // Sprintf: two named arguments.
  GuestPtr<char> narrow(Alloc(32));
  ctx_.r[3] = narrow.address();
  ctx_.r[4] = Text("%s=%x").address();
  ctx_.r[5] = Text("k").address();
  ctx_.r[6] = 0xBEEF;
  SprintfEntry.entry(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], 6u);
  EXPECT_STREQ(narrow.get(), "k=beef");
}

TEST_F(FormatEdgesTest, ScansThatRunOutOfInput) {
  uint32_t out = Alloc(32);
  struct Case {
    const char* input;
    const char* format;
  } const cases[] = {{"", "%s"}, {"  \t\n", "%d %d"}, {"5", "%d %d"}, {"", "abc"}, {"ab", "abc%d"},
                     {"", "%c"}, {"1 2", "%d %s %d"}, {"", "%[a-z]"}, {"", "%n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.format);
    char scratch[4][16] = {};
    int expected = std::sscanf(c.input, c.format, scratch[0], scratch[1], scratch[2], scratch[3]);
    ListArgs list({GuestPtr<char>(out), GuestPtr<char>(out + 8), GuestPtr<char>(out + 16), GuestPtr<char>(out + 24)});
    EXPECT_EQ(Scan(Text(c.input), Text(c.format), list), expected);
  }
  ListArgs wide_list({GuestPtr<int32_t>(out)});
  EXPECT_EQ(ScanWide(Wide(u" "), Wide(u"%d"), wide_list), -1);
}

}  // namespace
}  // namespace rex::crt::test
