// The printf and scanf families: case tables against the host C library where the rules agree, and
// the console's own rules where they differ; the table entries read variadic arguments by the calling
// convention.
#include <cstdio>

#include "crt_test.h"
#include "rex/crt/scan.h"
#include "rex/kernel/errors.h"

namespace rex::crt::test {
namespace {

class FormatTest : public CrtTest {
 protected:
  std::string Counted(std::string_view format, std::initializer_list<FormatArg> args, int32_t* result = nullptr,
                      uint32_t count = 512) {
    GuestPtr<char> buffer(Alloc(count + 1));
    int32_t n = FormatCounted(buffer, count, Text(format), args);
    if (result) *result = n;
    return std::string(buffer.get(), n < 0 ? count : static_cast<size_t>(n));
  }
};

TEST_F(FormatTest, AgreesWithTheHostLibraryOnSharedRules) {
  GuestPtr<char> word = Text("word");
  struct Case {
    const char* format;
    int32_t a;
    int32_t b;
  } const ints[] = {{"%d|%i", 42, -42},       {"%5d|%-5d|", 7, -7},   {"%05d|%+d", -12, 12},
                    {"% d|%.3d", 5, 5},       {"%x|%X", 0xBEEF, 255}, {"%#x|%#o", 255, 8},
                    {"%08.3d|%u", 5, -1},     {"%*d|", 6, 33},        {"%-*d|", 4, 1},
                    {"%hd|%hu", 70000, -1},   {"100%%|%c", 'A', 0},   {"%.0d|%3c", 0, 'z'}};
  for (const Case& c : ints) {
    SCOPED_TRACE(c.format);
    char expected[128];
    std::snprintf(expected, sizeof(expected), c.format, c.a, c.b);
    EXPECT_EQ(Counted(c.format, {c.a, c.b}), expected);
  }
  struct RealCase {
    const char* format;
    double value;
  } const reals[] = {{"%f", 3.14159},  {"%.2f", -2.005}, {"%10.3f|", 1.5},  {"%-10.1f|", 1.25},
                     {"%+f", 0.0},     {"%g", 0.0001},   {"%g", 123456.0}, {"%G", 1e-3},
                     {"%#.0f", 1.0},   {"%010.2f", -3.5}, {"%f", 1e20},     {"%f", -0.0}};
  for (const RealCase& c : reals) {
    SCOPED_TRACE(c.format);
    char expected[128];
    std::snprintf(expected, sizeof(expected), c.format, c.value);
    EXPECT_EQ(Counted(c.format, {c.value}), expected);
  }
  EXPECT_EQ(Counted("[%s][%6s][%-6s][%.2s]", {word, word, word, word}), "[word][  word][word  ][wo]");
  // Integer fields wider than any small buffer keep their whole width.
  ListArgs wide_field{300, -7};
  EXPECT_EQ(FormatText("%*d", wide_field), std::string(298, ' ') + "-7");
  ListArgs long_precision{200, 5u};
  EXPECT_EQ(FormatText("%.*x", long_precision), std::string(199, '0') + "5");
}

TEST_F(FormatTest, FollowsTheConsolesRulesWhereTheyDiffer) {
  GuestPtr<char> narrow = Text("abc");
  GuestPtr<char16_t> wide = Wide(u"d\u00e9f\u4e2d");
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  } const cases[] = {
      {"%e", {1234.5}, "1.234500e+003"},                      // three exponent digits
      {"%E|%.1e", {-0.00012, 5e100}, "-1.200000E-004|5.0e+100"},
      {"%g|%12.3e|", {1e-10, 2.0}, "1e-010|  2.000e+000|"},
      {"%ld", {int64_t(0x100000005)}, "5"},                   // long is 32 bits
      {"%lld|%I64d|%I64x", {int64_t(-5000000000), int64_t(1) << 40, uint64_t(0xABCDEF0123)},
       "-5000000000|1099511627776|abcdef0123"},
      {"%I32d", {int64_t(0x1FFFFFFFF)}, "-1"},
      {"[%s]", {GuestPtr<char>(nullptr)}, "[(null)]"},        // a null string
      {"%S|%ls|%hs", {wide, wide, narrow}, "d\xe9" "f?|d\xe9" "f?|abc"},  // %S is the other width
      {"%C%c", {uint32_t(0x4e2d), uint32_t('x')}, "?x"},
      {"%p", {uint32_t(0x4000ABCD)}, "4000ABCD"},
      {"a%yb%n%", {1}, "a%yb%n%"},                            // unknown directives are copied
      {"%5.1q", {}, "%5.1q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ListArgs args(c.args);
    GuestPtr<char> buffer(Alloc(256));
    int32_t n = FormatCounted(buffer, 255, Text(c.format), args);
    ASSERT_GE(n, 0);
    EXPECT_EQ(std::string(buffer.get(), static_cast<size_t>(n)), c.expected);
  }
}

TEST_F(FormatTest, CountedFormatterStopsAtTheCount) {
  GuestPtr<char> buffer(Alloc(16));
  // Fits with room: a terminator follows.
  EXPECT_EQ(FormatCounted(buffer, 8, Text("%d"), {1234}), 4);
  EXPECT_STREQ(buffer.get(), "1234");
  // Fills the count exactly: no terminator (the byte after keeps its value).
  std::memset(buffer.get(), '#', 16);
  EXPECT_EQ(FormatCounted(buffer, 4, Text("%d"), {1234}), 4);
  EXPECT_EQ(std::string(buffer.get(), 6), "1234##");
  // Does not fit: the first count characters, no terminator, -1.
  std::memset(buffer.get(), '#', 16);
  EXPECT_EQ(FormatCounted(buffer, 3, Text("%d"), {1234}), -1);
  EXPECT_EQ(std::string(buffer.get(), 5), "123##");
  // Count 0 writes nothing.
  std::memset(buffer.get(), '#', 16);
  EXPECT_EQ(FormatCounted(buffer, 0, Text("x"), {}), -1);
  EXPECT_EQ(FormatCounted(buffer, 0, Text(""), {}), 0);
  EXPECT_EQ(buffer.get()[0], '#');
  // The wide form counts 16-bit units and writes them big-endian.
  GuestPtr<char16_t> wide(Alloc(32));
  std::memset(wide.get(), 0xEE, 32);
  EXPECT_EQ(FormatWideCounted(wide, 3, Wide(u"%s%d"), {Wide(u"\u00e9"), 42}), 3);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(wide.get());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0xE9, 0, '4', 0, '2', 0xEE, 0xEE}));
  EXPECT_EQ(FormatWideCounted(wide, 8, Wide(u"%S|%c"), {Text("ab"), uint32_t(0x4e2d)}), 4);
  EXPECT_EQ(ReadWideText(wide), u"ab|\u4e2d");
}

