// Configuration variables: sources and their precedence, checks, registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rex/cvar/cvar.h"
#include "support/log_capture.h"

namespace rex::cvar {
namespace {

std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
  auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path) << text;
  return path;
}

TEST(CvarTest, CommandLineBeatsEnvironmentBeatsFileBeatsDefault) {
  Var<int32_t> a("cvt_a", 1, "Test", "a");
  Var<int32_t> b("cvt_b", 1, "Test", "b");
  Var<int32_t> c("cvt_c", 1, "Test", "c");
  Var<int32_t> d("cvt_d", 1, "Test", "d");
  ::setenv("REX_CVT_A", "20", 1);
  ::setenv("REX_CVT_B", "20", 1);
  auto rest = Init({"prog", "--cvt_a=30", "positional", "--unknown_flag=1"});
  ApplyEnvironment();
  auto file = WriteFile("cvt_precedence.toml", "cvt_a = 40\n[Test]\ncvt_b = 40\ncvt_c = 40\n");
  ASSERT_TRUE(LoadConfig(file));
  EXPECT_EQ(a.Get(), 30);  // command line over environment and file
  EXPECT_EQ(b.Get(), 20);  // environment over file
  EXPECT_EQ(c.Get(), 40);  // file over default, read from a category table
  EXPECT_EQ(d.Get(), 1);
  EXPECT_EQ(rest, (std::vector<std::string>{"prog", "positional"}));  // the unknown option is reported, not passed on
  // A run-time write applies whatever set the value before.
  EXPECT_TRUE(SetFlagByName("cvt_a", "5"));
  EXPECT_EQ(a.Get(), 5);
  ::unsetenv("REX_CVT_A");
  ::unsetenv("REX_CVT_B");
}

TEST(CvarTest, ValuesAreCheckedAgainstTypeAllowedListAndRange) {
  Var<bool> flag("cvt_flag", false, "Test", "flag");
  Var<std::string> mode("cvt_mode", "pc", "Test", "mode");
  mode.allowed({"pc", "console"});
  Var<int32_t> limit("cvt_limit", 60, "Test", "limit");
  limit.range(30, 240);
  Var<uint32_t> count("cvt_count", 3, "Test", "count");
  Var<double> scale("cvt_scale", 1, "Test", "scale");
  scale.range(0.5, 4);

  Init({"prog", "--cvt_flag"});
  EXPECT_TRUE(flag.Get());
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
    std::string after;
  } cases[] = {
      {"cvt_flag", "yes", false, "true"},      {"cvt_flag", "false", true, "false"},
      {"cvt_mode", "console", true, "console"}, {"cvt_mode", "tablet", false, "console"},
      {"cvt_limit", "10", true, "30"},          {"cvt_limit", "1000", true, "240"},
      {"cvt_limit", "12x", false, "240"},       {"cvt_count", "-1", false, "3"},
      {"cvt_count", "4294967295", true, "4294967295"},
      {"cvt_scale", "2.5", true, "2.5"},        {"cvt_scale", "nan", false, "2.5"},
      {"cvt_limit", "nan", false, "240"},       {"cvt_scale", "inf", true, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    EXPECT_EQ(SetFlagByName(c.name, c.text), c.accepted);
    EXPECT_EQ(GetFlagText(c.name).value_or("?"), c.after);
  }
}

TEST(CvarTest, RegistrarRefusesDuplicatesAndUnregistersOnDestruction) {
  {
    Var<double> first("cvt_dup", 1.5, "Test", "first");
    Var<double> second("cvt_dup", 9.0, "Test", "second");
    EXPECT_EQ(first.name(), "cvt_dup");
    EXPECT_EQ(second.name(), "");
    EXPECT_EQ(Query<double>("cvt_dup"), 1.5);
    EXPECT_EQ(Describe("cvt_dup")->help, "first");
  }
  EXPECT_FALSE(Query<double>("cvt_dup").has_value());
  EXPECT_FALSE(SetFlagByName("cvt_dup", "2"));
}

TEST(CvarTest, AVariableIsWrittenThroughTheRegistryAndReportsEveryChange) {
  Var<std::string> mode("cvt_watched", "pc", "Test", "watched");
  mode.allowed({"pc", "console"});
  int changes = 0;
  mode.on_change([&] { ++changes; });
  EXPECT_TRUE(mode.Set("console"));
  EXPECT_EQ(GetFlagText("cvt_watched"), "console");
  EXPECT_FALSE(mode.Set("tablet"));  // the allowed values hold for typed writes too
  EXPECT_TRUE(mode.Set("console"));  // same value: no change to report
  EXPECT_TRUE(SetFlagByName("cvt_watched", "pc"));
  EXPECT_EQ(changes, 2);

  Var<double> scale("cvt_scale", 1.0, "Test", "scale");
  EXPECT_TRUE(scale.Set(0.25));
  EXPECT_EQ(scale.Get(), 0.25);
  Var<double> refused("cvt_scale", 9.0, "Test", "duplicate");
  EXPECT_FALSE(refused.Set(3.0));
  EXPECT_EQ(scale.Get(), 0.25);
  mode.on_change({});
}

