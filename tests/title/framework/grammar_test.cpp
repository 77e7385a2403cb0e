#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/framework_data.h"
#include "framework/pattern/allocator.h"
#include "framework/pattern/engine.h"
#include "framework_test_support.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/title_function.h"

namespace title::framework::test {
namespace {

enum Kind : int32_t { kAdd = 1, kSub, kMul, kNum = 10, kName };

class GrammarTest : public FrameworkTest {
 protected:
  void TearDown() override {
    if (engine_) PatternEngineRelease(engine_);
    FrameworkTest::TearDown();
  }
  rex::GuestPtr<char> Text(const std::string& text) {
    texts_.emplace_back(std::make_unique<GuestBytes>(text));
    return texts_.back()->text();
  }
  void Create(int32_t window) {
    engine_ = PatternEngineCreate(window);
    ASSERT_TRUE(engine_);
  }
  void Pattern(int32_t id, const std::string& pattern) {
    ASSERT_TRUE(LexerAddRule(PatternEngineGetLexer(engine_), id, Text(pattern))) << pattern;
  }
  bool Token(const std::string& name, int32_t id, int32_t kind) { return PatternEngineDefineToken(engine_, Text(name), id, kind); }
  bool Rule(const std::string& name, const std::string& text, int32_t kind = 0) {
    return PatternEngineDefineRule(engine_, Text(name), Text(text), kind);
  }
  // The expression grammar: sums and differences of products of numbers, names and groups.
  void Expressions(int32_t window) {
    Create(window);
    Pattern(1, "[0-9]+");
    Pattern(2, "[a-z]+");
    Pattern(0, "[ \\t\\n]+");
    Token("NUM", 1, kNum);
    Token("ID", 2, kName);
    Rule("Start", "Expr");
    Rule("Expr", "Expr:1 '+' Term:2", kAdd);
    Rule("Expr", "Expr:1 '-' Term:2", kSub);
    Rule("Expr", "Term");
    Rule("Term", "Term:1 '*' Factor:2", kMul);
    Rule("Term", "Factor");
    Rule("Factor", "NUM");
    Rule("Factor", "ID");
    Rule("Factor", "'(' Expr:1 ')'  # a group is its expression");
    ASSERT_TRUE(PatternEngineBuild(engine_));
  }
  // The tree as text, walked through the node's virtual operations.
  static std::string Show(ParseNodePtr node) {
    if (!node) return "_";
    int32_t kind = ParseNodeVt::GetKind(node);
    if (rex::GuestPtr<title::framework::Token> token = ParseNodeGetToken(node)) {
      return std::string(token->text.get(), static_cast<size_t>(int32_t(token->length)));
    }
    std::string out = "(" + std::to_string(kind);
    for (uint32_t i = 0; i < static_cast<uint32_t>(ParseNodeGetChildCount(node)); ++i) {
      out += " " + Show(ParseNodeVt::GetChild(node, i));
    }
    return out + ")";
  }
  std::string Parse(const std::string& text) {
    ParseNodePtr root = PatternEngineParse(engine_, Text(text), 4);
    std::string shown = root ? Show(root) : "null";
    if (root) ParseNodeRelease(root);
    return shown;
  }
  std::string Error(int32_t* line = nullptr, int32_t* column = nullptr) {
    rex::GuestPtr<rex::be<int32_t>> numbers(rex::crt::OperatorNew(8));
    std::string text = PatternEngineGetLastError(engine_, numbers, numbers + 1).get();
    if (line) *line = numbers[0];
    if (column) *column = numbers[1];
    rex::crt::OperatorDelete(numbers.address());
    return text;
  }