TEST_F(FormatTest, VariadicEntryReadsIntegersDoublesStringsAndStackArguments) {
  GuestPtr<char> buffer(Alloc(128));
  GuestPtr<char> format = Text("%d %.2f %s %d %.1f %d %lld %d");
  // Positions: 0 buffer, 1 count, 2 format, 3 int, 4 double (f1), 5 string, 6 int, 7 double (f2),
  // 8 int (memory), 9 64-bit (memory), 10 int (memory).
  ctx_.r[3] = buffer.address();
  ctx_.r[4] = 128;
  ctx_.r[5] = format.address();
  ctx_.r[6] = uint64_t(-7);
  ctx_.r[7] = 0xDEAD;  // the double's integer position: not read
  ctx_.f[1] = 2.5;
  ctx_.r[8] = Text("str").address();
  ctx_.r[9] = 9;
  ctx_.r[10] = 0xBEEF;
  ctx_.f[2] = -0.25;
  uint32_t r1 = static_cast<uint32_t>(ctx_.r[1]);
  Store<uint64_t>(r1 + 0x10 + 8 * 8, 0xFFFFFFFF00000011ull);  // an int: the low word counts
  Store<uint64_t>(r1 + 0x10 + 8 * 9, uint64_t(-6000000000ll));
  Store<uint64_t>(r1 + 0x10 + 8 * 10, 12);
  SnprintfEntry.entry(ctx_, base_);
  EXPECT_EQ(static_cast<int32_t>(ctx_.r[3]), 36);
  EXPECT_STREQ(buffer.get(), "-7 2.50 str 9 -0.2 17 -6000000000 12");

  // Through a guest argument list: doublewords.
  uint32_t list = Alloc(32);
  Store<uint64_t>(list, 5);
  Store<double>(list + 8, 0.5);
  Store<uint64_t>(list + 16, Text("x").address());
  EXPECT_EQ(VSnprintf(buffer, 128, Text("%d/%g/%s"), list), 7);
  EXPECT_STREQ(buffer.get(), "5/0.5/x");

  // StringPrintf: the result string through the hidden address in r3.
  uint32_t result = Alloc(sizeof(stl::StlString));
  ctx_.r[3] = result;
  ctx_.r[4] = Text("%s and %d, more than fifteen").address();
  ctx_.r[5] = Text("one").address();
  ctx_.r[6] = 2;
  StringPrintfEntry.entry(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], result);
  GuestPtr<stl::StlString> text(result);
  EXPECT_EQ(std::string(stl::CStr(text).get()), "one and 2, more than fifteen");
  stl::Destroy(text);
  stl::StlString direct = StringPrintf(Text("plain"));
  GuestPtr<stl::StlString> held(Alloc(sizeof(stl::StlString)));
  std::memcpy(held.get(), &direct, sizeof(direct));
  EXPECT_EQ(std::string(stl::CStr(held).get()), "plain");
  stl::Destroy(held);
}

