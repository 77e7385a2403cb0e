// The function table generator on small headers and ledgers: namespaces, synthetic addresses from a
// ledger that only grows, order, the build-stopping errors; and the checked-in ledger against the
// guest map.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "rex/memory.h"

namespace {

namespace fs = std::filesystem;

constexpr char kRanges[] = R"(# a ledger
range 0x83000000 0x837BFFFF functions  title functions
range 0x837C0000 0x837DFFFF traps      unknown vtable slots
range 0x837E0000 0x837FDFFF tests      tests
range 0x837FE000 0x837FFFFF imports    placeholder imports
range 0x83800000 0x83FFFFFF data       data and vtables
block 0x837F0000 0x837F0FFF some test
)";

std::string ReadFile(const fs::path& path) {
  std::stringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vesk_gen_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteLedger(kRanges);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }
  void WriteLedger(const std::string& text) { Write("ledger.txt", text); }
  std::string Ledger() const { return ReadFile(dir_ / "ledger.txt"); }

  // Runs the generator; returns its exit status, the output in out and its messages in messages.
  int Run(const std::string& headers, std::string& out, std::string& messages) {
    std::string output = (dir_ / "table.cpp").string();
    std::string log = (dir_ / "log.txt").string();
    fs::remove(output);
    std::string command = std::string(VESK_PYTHON) + " " + VESK_TABLE_GENERATOR + " --output " + output +
                          " --ledger " + (dir_ / "ledger.txt").string() + " " + headers + " >/dev/null 2>" + log;
    int status = std::system(command.c_str());
    out = ReadFile(output);
    messages = ReadFile(log);
    return status;
  }
  // The synthetic address the generated table gives a function, or 0.
  static uint32_t AddressIn(const std::string& table, const std::string& name) {
    std::string key = "const uint32_t " + name + "Address = 0x";
    size_t at = table.find(key);
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(table.substr(at + key.size(), 8), nullptr, 16));
  }

  fs::path dir_;
};

TEST_F(GeneratorTest, CollectsDeclarationsSortedAndNamesOnlySymbols) {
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
TITLE_IMPORT(0x837FE000, void, NotBuiltYet, ());
}  // namespace title
)");
  std::string out, messages;
  ASSERT_EQ(Run(a, out, messages), 0) << messages;
  const char* expected_rows[] = {
      "{0x82120000, &::title::FirstEntry, \"title::First\"}",
      "{0x82139808, &::title::board::ToggleShovelEntry, \"title::board::ToggleShovel\"}",
      "{0x83000000, &::title::AlphaEntry, \"title::Alpha\"}",
      "{0x83000004, &::title::board::ZetaEntry, \"title::board::Zeta\"}",
  };
  size_t last = 0;
  for (const char* row : expected_rows) {
    size_t at = out.find(row);
    ASSERT_NE(at, std::string::npos) << row << "\n" << out;
    EXPECT_GT(at, last) << "rows are sorted by address";
    last = at;
  }
  EXPECT_EQ(AddressIn(out, "Alpha"), 0x83000000u);
  EXPECT_EQ(AddressIn(out, "Zeta"), 0x83000004u);
  EXPECT_NE(out.find("extern const ::rex::TitleEntry ToggleShovelEntry;"), std::string::npos);
  EXPECT_EQ(out.find("OperatorNewEntry"), std::string::npos) << "imports have no entry of ours";
  EXPECT_EQ(out.find("InComment"), std::string::npos);
  // The unit includes only the row type: no declaration header, so no header edit recompiles it.
  size_t includes = 0;
  for (size_t at = out.find("#include"); at != std::string::npos; at = out.find("#include", at + 1)) ++includes;
  EXPECT_EQ(includes, 1u);
  EXPECT_NE(out.find("#include \"generated/function_table.h\""), std::string::npos);
  // The ledger received the new names.
  EXPECT_NE(Ledger().find("0x83000000 title::Alpha\n0x83000004 title::board::Zeta\n"), std::string::npos) << Ledger();
}

