// The framework's utilities: random wrappers, parsing and conversion, search and encoding, formatting,
// paths and folders, markup and placeholders.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

#include "framework/images/file_registry.h"
#include "framework/util/markup.h"
#include "framework/util/paths.h"
#include "framework/util/random.h"
#include "framework/util/strings.h"
#include "framework/util/text_format.h"
#include "framework/util/text_search.h"
#include "framework_test_support.h"
#include "rex/containers/frame_text.h"
#include "rex/crt.h"
#include "rex/crt/format.h"
#include "rex/kernel/errors.h"
#include "rex/kernel/file.h"
#include "rex/kernel/vfs.h"
#include "rex/override.h"

namespace title::framework::test {
namespace {

namespace fs = std::filesystem;
using rex::be;
using rex::GuestPtr;
using rex::stl::StlString;
using rex::stl::StlWString;

class UtilTest : public FrameworkTest {
 protected:
  void TearDown() override {
    for (auto s : narrow_) rex::stl::Destroy(s);
    for (auto s : wide_) rex::stl::Destroy(s);
    rex::kernel::VirtualFileSystem::Get().Reset();
    if (!root_.empty()) fs::remove_all(root_);
    FrameworkTest::TearDown();
  }
  // Guest strings that live until the end of the test.
  GuestPtr<StlString> N(std::string_view text) {
    GuestPtr<StlString> s(rex::crt::OperatorNew(sizeof(StlString)));
    rex::stl::Construct(s);
    rex::stl::Assign(s, text);
    narrow_.push_back(s);
    return s;
  }
  GuestPtr<StlWString> W(std::u16string_view text) {
    GuestPtr<StlWString> s(rex::crt::OperatorNew(sizeof(StlWString)));
    rex::stl::Construct(s);
    rex::stl::Assign(s, text);
    wide_.push_back(s);
    return s;
  }
  GuestPtr<char> C(std::string_view text) { return rex::stl::CStr(N(text)); }
  GuestPtr<char16_t> CW(std::u16string_view text) { return rex::stl::CStr(W(text)); }
  // The text of a string returned by value (its buffer released).
  static std::string Take(StlString value) {
    rex::GuestFrame frame(rex::CallingContext());
    rex::stl::FrameText<StlString> holder(frame, value);
    return rex::stl::Read(holder.get());
  }
  static std::u16string Take(StlWString value) {
    rex::GuestFrame frame(rex::CallingContext());
    rex::stl::FrameText<StlWString> holder(frame, value);
    return rex::stl::Read(holder.get());
  }
  // A temporary folder mounted as the title's writable device.
  fs::path MountTitle() {
    root_ = fs::temp_directory_path() / ("vesk-util-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "title");
    fs::create_directories(root_ / "game");
    EXPECT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("title", root_ / "title", true));
    return root_ / "title";
  }
  static void WriteFile(const fs::path& path, std::string_view text = "x") { std::ofstream(path) << text; }

