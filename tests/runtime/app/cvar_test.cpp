// Configuration variables: sources and their precedence, checks, registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rex/cvar/cvar.h"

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

}  // namespace
}  // namespace rex::cvar