TEST_F(GeneratorTest, AddingAFunctionLeavesEveryOtherSyntheticAddressUnchanged) {
  auto header = [&](const std::string& names) {
    std::string text = "namespace t {\n";
    std::istringstream in(names);
    for (std::string name; in >> name;) text += "TITLE_FUNCTION_AUTO(void, " + name + ", ());\n";
    return Write("auto.h", text + "}\n");
  };
  std::string out, messages;
  ASSERT_EQ(Run(header("Delta Bravo Foxtrot"), out, messages), 0) << messages;
  const std::map<std::string, uint32_t> first = {
      {"Bravo", AddressIn(out, "Bravo")}, {"Delta", AddressIn(out, "Delta")}, {"Foxtrot", AddressIn(out, "Foxtrot")}};
  EXPECT_EQ(first.at("Bravo"), 0x83000000u);
  EXPECT_EQ(first.at("Delta"), 0x83000004u);
  EXPECT_EQ(first.at("Foxtrot"), 0x83000008u);
  const std::string ledger_before = Ledger();

  // A name that sorts first and one in the middle: appended after every address given so far.
  ASSERT_EQ(Run(header("Delta Alpha Bravo Charlie Foxtrot"), out, messages), 0) << messages;
  for (const auto& [name, address] : first) EXPECT_EQ(AddressIn(out, name), address) << name;
  EXPECT_EQ(AddressIn(out, "Alpha"), 0x8300000Cu);
  EXPECT_EQ(AddressIn(out, "Charlie"), 0x83000010u);
  const std::string ledger_grown = Ledger();
  EXPECT_EQ(ledger_grown.rfind(ledger_before, 0), 0u) << "the ledger is only appended to";

  // A function that disappears keeps its line; its address is not given to a new one, and it gets
  // the same address back when it returns.
  ASSERT_EQ(Run(header("Alpha Bravo Charlie Delta Echo"), out, messages), 0) << messages;
  EXPECT_EQ(AddressIn(out, "Foxtrot"), 0u);
  EXPECT_EQ(AddressIn(out, "Echo"), 0x83000014u);
  EXPECT_EQ(AddressIn(out, "Delta"), 0x83000004u);
  ASSERT_EQ(Run(header("Alpha Bravo Charlie Delta Echo Foxtrot"), out, messages), 0) << messages;
  EXPECT_EQ(AddressIn(out, "Foxtrot"), 0x83000008u);

  // Nothing new: the ledger stays as it is.
  const std::string ledger_now = Ledger();
  ASSERT_EQ(Run(header("Alpha Bravo Charlie Delta Echo Foxtrot"), out, messages), 0) << messages;
  EXPECT_EQ(Ledger(), ledger_now);
  EXPECT_EQ(ledger_now.rfind(ledger_grown, 0), 0u);
}

TEST_F(GeneratorTest, ConflictsAndReservedRangesStopTheBuild) {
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
      {"one name twice, once automatic", "TITLE_FUNCTION_AUTO(void, A, ());",
       "TITLE_FUNCTION(0x82200004, void, A, ());", "is declared twice"},
      {"misaligned", "TITLE_FUNCTION(0x82200002, void, A, ());", "", "is not word aligned"},
      {"fixed address in the function range", "TITLE_FUNCTION(0x83000100, void, A, ());", "",
       "lies in the ledger's function range"},
      {"import in the function range", "TITLE_IMPORT(0x837BFFFC, void, A, ());", "",
       "lies in the ledger's function range"},
      {"function at a placeholder import address", "TITLE_FUNCTION(0x837FE000, void, A, ());", "",
       "lies in the reserved range 837FE000-837FFFFF (imports"},
      {"import among the traps", "TITLE_IMPORT(0x837C0000, void, A, ());", "",
       "lies in the reserved range 837C0000-837DFFFF (traps"},
      {"function among the test functions", "TITLE_FUNCTION(0x837F2000, void, A, ());", "",
       "lies in the reserved range 837E0000-837FDFFF (tests"},
      {"import among the data", "TITLE_IMPORT(0x83FFFFFC, void, A, ());", "",
       "lies in the reserved range 83800000-83FFFFFF (data"},
  };
  for (const Case& c : cases) {
    WriteLedger(kRanges);
    std::string one = Write("one.h", std::string("namespace t {\n") + c.first + "\n}\n");
    std::string two = Write("two.h", std::string("namespace t {\n") + c.second + "\n}\n");
    std::string out, messages;
    EXPECT_NE(Run(one + " " + two, out, messages), 0) << c.name;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    EXPECT_EQ(Ledger(), kRanges) << c.name << ": a refused run leaves the ledger as it was";
  }
}