  PatternEnginePtr engine_{nullptr};
  std::vector<std::unique_ptr<GuestBytes>> texts_;
};

TEST_F(GrammarTest, ExpressionsParseIntoTheExpectedTrees) {
  Expressions(0);
  int32_t line = -1, column = -1;
  EXPECT_EQ(Error(&line, &column), "");
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
  struct Case {
    const char* text;
    const char* tree;
  };
  for (Case c : {Case{"42", "42"}, Case{"1+2*3", "(1 1 (3 2 3))"}, Case{"1-2-3", "(2 (2 1 2) 3)"},
                 Case{"(1+2)*x", "(3 (1 1 2) x)"}, Case{"((a))", "a"}, Case{" a *\n b + c ", "(1 (3 a b) c)"}}) {
    EXPECT_EQ(Parse(c.text), c.tree) << c.text;
  }
  // No tokens: the end-only rule, a null result and the error text untouched.
  EXPECT_EQ(Parse("   "), "null");
  EXPECT_EQ(Error(), "");
  EXPECT_FALSE(PatternEngineBuild(engine_));
}

TEST_F(GrammarTest, SyntaxErrorsGiveLineColumnAndWhatCouldHaveFollowed) {
  Expressions(0);
  EXPECT_TRUE(PatternEngineSetSymbolDescription(engine_, Text("NUM"), Text("a number")));
  EXPECT_TRUE(PatternEngineSetSymbolDescription(engine_, Text("ID"), Text("a name")));
  EXPECT_FALSE(PatternEngineSetSymbolDescription(engine_, Text("nothing"), Text("x")));
  int32_t symbols = engine_->symbolCount;
  EXPECT_EQ(Parse("1 +\n  * 2"), "null");
  int32_t line = 0, column = 0;
  EXPECT_EQ(Error(&line, &column), "syntax error at '*'; expected a number, a name");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 3);
  EXPECT_EQ(engine_->symbolCount, symbols);
  // At the end of the text: the position where the lexer stopped.
  EXPECT_EQ(Parse("1 +\n 2 *"), "null");
  EXPECT_EQ(Error(&line, &column), "syntax error at '<end>'; expected a number, a name");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 5);
  // The error stays through a later success.
  EXPECT_EQ(Parse("7"), "7");
  EXPECT_EQ(Error(), "syntax error at '<end>'; expected a number, a name");
}

// After "a", reducing A and shifting "x" for B conflict; shifting is preferred, so "a x y" needs a
// return to the saved reduction, which the window must still hold when the dead end comes.
TEST_F(GrammarTest, AmbiguityIsResolvedByBacktrackingWithinTheWindow) {
  struct Case {
    int32_t window;
    const char* text;
    const char* tree;
  };
  for (Case c : {Case{0, "a x y", "null"}, Case{1, "a x y", "(5 a y)"}, Case{1, "a x z", "(6 a z)"},
                 Case{1, "a x x q", "null"}, Case{2, "a x x q", "(7 a q)"}, Case{-1, "a x x q", "(7 a q)"}}) {
    if (engine_) PatternEngineRelease(engine_);
    Create(c.window);
    Pattern(1, "[a-z]");
    Pattern(0, " +");
    Rule("Start", "S");
    Rule("S", "A:1 'x' 'y':2", 5);
    Rule("S", "B");
    Rule("S", "C");
    Rule("A", "'a'");
    Rule("B", "'a':1 'x' 'z':2", 6);
    Rule("C", "D:1 'x' 'x' 'q':2", 7);
    Rule("D", "'a'");
    Rule("B", "'a' 'x' 'x' 'w'");
    ASSERT_TRUE(PatternEngineBuild(engine_));
    EXPECT_EQ(Parse(c.text), c.tree) << c.window << " " << c.text;
  }
}

// A caller's object attached to a node: its release counts.
struct UserObject {
  using GuestBase = ParseNodeUserData;
  ParseNodeUserData userData;
};
TITLE_FUNCTION(0x837E4018, void, ReleaseUserObject, (rex::GuestPtr<UserObject> object));
const rex::image::SyntheticVtable kUserObjectVtable(
    "UserObject", ParseNodeUserDataVt::ImageFor<UserObject>(ParseNodeUserDataVt::Release.Bind(ReleaseUserObject)));
int g_user_releases = 0;
void ReleaseUserObjectBody(rex::GuestPtr<UserObject>) { ++g_user_releases; }
TITLE_ENTRY(ReleaseUserObject);

TEST_F(GrammarTest, NodesSlotsAndUserData) {
  Create(0);
  Pattern(1, "[a-z]+");
  Pattern(0, " +");
  Token("W", 1, 9);
  Rule("Start", "P");
  Rule("P", "W:2 W:1 ';' W:3", 4);  // y z -> z first, y second
  ASSERT_TRUE(PatternEngineBuild(engine_));
  ParseNodePtr root = PatternEngineParse(engine_, Text("y z ; w"), 4);
  ASSERT_TRUE(root);
  EXPECT_EQ(Show(root), "(4 z y w)");
  EXPECT_FALSE(ParseNodeGetToken(root));
  EXPECT_FALSE(ParseNodeGetChild(root, 3));
  EXPECT_FALSE(ParseNodeGetChild(root, static_cast<uint32_t>(-1)));
  EXPECT_EQ(ParseNodeGetParent(ParseNodeGetChild(root, 0)), root);
  // Releasing the tree releases each node's user object through its first virtual operation.
  Register(ReleaseUserObject);
  rex::GuestPtr<UserObject> user(rex::crt::OperatorNew(sizeof(UserObject)));
  user->userData.vtable = kUserObjectVtable.address();
  ParseNodeSetUserData(ParseNodeGetChild(root, 1), user);
  EXPECT_EQ(ParseNodeGetUserData(ParseNodeGetChild(root, 1)), user);
  g_user_releases = 0;
  ParseNodeRelease(root);
  EXPECT_EQ(g_user_releases, 1);
}