TEST_F(FormatTest, StandardOutputGoesToTheLog) {
  ctx_.r[3] = Text("score %d\n").address();
  ctx_.r[4] = 77;
  PrintfEntry.entry(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], 9u);
  EXPECT_TRUE(Logged("stdout: score 77"));
}

class ScanTest : public CrtTest {};

TEST_F(ScanTest, AgreesWithTheHostLibrary) {
  struct Case {
    const char* input;
    const char* format;
  } const cases[] = {
      {"12 -34", "%d %d"},      {"0x1f 017", "%i %i"},   {"ff 12", "%x %o"},   {"  +5abc", "%d%d"},
      {"abc", "%d"},            {"", "%d"},              {"   ", "%d"},         {"7,8", "%d,%d"},
      {"7;8", "%d,%d"},         {"12345", "%2d%3d"},     {"-", "%d"},          {"9", "%*d%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.format);
    int32_t a = 0, b = 0;
    int expected = std::sscanf(c.input, c.format, &a, &b);
    if (std::string(c.format) == "%*d%d") expected = std::sscanf(c.input, c.format, &b);
    uint32_t out = Alloc(8);
    Store<int32_t>(out, 0);
    Store<int32_t>(out + 4, 0);
    std::vector<FormatArg> args = {GuestPtr<int32_t>(out), GuestPtr<int32_t>(out + 4)};
    if (std::string(c.format) == "%*d%d") args = {GuestPtr<int32_t>(out + 4)};
    ListArgs list(args);
    EXPECT_EQ(Scan(Text(c.input), Text(c.format), list), expected);
    EXPECT_EQ(Load<int32_t>(out), a);
    EXPECT_EQ(Load<int32_t>(out + 4), b);
  }
  // Texts, characters, sets, reals and counts.
  char word[16] = {}, chars[4] = {}, set[16] = {};
  float real = 0;
  double precise = 0;
  int consumed = 0;
  const char* input = " hello xyz123 2.5e1 -0.125";
  int expected = std::sscanf(input, "%s %3c%[0-9] %f %lf%n", word, chars, set, &real, &precise, &consumed);
  uint32_t out = Alloc(64);
  ListArgs list({GuestPtr<char>(out), GuestPtr<char>(out + 16), GuestPtr<char>(out + 20), GuestPtr<float>(out + 36),
                 GuestPtr<double>(out + 40), GuestPtr<int32_t>(out + 48)});
  EXPECT_EQ(Scan(Text(input), Text("%s %3c%[0-9] %f %lf%n"), list), expected);
  EXPECT_STREQ(GuestToHost<char>(out), word);
  EXPECT_EQ(std::string(GuestToHost<char>(out + 16), 3), std::string(chars, 3));
  EXPECT_STREQ(GuestToHost<char>(out + 20), set);
  EXPECT_EQ(Load<float>(out + 36), real);
  EXPECT_EQ(Load<double>(out + 40), precise);
  EXPECT_EQ(Load<int32_t>(out + 48), consumed);
}

TEST_F(ScanTest, WideFormsAndTheVariadicEntry) {
  uint32_t out = Alloc(32);
  ListArgs list({GuestPtr<int32_t>(out), GuestPtr<char16_t>(out + 4), GuestPtr<char>(out + 16)});
  EXPECT_EQ(ScanWide(Wide(u"42 \u00e9t\u00e9 ab"), Wide(u"%d %s %S"), list), 3);
  EXPECT_EQ(Load<int32_t>(out), 42);
  EXPECT_EQ(ReadWideText(GuestPtr<char16_t>(out + 4)), u"\u00e9t\u00e9");
  EXPECT_STREQ(GuestToHost<char>(out + 16), "ab");

  // The table entry: destinations from the variadic positions, a 64-bit and a short one.
  ctx_.r[3] = Text("-9 300000 77000").address();
  ctx_.r[4] = Text("%d %I64d %hd").address();
  ctx_.r[5] = out;
  ctx_.r[6] = out + 8;
  ctx_.r[7] = out + 16;
  StrScanEntry.entry(ctx_, base_);
  EXPECT_EQ(ctx_.r[3], 3u);
  EXPECT_EQ(Load<int32_t>(out), -9);
  EXPECT_EQ(Load<int64_t>(out + 8), 300000);
  EXPECT_EQ(Load<int16_t>(out + 16), static_cast<int16_t>(77000));
  // Past the input: -1; a mismatch before any field: 0.
  EXPECT_EQ(StrScan(Text(""), Text("%d")), -1);
  ListArgs none({GuestPtr<int32_t>(out)});
  EXPECT_EQ(Scan(Text("x"), Text("%d"), none), 0);
}

}  // namespace
}  // namespace rex::crt::test
