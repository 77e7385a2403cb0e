// The function table generator on small headers: namespaces, synthetic addresses, order, and the
// build-stopping errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vesk_gen_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }
  // Runs the generator; returns its exit status, the output in out and its messages in messages.
  int Run(const std::string& headers, std::string& out, std::string& messages) {
    std::string output = (dir_ / "table.cpp").string();
    std::string log = (dir_ / "log.txt").string();
    std::string command = std::string(VESK_PYTHON) + " " + VESK_TABLE_GENERATOR + " --output " + output + " " +
                          headers + " 2>" + log;
    int status = std::system(command.c_str());
    std::stringstream a, b;
    a << std::ifstream(output).rdbuf();
    b << std::ifstream(log).rdbuf();
    out = a.str();
    messages = b.str();
    return status;
  }
  fs::path dir_;
};

TEST_F(GeneratorTest, CollectsDeclarationsSortedWithSyntheticAddressesByName) {
  std::string a = Write("a.h", R"(
#define TITLE_FUNCTION(ADDRESS, RET, NAME, PARAMS) not a declaration
// TITLE_FUNCTION(0x82000000, void, InComment, ());
namespace title {
namespace board {
TITLE_FUNCTION(0x82139808, uint32_t, ToggleShovel, (GuestPtr<Board> board, int32_t player));
inline int Helper() { if (1) { return 2; } return 3; }
TITLE_FUNCTION_AUTO(void, Zeta, ());
}  // namespace board
TITLE_FUNCTION(0x82120000, void, First,
               (int32_t a,
                float b));
TITLE_FUNCTION_AUTO(void, Alpha, (int32_t x));
TITLE_IMPORT(0x825DDB78, uint32_t, OperatorNew, (uint32_t size));
}  // namespace title
)");
  std::string out, messages;
  ASSERT_EQ(Run(a, out, messages), 0) << messages;
  const char* expected_rows[] = {
      "{0x82120000, ::title::First.entry(), \"title::First\"}",
      "{0x82139808, ::title::board::ToggleShovel.entry(), \"title::board::ToggleShovel\"}",
      "{0x83000000, ::title::Alpha.entry(), \"title::Alpha\"}",
      "{0x83000004, ::title::board::Zeta.entry(), \"title::board::Zeta\"}",
  };
  size_t last = 0;
  for (const char* row : expected_rows) {
    size_t at = out.find(row);
    ASSERT_NE(at, std::string::npos) << row << "\n" << out;
    EXPECT_GT(at, last) << "rows are sorted by address";
    last = at;
  }
  EXPECT_NE(out.find("namespace title { const uint32_t AlphaAddress = 0x83000000; }"), std::string::npos);
  EXPECT_NE(out.find("namespace title::board { const uint32_t ZetaAddress = 0x83000004; }"), std::string::npos);
  EXPECT_EQ(out.find("OperatorNew.entry"), std::string::npos) << "imports have no entry of ours";
  EXPECT_EQ(out.find("InComment"), std::string::npos);
}

TEST_F(GeneratorTest, TwoFunctionsAtOneAddressStopTheBuild) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* message;
  } cases[] = {
      {"same address", "TITLE_FUNCTION(0x82200000, void, A, ());", "TITLE_FUNCTION(0x82200000, void, B, ());",
       "are both declared at 82200000"},
      {"import and body", "TITLE_IMPORT(0x82200000, void, A, ());", "TITLE_FUNCTION(0x82200000, void, B, ());",
       "are both declared at 82200000"},
      {"one name twice", "TITLE_FUNCTION(0x82200000, void, A, ());", "TITLE_FUNCTION(0x82200004, void, A, ());",
       "is declared twice"},
      {"misaligned", "TITLE_FUNCTION(0x82200002, void, A, ());", "", "is not word aligned"},
  };
  for (const Case& c : cases) {
    std::string one = Write("one.h", std::string("namespace t {\n") + c.first + "\n}\n");
    std::string two = Write("two.h", std::string("namespace t {\n") + c.second + "\n}\n");
    std::string out, messages;
    EXPECT_NE(Run(one + " " + two, out, messages), 0) << c.name;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
  }
}

}  // namespace