TEST(CvarTest, UnreadableConfigFileIsReportedAndChangesNothing) {
  Var<int32_t> v("cvt_bad", 7, "Test", "bad");
  auto file = WriteFile("cvt_bad.toml", "cvt_bad = [unterminated\n");
  EXPECT_FALSE(LoadConfig(file));
  EXPECT_FALSE(LoadConfig(std::filesystem::temp_directory_path() / "cvt_missing_dir" / "none.toml"));
  EXPECT_EQ(v.Get(), 7);
}

// Each mistake gives one warning that says where the value came from and what was done with it.
TEST(CvarTest, MistakesAreReportedWithTheirSourceAndTheValueKept) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the program name
    const char* environment;        // value of REX_CVM_LIMIT
    const char* file;               // settings file text
    std::vector<std::string> warnings;
    std::string limit, mode, root;  // values afterwards
    bool flag;
    std::vector<std::string> rest;  // arguments left after the program name
  } cases[] = {
      {"valid forms", {"--cvm_root", "/a folder", "--cvm_flag", "false", "--cvm_limit", "50", "--", "x"}, nullptr,
       nullptr, {}, "50", "pc", "/a folder", false, {"--", "x"}},
      {"bare boolean before another argument", {"--cvm_flag", "x"}, nullptr, nullptr, {}, "60", "pc", "", true,
       {"x"}},
      {"option without a value", {"--cvm_root", "--cvm_limit=abc", "--cvm_limit"}, nullptr, nullptr,
       {"Command line: --cvm_root needs a value (--cvm_root=value or --cvm_root value); it is ignored",
        "Command line: 'abc' is not a valid value for cvm_limit (a whole number from 30 to 240). It stays 60.",
        "Command line: --cvm_limit needs a value (--cvm_limit=value or --cvm_limit value); it is ignored"},
       "60", "pc", "", false, {}},
      {"unknown option", {"--cvm_nope=1", "--cvm_nope2"}, nullptr, nullptr,
       {"Command line: unknown setting 'cvm_nope' (--cvm_nope is ignored)",
        "Command line: unknown setting 'cvm_nope2' (--cvm_nope2 is ignored)"},
       "60", "pc", "", false, {}},
      {"environment", {}, "4294967296", nullptr,
       {"Environment variable REX_CVM_LIMIT: cvm_limit = 4294967296 is outside its range 30 to 240; 240 is used."},
       "240", "pc", "", false, {}},
      {"file, reported in its order", {}, nullptr,
       "cvm_zz = 1\n[Test]\ncvm_mode = \"tablet\"\ncvm_limit = 10\ncvm_flag = [true]\ncvm_root = \"r\"\n",
       {"line 1: unknown setting 'cvm_zz' (ignored)",
        "line 3: cvm_mode does not accept 'tablet'; accepted values: pc, console. It stays pc.",
        "line 4: cvm_limit = 10 is outside its range 30 to 240; 30 is used.",
        "line 5: cvm_flag takes one value (true or false, a number or a text in quotes); it is ignored"},
       "30", "pc", "r", false, {}},
      {"file with a syntax error", {}, nullptr, "cvm_limit = 50\ncvm_root = \"open\n",
       {"line 2, column 17: "}, "60", "pc", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Var<int32_t> limit("cvm_limit", 60, "Test", "limit");
    limit.range(30, 240);
    Var<std::string> mode("cvm_mode", "pc", "Test", "mode");
    mode.allowed({"pc", "console"});
    Var<std::string> root("cvm_root", "", "Test", "root");
    Var<bool> flag("cvm_flag", false, "Test", "flag");
    test::LogCapture log;
    std::vector<std::string> args{"prog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> rest = Init(args);
    if (c.environment) ::setenv("REX_CVM_LIMIT", c.environment, 1);
    ApplyEnvironment();
    ::unsetenv("REX_CVM_LIMIT");
    if (c.file) LoadConfig(WriteFile("cvm_settings.toml", c.file));

    std::vector<std::string> warnings;
    for (const test::LogLine& line : log.Lines()) {
      if (line.level == LogLevel::kWarn) warnings.push_back(line.text);
    }
    ASSERT_EQ(warnings.size(), c.warnings.size()) << ::testing::PrintToString(warnings);
    for (size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
    }
    EXPECT_EQ(limit.Get(), std::stoi(c.limit));
    EXPECT_EQ(mode.Get(), c.mode);
    EXPECT_EQ(root.Get(), c.root);
    EXPECT_EQ(flag.Get(), c.flag);
    EXPECT_EQ(std::vector<std::string>(rest.begin() + 1, rest.end()), c.rest);
  }
}

}  // namespace
}  // namespace rex::cvar