TEST_F(GeneratorTest, ALedgerThatContradictsItselfStopsTheBuild) {
  struct Case {
    const char* name;
    std::string ledger;
    const char* message;
  } cases[] = {
      {"one name twice", std::string(kRanges) + "0x83000000 t::A\n0x83000004 t::A\n", "t::A is listed twice"},
      {"one address twice", std::string(kRanges) + "0x83000000 t::A\n0x83000000 t::B\n",
       "are both listed at 83000000"},
      {"outside the function range", std::string(kRanges) + "0x837C0000 t::A\n", "outside the function range"},
      {"misaligned", std::string(kRanges) + "0x83000002 t::A\n", "is not word aligned"},
      {"unknown range kind", std::string(kRanges) + "range 0x837FF000 0x837FFFFF data2 x\n", "unknown range kind"},
      {"overlapping ranges", "range 0x83000000 0x837BFFFF functions f\nrange 0x837B0000 0x837CFFFF traps t\n",
       "overlaps range functions"},
      {"overlapping blocks", std::string(kRanges) + "block 0x837F0800 0x837F17FF another test\n",
       "block 'another test' overlaps block 'some test'"},
      {"no function range", "range 0x837C0000 0x837DFFFF traps t\n", "has no 'functions' range"},
  };
  std::string header = Write("a.h", "namespace t {\nTITLE_FUNCTION_AUTO(void, A, ());\n}\n");
  for (const Case& c : cases) {
    WriteLedger(c.ledger);
    std::string out, messages;
    EXPECT_NE(Run(header, out, messages), 0) << c.name;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
  }
}

// The checked-in ledger and the guest map name the same bounds for the synthetic space.
TEST(SyntheticLedgerTest, RangesAgreeWithTheGuestMap) {
  std::ifstream in(VESK_SYNTHETIC_LEDGER);
  ASSERT_TRUE(in) << VESK_SYNTHETIC_LEDGER;
  std::map<std::string, std::pair<uint32_t, uint32_t>> ranges;
  size_t functions = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "range") {
      std::string from, to, kind;
      words >> from >> to >> kind;
      ranges[kind] = {static_cast<uint32_t>(std::stoul(from, nullptr, 16)),
                      static_cast<uint32_t>(std::stoul(to, nullptr, 16))};
    } else if (first != "block") {
      ++functions;
    }
  }
  namespace map = rex::guest_map;
  using Range = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(ranges["functions"], (Range{map::kSyntheticBase, map::kSyntheticTrapBase - 1}));
  EXPECT_EQ(ranges["traps"], (Range{map::kSyntheticTrapBase, map::kSyntheticTestBase - 1}));
  EXPECT_EQ(ranges["tests"], (Range{map::kSyntheticTestBase, map::kSyntheticImportBase - 1}));
  EXPECT_EQ(ranges["imports"], (Range{map::kSyntheticImportBase, map::kSyntheticFunctionEnd - 1}));
  EXPECT_EQ(ranges["data"], (Range{map::kSyntheticFunctionEnd, map::kSyntheticEnd - 1}));
  EXPECT_EQ(ranges.size(), 5u);
  EXPECT_GT(functions, 0u);
}

}  // namespace