  std::vector<GuestPtr<StlString>> narrow_;
  std::vector<GuestPtr<StlWString>> wide_;
  fs::path root_;
};

// ---- random ---------------------------------------------------------------------------------------

TEST_F(UtilTest, GlobalRandomFollowsTheStandardTwisterWithTheTopBitCleared) {
  for (uint32_t seed : {1u, 4357u, 123456789u}) {
    SeedGlobalRandom(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(GlobalRandom(), static_cast<int32_t>(reference() & 0x7FFFFFFF));
  }
}

TEST_F(UtilTest, GlobalRandomStartsAtTheDefaultSeedAndSeedZeroMeansIt) {
  std::vector<int32_t> initial, zero, default_seed;
  for (int i = 0; i < 8; ++i) initial.push_back(GlobalRandom());
  SeedGlobalRandom(0);
  for (int i = 0; i < 8; ++i) zero.push_back(GlobalRandom());
  SeedGlobalRandom(4357);
  for (int i = 0; i < 8; ++i) default_seed.push_back(GlobalRandom());
  EXPECT_EQ(initial, default_seed);
  EXPECT_EQ(zero, default_seed);
}

TEST_F(UtilTest, GlobalRandomIntAndFloatStayInRange) {
  SeedGlobalRandom(99);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(GlobalRandomInt(1), 0);
    EXPECT_EQ(GlobalRandomInt(0), 0);
    const int32_t die = GlobalRandomInt(6);
    EXPECT_GE(die, 0);
    EXPECT_LE(die, 5);
  }
  // The float is one draw as a fraction of 2^31, times max.
  SeedGlobalRandom(7);
  std::mt19937 reference(7);
  for (int i = 0; i < 200; ++i) {
    const float expected =
        static_cast<float>(static_cast<double>(reference() & 0x7FFFFFFF) / 2147483648.0) * 10.0f;
    const float value = GlobalRandomFloat(10.0f);
    ASSERT_EQ(value, expected);
    ASSERT_GE(value, 0.0f);
    ASSERT_LE(value, 10.0f);
  }
}

// ---- parsing and conversion -----------------------------------------------------------------------

TEST_F(UtilTest, IntegerParsersFollowTheirRulesAndWrapSilently) {
  struct Case {
    std::u16string text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {{u"123", true, 123},   {u"-45", true, -45},   {u"0x1F", true, 31},  {u"0X1f", true, 31},
                        {u"-x10", true, -16},  {u"-", true, 0},       {u"0x", true, 0},     {u"4294967297", true, 1},
                        {u"-0x10", false, 0},  {u"x1F", false, 0},    {u"12a", false, 0},   {u" 12", false, 0},
                        {u"+5", false, 0},     {u"", false, 0},       {u"0x0x1", false, 0}, {u"1F", false, 0}};
  const GuestPtr<be<int32_t>> out(rex::crt::OperatorNew(4));
  for (const Case& c : cases) {
    *out = 77;
    EXPECT_EQ(WStringToInt(W(c.text), out), c.ok) << rex::stl::Utf16ToUtf8(c.text);
    EXPECT_EQ(int32_t{*out}, c.value) << rex::stl::Utf16ToUtf8(c.text);
    std::string narrow(c.text.begin(), c.text.end());
    *out = 77;
    EXPECT_EQ(StringToInt(N(narrow), out), c.ok) << narrow;
    EXPECT_EQ(int32_t{*out}, c.value) << narrow;
  }
  const GuestPtr<be<int64_t>> out64(rex::crt::OperatorNew(8));
  EXPECT_TRUE(WStringToInt64(W(u"4294967297"), out64));
  EXPECT_EQ(int64_t{*out64}, 4294967297);
  EXPECT_TRUE(WStringToInt64(W(u"18446744073709551617"), out64));
  EXPECT_EQ(int64_t{*out64}, 1);
}

TEST_F(UtilTest, DecimalParsersAccumulateDigitByDigit) {
  struct Case {
    std::u16string text;
    bool ok;
    double value;
  };
  const Case cases[] = {{u"2.5", true, 2.5},    {u".5", true, 0.5},    {u"7.", true, 7.0},   {u"-1.25", true, -1.25},
                        {u"1.2.3", false, 0.0}, {u"1e5", false, 0.0},  {u"1,5", false, 0.0}, {u"", false, 0.0},
                        {u"+1", false, 0.0}};
  const GuestPtr<be<double>> out(rex::crt::OperatorNew(8));
  for (const Case& c : cases) {
    *out = 9.0;
    EXPECT_EQ(WStringToDouble(W(c.text), out), c.ok) << rex::stl::Utf16ToUtf8(c.text);
    EXPECT_EQ(double{*out}, c.value) << rex::stl::Utf16ToUtf8(c.text);
    *out = 9.0;
    EXPECT_EQ(StringToDouble(N(std::string(c.text.begin(), c.text.end())), out), c.ok);
    EXPECT_EQ(double{*out}, c.value);
  }
  EXPECT_TRUE(WStringToDouble(W(u"-"), out));
  EXPECT_TRUE(std::signbit(double{*out}));
}

TEST_F(UtilTest, Utf8DecodingAcceptsOnlyWellFormedSequences) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t available;
    int32_t used;
    uint16_t character;
  };
  const Case cases[] = {{{0x41}, 1, 1, 0x41},
                        {{0xC3, 0xA9}, 2, 2, 0xE9},
                        {{0xE2, 0x82, 0xAC}, 3, 3, 0x20AC},
                        {{0xF0, 0x9F, 0x98, 0x80}, 4, 4, 0xF600},  // only the low 16 bits arrive
                        {{0xC0, 0x80}, 2, 0, 0},
                        {{0xED, 0xA0, 0x80}, 3, 0, 0},
                        {{0xEF, 0xBF, 0xBF}, 3, 0, 0},
                        {{0xE2, 0x82}, 2, 0, 0},
                        {{0x82}, 1, 0, 0},
                        {{0xFC, 0x80}, 2, 0, 0},
                        {{0xC3, 0x41}, 2, 0, 0},
                        {{0x41}, 0, 0, 0}};
  for (const Case& c : cases) {
    GuestBytes bytes(std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
    const GuestPtr<GuestPtr<uint8_t>> cursor(rex::crt::OperatorNew(4));
    const GuestPtr<be<uint16_t>> out(rex::crt::OperatorNew(2));
    *cursor = bytes.bytes();
    *out = 0x5555;
    EXPECT_EQ(Utf8DecodeChar(cursor, c.available, out), c.used) << int{c.bytes[0]};
    EXPECT_EQ(cursor->address(), bytes.bytes().address() + static_cast<uint32_t>(c.used));
    EXPECT_EQ(uint16_t{*out}, c.used ? c.character : 0x5555);
  }
}

TEST_F(UtilTest, WideningKeepsByteValuesAndCaseChangesOnlyBasicLatin) {
  EXPECT_EQ(Take(StringToWString(N("\xE9z"))), std::u16string(u"\u00E9z"));
  EXPECT_EQ(Take(StringToWStringForward(N("ab"))), u"ab");
  EXPECT_EQ(Take(WidenString(N("\xFF"))), std::u16string(1, u'\u00FF'));
  EXPECT_EQ(Take(WStringToLower(W(u"\u00C0BC"))), u"\u00C0bc");
  EXPECT_EQ(Take(WStringToUpper(W(u"\u00E9ab\uFFFF"))), u"\u00E9AB\uFFFF");
  EXPECT_EQ(Take(ToUpperCopy(N("a\xE9z"))), "A\xE9Z");
  EXPECT_EQ(Take(ToLowerCopy(N("AbC1"))), "abc1");
  EXPECT_EQ(Take(ToUpperCopyW(W(u"\u00E9x"))), u"\u00E9X");
  EXPECT_EQ(Take(CopyWideStringForward(W(u"copy"))), u"copy");
  EXPECT_EQ(Take(CopyNarrowString(N("same"))), "same");
}

TEST_F(UtilTest, TrimmingRemovesOnlyTheSixSpaceCharacters) {
  EXPECT_EQ(Take(TrimWhitespace(N(" \t\r\nabc d\v\f"))), "abc d");
  EXPECT_EQ(Take(TrimWhitespace(N("\t  \t"))), "");
  EXPECT_EQ(Take(TrimWhitespace(N(""))), "");
  EXPECT_EQ(Take(TrimWhitespace(N("\xA0x\xA0"))), "\xA0x\xA0");
  EXPECT_EQ(Take(TrimWhitespaceW(W(u"\u3000x "))), u"\u3000x");
  EXPECT_EQ(Take(TrimWhitespaceW(W(u" \u00A0x\t"))), u"x");
}

TEST_F(UtilTest, NarrowingFailsToTheEmptyTextAndLongTextsConvertWhole) {
  EXPECT_EQ(Take(WStringToString(W(u"caf\u00E9"))), "caf\xE9");
  EXPECT_EQ(Take(WStringToString(W(u"a\u20ACb"))), "");
  EXPECT_EQ(Take(WStringToStringForward(W(u"a\u20ACb"))), "");
  const std::u16string long_text(20000, u'\u00E9');
  EXPECT_EQ(Take(WStringToString(W(long_text))), std::string(20000, '\xE9'));
  // The ANSI code page: Latin-1, '?' for the rest, any length.
  EXPECT_EQ(Take(WideToNarrow(CW(u"a\u20AC\u00FC"))), "a?\xFC");
  EXPECT_EQ(Take(WideToNarrow(CW(std::u16string(3000, u'x')))), std::string(3000, 'x'));
}

TEST_F(UtilTest, AnUnknownLocaleNameFallsBack) {
  EXPECT_EQ(rex::stl::Read(LocaleName()), "C");
  SetLocaleByName(W(u"klingon"));
  EXPECT_EQ(rex::stl::Read(LocaleName()), "klingon");
  EXPECT_EQ(rex::crt::LocaleNameOf(CurrentLocale()), "C");
  SetLocaleByName(W(u"C"));
  EXPECT_EQ(rex::stl::Read(LocaleName()), "C");
}

// ---- search, encoding and file queries ------------------------------------------------------------

TEST_F(UtilTest, CaseInsensitiveSearchAndPrefix) {
  EXPECT_EQ(StrFindNoCase(C("Hello World"), C("WORLD")), 6);
  EXPECT_EQ(StrFindNoCase(C("abc"), C("abcd")), -1);
  EXPECT_EQ(StrFindNoCase(C(""), C("")), -1);
  EXPECT_EQ(StrFindNoCase(C("abc"), C("")), 0);
  EXPECT_EQ(StrFindNoCase(C("aaab"), C("AAB")), 1);
  EXPECT_TRUE(StrStartsWithNoCase(C("Foobar"), C("FOO"), 10));
  EXPECT_FALSE(StrStartsWithNoCase(C("Fo"), C("Foo"), 10));
  EXPECT_TRUE(StrStartsWithNoCase(C("Foobar"), C("Fxx"), 1));
  EXPECT_TRUE(StrStartsWithNoCase(C("x"), C("y"), 0));
  EXPECT_FALSE(StrStartsWithNoCase(C("Foobar"), C("Fxx"), 2));
}

TEST_F(UtilTest, UrlEncodingEscapesOnlyItsSevenCharacters) {
  EXPECT_EQ(Take(UrlEncode(N("a b&c?"))), "a+b%26c%3F");
  EXPECT_EQ(Take(UrlEncode(N("\t\n\r"))), "%09%0A%0D");
  EXPECT_EQ(Take(UrlEncode(N("100%+1"))), "100%25%2B1");
  EXPECT_EQ(Take(UrlEncode(N("\xE9/=#\x01"))), "\xE9/=#\x01");
}

TEST_F(UtilTest, FileModifiedTimeInSecondsSince1970) {
  const fs::path title = MountTitle();
  WriteFile(title / "ten.txt");
  struct utimbuf times{10, 10};
  ASSERT_EQ(::utime((title / "ten.txt").c_str(), &times), 0);
  EXPECT_EQ(GetFileModifiedTime(N("title:\\ten.txt")), 10);
  EXPECT_EQ(GetFileModifiedTime(N("title:\\missing.txt")), 0);
}

// The registry's FindFile, doubled: the name "here" is registered.
uint64_t g_find_calls = 0;
void FindFileDouble(rex::PPCContext& ctx, uint8_t* base) {
  ++g_find_calls;
  const std::string name = reinterpret_cast<const char*>(base + static_cast<uint32_t>(ctx.r[4]));
  ctx.r[3] = name == "here" ? 1 : 0;
}

TEST_F(UtilTest, RegistryQuestionsNeedARegistry) {
  rex::FunctionTable::Get().Set(FileRegistryFindFile.address(), &FindFileDouble, "FileRegistryFindFile");
  g_find_calls = 0;
  *GlobalFileRegistryPointer() = GuestPtr<FileRegistry>();
  EXPECT_FALSE(IsRegisteredFile(N("here")));
  EXPECT_FALSE(FindRegisteredFile(C("here"), {}, {}));
  EXPECT_EQ(g_find_calls, 0u);
  *GlobalFileRegistryPointer() = GuestPtr<FileRegistry>(rex::crt::OperatorNew(64));
  EXPECT_TRUE(IsRegisteredFile(N("here")));
  EXPECT_FALSE(IsRegisteredFile(N("elsewhere")));
  EXPECT_TRUE(FindRegisteredFile(C("here"), {}, {}));
  EXPECT_EQ(GetFileRegistry(), *GlobalFileRegistryPointer());
  EXPECT_TRUE(ReturnTrueA());
}

TEST_F(UtilTest, APackageReadIsDoneOnlyWhenNoLongerPendingAndWhole) {
  const GuestPtr<PackageReadRecord> record(rex::crt::OperatorNew(sizeof(PackageReadRecord)));
  struct Case {
    uint32_t status, transferred, size;
    bool done;
  };
  const Case cases[] = {{rex::kernel::kErrorIoPending, 100, 100, false},
                        {0, 100, 100, true},
                        {0, 99, 100, false},
                        {0, 0, 0, true},
                        {38, 100, 100, true},  // ended with an error, but every byte arrived
                        {38, 10, 100, false}};
  for (const Case& c : cases) {
    std::memset(record.get(), 0, sizeof(PackageReadRecord));
    record->overlapped.status = c.status;
    record->overlapped.transferred = c.transferred;
    record->fileSize = c.size;
    EXPECT_EQ(FileRegistryIsPackageReadDone(GuestPtr<FileRegistry>(), record), c.done) << c.status << " " << c.transferred;
  }
}

// ---- formatting -----------------------------------------------------------------------------------

TEST_F(UtilTest, FormattingKeepsEveryLengthUpToTheLimitAndCutsPastIt) {
  for (uint32_t length : {0u, 1u, 159u, 160u, 161u, 320u, 321u, 700000u}) {
    rex::crt::ListArgs args{static_cast<int32_t>(length), 7};
    EXPECT_EQ(Take(FormatWideString(CW(u"%*d"), args)).size(), std::max(length, 1u)) << length;
    rex::crt::ListArgs narrow_args{static_cast<int32_t>(length), 7};
    EXPECT_EQ(Take(FormatNarrowString(C("%*d"), narrow_args)).size(), std::max(length, 1u)) << length;
  }
  rex::crt::ListArgs limit{1000000, 7, 310720, 8};
  EXPECT_EQ(Take(FormatNarrowString(C("%*d%*d"), limit)).size(), 1310720u);
  rex::crt::ListArgs args{1000000, 7, 400000, 8};
  const std::u16string cut = Take(FormatWideString(CW(u"%*d%*d"), args));
  EXPECT_EQ(cut.size(), 1310720u);
  EXPECT_EQ(cut.back(), u' ');
  rex::crt::ListArgs exact{160, 5};
  const std::u16string text = Take(FormatWideString(CW(u"%0*d"), exact));
  EXPECT_EQ(text, std::u16string(159, u'0') + u"5");
}

TEST_F(UtilTest, WideFormatsReadWideTextAndTheTableEntryReadsGuestArguments) {
  const GuestPtr<StlWString> result(rex::crt::OperatorNew(sizeof(StlWString)));
  WStrFormat(result, CW(u"<%s> %d/%d"), static_cast<int32_t>(CW(u"wide\u00E9").address()), 3, 4);
  EXPECT_EQ(rex::stl::Read(result), u"<wide\u00E9> 3/4");
  rex::stl::Destroy(result);

  // The register path: result, format, then the variadic arguments.
  const GuestPtr<StlString> narrow(rex::crt::OperatorNew(sizeof(StlString)));
  ctx_.r[3] = narrow.address();
  ctx_.r[4] = C("%s=%d %.2f").address();
  ctx_.r[5] = C("n").address();
  ctx_.r[6] = static_cast<uint64_t>(-12);
  ctx_.f[1] = 2.5;
  StrFormat8Entry.entry(ctx_, base_);
  EXPECT_EQ(rex::stl::Read(narrow), "n=-12 2.50");
  EXPECT_EQ(ctx_.r[3], narrow.address());
  rex::stl::Destroy(narrow);
}

TEST_F(UtilTest, GroupedDigitsFollowTheSeparatorPointer) {
  struct Case {
    int32_t value;
    std::u16string text;
  };
  const Case cases[] = {{0, u"0"},          {999, u"999"},          {1000, u"1,000"},           {-1234567, u"-1,234,567"},
                        {-999, u"-999"},    {100000, u"100,000"},   {-2147483647 - 1, u"-2,147,483,648"}};
  for (const Case& c : cases) EXPECT_EQ(Take(CommaSeparate(c.value)), c.text) << c.value;
  EXPECT_EQ(Take(CommaSeparate64(0)), u"0");
  EXPECT_EQ(Take(CommaSeparate64(1234567)), u"1,234,567");
  EXPECT_EQ(Take(CommaSeparate64(-1234567)), u"-1,234,567");
  EXPECT_EQ(Take(CommaSeparate64(INT64_MIN)), u"-9,223,372,036,854,775,808");

  // A two-character separator: the 64-bit form writes both, the 32-bit form the first.
  *ThousandsSeparator() = CW(u"<>");
  EXPECT_EQ(Take(CommaSeparate(1234567)), u"1<234<567");
  EXPECT_EQ(Take(CommaSeparate64(1234567)), u"1<>234<>567");
}

TEST_F(UtilTest, EachLocaleSeparatorLiesAtItsAddressAndIsUsed) {
  const std::u16string expected[] = {u"1.234.567", u"1.234.567", u"1 234 567", u"1'234'567"};
  for (int locale = 0; locale < 4; ++locale) {
    EXPECT_EQ(LocaleThousandsSeparator(locale).address(), 0x8205EA14u + 4u * static_cast<uint32_t>(locale));
    *ThousandsSeparator() = LocaleThousandsSeparator(locale);
    EXPECT_EQ(Take(CommaSeparate(1234567)), expected[locale]);
    EXPECT_EQ(Take(CommaSeparate64(1234567)), expected[locale]);
  }
  EXPECT_EQ(ThousandsSeparator().address(), 0x827D276Cu);
}

// ---- paths ----------------------------------------------------------------------------------------

TEST_F(UtilTest, FileNamesAndDirectoriesComeFromTheLastSeparator) {
  struct Case {
    std::string path;
    std::string name, bare_name, folder, folder_with_separator;
  };
  const Case cases[] = {{"a/b\\c.txt", "c.txt", "c", "a/b", "a/b\\"},
                        {"a\\b/c", "c", "c", "a\\b", "a\\b/"},
                        {"a.b/c", "c", "c", "a.b", "a.b/"},
                        {"file.txt", "file.txt", "file", "", ""},
                        {".cfg", ".cfg", "", "", ""},
                        {"dir/", "", "", "dir", "dir/"},
                        {"name", "name", "name", "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(Take(ExtractFileName(N(c.path), false)), c.name) << c.path;
    EXPECT_EQ(Take(ExtractFileName(N(c.path), true)), c.bare_name) << c.path;
    EXPECT_EQ(Take(ExtractDirectory(N(c.path), false)), c.folder) << c.path;
    EXPECT_EQ(Take(ExtractDirectory(N(c.path), true)), c.folder_with_separator) << c.path;
  }
  EXPECT_EQ(Take(StripTrailingSeparator(N("dir//"))), "dir/");
  EXPECT_EQ(Take(StripTrailingSeparator(N(""))), "");
  EXPECT_EQ(Take(EnsureTrailingSeparator(N("dir"), true)), "dir\\");
  EXPECT_EQ(Take(EnsureTrailingSeparator(N("dir"), false)), "dir/");
  EXPECT_EQ(Take(EnsureTrailingSeparator(N("dir/"), true)), "dir/");
  EXPECT_EQ(Take(EnsureTrailingSeparator(N(""), true)), "");
}

TEST_F(UtilTest, TheBaseFolderStartsOnTheTitleDeviceAndGetsASeparator) {
  EXPECT_EQ(Take(GetFixedPathString()), "title:\\");
  SetBaseFolder(N("data"));
  EXPECT_EQ(Take(GetFixedPathString()), "data\\");
  SetBaseFolder(N("data/"));
  EXPECT_EQ(Take(GetFixedPathString()), "data/");
  SetBaseFolder(N(""));
  EXPECT_EQ(Take(GetFixedPathString()), "");
}

TEST_F(UtilTest, RelativePathsResolveTheirLeadingDots) {
  struct Case {
    std::string rel, base, resolved;
  };
  const Case cases[] = {{"C:\\img/a.png", "fonts/", "C:\\img/a.png"},
                        {"img/a.png", "fonts/", "fonts/img/a.png"},
                        {"img/a.png", "fonts\\", "fonts\\img\\a.png"},
                        {"./a.png", "fonts", "fonts/a.png"},
                        {"../a.png", "data/fonts/", "data/a.png"},
                        {"../../a", "x/", "a"},
                        {"../a", "../", "../../a"},
                        {"\\abs\\f", "C:\\dir\\", "C:\\abs\\f"},
                        {"a/../b", "d/", "d/a/../b"},
                        {"../a", "C:", "C:a"},
                        {"../a", "\\", "a"}};
  for (const Case& c : cases) EXPECT_EQ(Take(ResolveRelativePath(N(c.rel), N(c.base))), c.resolved) << c.rel;
  EXPECT_EQ(Take(ResolveRelativePathNoBase(N("a.png"))), "a.png");
  EXPECT_EQ(Take(ResolveRelativePathNoBase(N("./x/y.png"))), "x/y.png");
  EXPECT_EQ(Take(ResolveRelativePathNoBase(N("../y.png"))), "y.png");
  EXPECT_EQ(Take(GetFullPath(N("docs/help.htm"))), "game:\\docs\\help.htm");
  EXPECT_EQ(Take(GetFullPath(N("title:/a/b.txt"))), "title:\\a\\b.txt");
}

TEST_F(UtilTest, MakeDirectoryPathCreatesEachLevelInOrder) {
  const fs::path title = MountTitle();
  static std::vector<std::string> requested;
  requested.clear();
  Register(rex::kernel::CreateDirectory);
  ASSERT_TRUE(rex::Override<&rex::kernel::CreateDirectory>([](auto original, GuestPtr<char> path, uint32_t security) {
    requested.push_back(path.get());
    return original(path, security);
  }));
  MakeDirectoryPath(N("title:\\a\\b/c"));
  EXPECT_EQ(requested, (std::vector<std::string>{"title:", "title:\\a", "title:\\a\\b", "title:\\a\\b/c"}));
  EXPECT_TRUE(fs::is_directory(title / "a" / "b" / "c"));
}

TEST_F(UtilTest, DeletingATreeRemovesEverythingButNeverFollowsLinks) {
  const fs::path title = MountTitle();
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  WriteFile(outside / "keep.txt");
  fs::create_directories(title / "tree" / "sub" / "deeper");
  WriteFile(title / "tree" / "a.txt");
  WriteFile(title / "tree" / "sub" / "b.txt");
  WriteFile(title / "tree" / "sub" / "deeper" / "c.txt");
  fs::create_directory_symlink(outside, title / "tree" / "out-link");
  fs::create_symlink(outside / "keep.txt", title / "tree" / "file-link");
  fs::create_directory_symlink(title / "tree" / "sub", title / "tree" / "in-link");
  EXPECT_TRUE(DeleteDirectoryTree(N("title:\\tree")));
  EXPECT_FALSE(fs::exists(title / "tree"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  // A trailing separator names the same folder.
  fs::create_directories(title / "second" / "inner");
  WriteFile(title / "second" / "inner" / "d.txt");
  EXPECT_TRUE(DeleteDirectoryTree(N("title:/second/")));
  EXPECT_FALSE(fs::exists(title / "second"));
}

TEST_F(UtilTest, AnUndeletableFileKeepsItsFolderButTheRestGoes) {
  const fs::path title = MountTitle();
  fs::create_directories(title / "tree" / "sub");
  WriteFile(title / "tree" / "a.txt");
  WriteFile(title / "tree" / "sub" / "locked.txt");
  WriteFile(title / "tree" / "z.txt");
  Register(rex::kernel::DeleteFile);
  ASSERT_TRUE(rex::Override<&rex::kernel::DeleteFile>([](auto original, GuestPtr<char> path) -> uint32_t {
    if (std::string(path.get()).ends_with("locked.txt")) return 0;
    return original(path);
  }));
  EXPECT_FALSE(DeleteDirectoryTree(N("title:\\tree\\")));
  EXPECT_TRUE(fs::exists(title / "tree" / "sub" / "locked.txt"));
  EXPECT_FALSE(fs::exists(title / "tree" / "a.txt"));
  EXPECT_FALSE(fs::exists(title / "tree" / "z.txt"));
}

TEST_F(UtilTest, DeletingATreeOutsideTheTitleDeviceIsRefused) {
  const fs::path title = MountTitle();
  ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("game", root_ / "game", true));
  fs::create_directories(root_ / "game" / "data");
  WriteFile(root_ / "game" / "data" / "x.txt");
  fs::create_directory_symlink(root_ / "game" / "data", title / "link");
  EXPECT_FALSE(DeleteDirectoryTree(N("game:\\data")));
  EXPECT_FALSE(DeleteDirectoryTree(N("data")));
  EXPECT_FALSE(DeleteDirectoryTree(N("title:\\..\\game\\data")));
  EXPECT_FALSE(DeleteDirectoryTree(N("title:\\link")));
  EXPECT_FALSE(DeleteDirectoryTree(N("t")));
  EXPECT_FALSE(DeleteDirectoryTree(N("title:\\missing")));
  EXPECT_TRUE(fs::exists(root_ / "game" / "data" / "x.txt"));
}

// ---- markup and placeholders ----------------------------------------------------------------------

TEST_F(UtilTest, EntitiesDecodeInOnePass) {
  struct Case {
    std::string text, decoded;
  };
  const Case cases[] = {{"a&lt;b&gt;", "a<b>"},         {"&amp;amp;", "&amp;"},       {"a&bogus;b", "a&b"},
                        {"a&;b", "a&b"},               {"a & b", "a & b"},           {"end&", "end&"},
                        {"&quot;&apos;", "\"'"},       {"&nbsp;&br;", " \n"},        {"&LT;", "&"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Take(DecodeXmlEntities(N(c.text))), c.decoded) << c.text;
    EXPECT_EQ(Take(DecodeXmlEntitiesW(W(rex::stl::Utf8ToUtf16(c.text)))), rex::stl::Utf8ToUtf16(c.decoded));
  }
}

TEST_F(UtilTest, EncodingEscapesReservedCharactersAndSpaceRuns) {
  EXPECT_EQ(Take(EncodeXmlEntities(N("a<b"))), "a&lt;b");
  EXPECT_EQ(Take(EncodeXmlEntities(N("a   b"))), "a &nbsp;&nbsp;b");
  EXPECT_EQ(Take(EncodeXmlEntities(N("a b c"))), "a b c");
  EXPECT_EQ(Take(EncodeXmlEntities(N("1\n2"))), "1<br>2");
  EXPECT_EQ(Take(EncodeXmlEntitiesW(W(u"\"&'>\u00E9"))), u"&quot;&amp;&apos;&gt;\u00E9");
  const std::string plain = "x<y>&\"'z";
  EXPECT_EQ(Take(DecodeXmlEntities(N(Take(EncodeXmlEntities(N(plain)))))), plain);
}

TEST_F(UtilTest, PlaceholdersExpandAndEndEvenWhenTheyReferToThemselves) {
  const GuestPtr<PlaceholderMap> values(rex::crt::OperatorNew(sizeof(PlaceholderMap)));
  values->Construct();
  auto set = [&](std::string_view key, std::string_view value) {
    rex::stl::Assign(values->Insert(key).node.value(), value);
  };
  set("name", "Vesk");
  set("a", "%b%");
  set("b", "B");
  set("loop", "<%loop%>");
  EXPECT_EQ(Take(ExpandPercentKeys(N("%name%%missing%!"), values)), "Vesk!");
  EXPECT_EQ(Take(ExpandPercentKeys(N("up 100%"), values)), "up 100%");
  EXPECT_EQ(Take(ExpandPercentKeys(N("%a%"), values)), "B");
  const std::string looped = Take(ExpandPercentKeys(N("%loop%"), values));
  EXPECT_TRUE(looped.starts_with("<<<"));
  EXPECT_LT(looped.size(), 20000u);
  values->Destroy();
}

}  // namespace
}  // namespace title::framework::test