TEST_F(GrammarTest, BlocksGoBackToTheAllocatorThatMadeThem) {
  PatternEngineAllocatorPtr default_allocator = PatternEngineGetAllocator();
  InstallRecordingAllocator();
  PatternEngineAllocatorPtr recording = PatternEngineGetAllocator();
  rex::GuestPtr<void> block = PatternEngineAlloc(100);
  rex::GuestPtr<PatternEngineBlockHeader> header(block.address() - sizeof(PatternEngineBlockHeader));
  EXPECT_EQ(header->allocator, recording);
  EXPECT_EQ(PatternEngineSetAllocator(nullptr), recording);
  EXPECT_EQ(PatternEngineGetAllocator(), default_allocator);
  block = PatternEngineRealloc(block, 5000);
  PatternEngineFree(block);
  EXPECT_EQ(releases_, 1);
  PatternEngineFree(nullptr);
  // A report longer than the message buffer is cut to fit it.
  PatternEngineSetAllocator(recording);
  std::string huge(6000, 'x');
  EXPECT_THROW(PatternEngineLog("%s", huge.c_str()), PatternEngineFatal);
  EXPECT_EQ(reports_.back().size(), kPatternEngineMessageBufferSize - 1);
}

TEST_F(GrammarTest, InconsistentGrammarsAreFatalReports) {
  // A handler that returns: each operation stops with its failure result, the report is the engine's
  // last error, and nothing leaves the engine as an exception (callers are title code).
  InstallRecordingAllocator();
  Create(0);
  EXPECT_TRUE(Token("x", 5, 0));
  EXPECT_FALSE(Token("y", 5, 0));
  ASSERT_FALSE(reports_.empty());
  EXPECT_NE(reports_.back().find("'x'"), std::string::npos);
  EXPECT_NE(reports_.back().find("'y'"), std::string::npos);
  int32_t line = -1, column = -1;
  EXPECT_EQ(Error(&line, &column), reports_.back());
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
  EXPECT_TRUE(Rule("r", "x"));
  EXPECT_FALSE(Token("r", 6, 0));
  EXPECT_NE(reports_.back().find("'r'"), std::string::npos);
  const size_t before = reports_.size();
  for (const char* text : {":1 x", "x : y", "   # only a comment"}) EXPECT_FALSE(Rule("q", text)) << text;
  EXPECT_FALSE(Rule("x", "r"));
  EXPECT_EQ(reports_.size(), before + 4);
  // Id 0 and a null name change nothing.
  int32_t symbols = engine_->symbolCount;
  EXPECT_TRUE(Token("z", 0, 0));
  PatternEngineDefineToken(engine_, nullptr, 9, 0);
  EXPECT_EQ(engine_->symbolCount, symbols);
  Rule("Start", "r undefined_name");
  // Through the vtable, as the title calls it.
  EXPECT_FALSE(PatternEngineVt::Build(engine_));
  EXPECT_NE(reports_.back().find("undefined_name"), std::string::npos);
  EXPECT_EQ(Error(), reports_.back());
  EXPECT_FALSE(PatternEngineVt::Parse(engine_, Text("x"), 4));
}

TEST_F(GrammarTest, SymbolTableLimit) {
  InstallRecordingAllocator();
  Create(0);
  int32_t count = engine_->symbolCount;
  for (int32_t i = count; i < kMaxSymbols; ++i) ASSERT_TRUE(Token("t" + std::to_string(i), 100 + i, 0));
  EXPECT_EQ(engine_->symbolCount, kMaxSymbols);
  EXPECT_FALSE(Token("one_more", 5000, 0));
  EXPECT_EQ(engine_->symbolCount, kMaxSymbols);
  EXPECT_EQ(Error(), reports_.back());
}

}  // namespace
}  // namespace title::framework::test
