#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/framework_data.h"
#include "framework/pattern/allocator.h"
#include "framework/pattern/lexer.h"
#include "framework/pattern/lexer_build.h"
#include "framework_test_support.h"
#include "rex/crt.h"
#include "rex/title_function.h"

namespace title::framework::test {
namespace {

// Token actions: one skips the matches of rule 3, the other fails.
TITLE_FUNCTION(0x837E4010, void, SkipThree, (LexerPtr lexer, rex::GuestPtr<Token> token));
TITLE_FUNCTION(0x837E4014, void, Throwing, (LexerPtr lexer, rex::GuestPtr<Token> token));
static_assert(std::is_same_v<decltype(&SkipThreeBody), LexAction*> &&
                  std::is_same_v<decltype(&ThrowingBody), LexAction*>,
              "the doubles have an action's signature");
const rex::GuestPtr<LexAction> kSkipThreeAction(SkipThree.address());
const rex::GuestPtr<LexAction> kThrowingAction(Throwing.address());

void SkipThreeBody(LexerPtr, rex::GuestPtr<Token> token) {
  if (token->id == 3) token->id = 0;
}
TITLE_ENTRY(SkipThree);
void ThrowingBody(LexerPtr, rex::GuestPtr<Token>) { throw std::runtime_error("no such thing"); }
TITLE_ENTRY(Throwing);

class LexerTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    Register(SkipThree);
    Register(Throwing);
    token_ = rex::GuestPtr<Token>(rex::crt::OperatorNew(sizeof(Token)));
    lexer_ = CreateLexer();
    ASSERT_TRUE(lexer_);
  }
  void TearDown() override {
    if (lexer_) LexerRelease(lexer_);
    FrameworkTest::TearDown();
  }
  bool Add(int32_t id, const std::string& pattern) {
    texts_.emplace_back(std::make_unique<GuestBytes>(pattern));
    return LexerAddRule(lexer_, id, texts_.back()->text());
  }
  void Input(const std::string& text, int32_t tab = 0) {
    texts_.emplace_back(std::make_unique<GuestBytes>(text));
    input_ = texts_.back()->text();
    LexerSetInput(lexer_, input_, 0, 0, tab);
  }
  std::string Error() const { return LexerGetError(lexer_).get(); }
  struct Tok {
    int32_t id;
    int32_t offset;
    int32_t length;
    int32_t line;
    int32_t column;
    bool operator==(const Tok&) const = default;
  };
  Tok Next(bool consume = true) {
    int32_t id = LexerScan(lexer_, token_, consume);
    Token& t = *token_;
    if (id == 0) return Tok{0, 0, 0, 0, 0};
    return Tok{id, static_cast<int32_t>(t.text.get() - input_.get()), t.length, t.line, t.column};
  }
  std::vector<Tok> All(const std::string& text) {
    Input(text);
    std::vector<Tok> out;
    for (Tok t = Next(); t.id != 0; t = Next()) out.push_back(t);
    return out;
  }
  int32_t Position() const { return static_cast<int32_t>(LexerGetPosition(lexer_, nullptr, nullptr).get() - input_.get()); }

  LexerPtr lexer_;
  rex::GuestPtr<Token> token_;
  rex::GuestPtr<char> input_ = nullptr;
  std::vector<std::unique_ptr<GuestBytes>> texts_;
};

TEST_F(LexerTest, NewLexerAndSmallOperations) {
  Lexer& l = *lexer_;
  EXPECT_EQ(l.states.count, 1);
  EXPECT_EQ(l.fragments.count, 0);
  EXPECT_EQ(l.tabWidth, 8);
  EXPECT_EQ(l.caseSensitive, 1);
  EXPECT_EQ(l.built, 0);
  EXPECT_EQ(Error(), "");
  Input("a\nb", 0);
  EXPECT_EQ(l.tabWidth, 8);
  Input("a\nb", 3);
  EXPECT_EQ(l.tabWidth, 3);
  EXPECT_EQ(LexerReadChar(lexer_, false), 'a');
  EXPECT_EQ(LexerReadChar(lexer_, false), 'a');
  EXPECT_EQ(LexerReadChar(lexer_, true), 'a');
  EXPECT_EQ(l.column, 1);
  EXPECT_EQ(LexerReadChar(lexer_, true), '\n');
  EXPECT_EQ(l.line, 1);
  EXPECT_EQ(l.column, 0);
  EXPECT_EQ(LexerReadChar(lexer_, true), 'b');
  EXPECT_EQ(l.column, 1);
  // Advancing never passes the terminating zero.
  EXPECT_EQ(LexerReadChar(lexer_, true), 0);
  EXPECT_EQ(LexerReadChar(lexer_, true), 0);
  EXPECT_EQ(Position(), 3);
  EXPECT_FALSE(LexerBuiltinPattern(lexer_, 0));
  EXPECT_FALSE(LexerBuiltinPattern(lexer_, 12));
  for (int n = 1; n <= 11; ++n) EXPECT_TRUE(LexerAddRule(lexer_, n, LexerBuiltinPattern(lexer_, n))) << n;
  EXPECT_EQ(LexerSetPriority(lexer_, 255), 0);
  EXPECT_EQ(LexerSetPriority(lexer_, 0), 255);
}

TEST_F(LexerTest, CompiledStatesOfFirstAndSecondRule) {
  ASSERT_TRUE(Add(1, "a"));
  Lexer& l = *lexer_;
  NfaState* s = l.states.data.get();
  EXPECT_EQ(l.states.count, 3);
  EXPECT_EQ(s[1].byte, 'a');
  EXPECT_EQ(s[1].next, l.states.data + 2);
  EXPECT_TRUE(uint32_t(s[2].flags) & kNfaAccepting);
  EXPECT_EQ(l.start->next, l.states.data + 1);
  ASSERT_TRUE(Add(2, "b"));
  EXPECT_EQ(l.states.count, 6);
  EXPECT_EQ(l.start->next2, l.states.data + 5);
  EXPECT_EQ(s[5].next, l.states.data + 3);
}

TEST_F(LexerTest, SyntaxErrorsNameTheirPositionAndLeaveTheLexerUsable) {
  struct Case {
    const char* pattern;
    const char* message;
    long offset;
  };
  const Case cases[] = {
      {"", data::kLexerEmptyPattern, 0},          {"|a", data::kLexerEmptyPattern, 0},
      {"ab)", data::kLexerTrailingText, 2},       {"ab\\", data::kLexerBackslashAtEnd, 2},
      {"(ab", data::kLexerMissingParen, 3},       {"[ab", data::kLexerMissingBracket, 3},
      {"+", data::kLexerNothingBeforePlus, 1},    {"a+*", data::kLexerNothingBeforeStar, 3},
      {"a*?", data::kLexerNothingBeforeQuestion, 3}, {"a|", data::kLexerEmptyAlternative, 2},
      {"a||b", data::kLexerEmptyAlternative, 2},  {"[a|]", data::kLexerOperatorInClass, 2},
      {"[a-", data::kLexerRangeWithoutEnd, 3},    {"[a-]", data::kLexerBadRangeEnd, 3},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Add(7, c.pattern)) << c.pattern;
    char expected[256];
    std::snprintf(expected, sizeof(expected), data::kLexerErrorAtFormat, c.message, c.offset);
    EXPECT_EQ(Error(), expected) << c.pattern;
  }
  EXPECT_FALSE(LexerAddRule(lexer_, 7, nullptr));
  EXPECT_EQ(Error(), data::kLexerNoPattern);
  // Failed patterns left nothing reachable: a good rule still scans, before and after the build.
  ASSERT_TRUE(Add(1, "ab"));
  EXPECT_EQ(All("abab"), (std::vector<Tok>{{1, 0, 2, 0, 0}, {1, 2, 2, 0, 2}}));
  LexerBuild(lexer_);
  EXPECT_EQ(All("abab"), (std::vector<Tok>{{1, 0, 2, 0, 0}, {1, 2, 2, 0, 2}}));
}

// Pattern syntax: (pattern, text, length of the token at the start; 0 for no match).
TEST_F(LexerTest, PatternSyntaxMatchesBeforeAndAfterTheBuild) {
  struct Case {
    const char* pattern;
    const char* text;
    int32_t length;
  };
  const std::vector<Case> cases = {
      {"abc", "abcd", 3},          {"a\\*b", "a*b", 3},           {"a\\nb", "a\nb", 3},
      {"a\\tb", "a\tb", 3},        {"\\(x\\)", "(x)", 3},         {"a.c", "a-c", 3},
      {"a.c", "a\nc", 0},          {"[a-c]+", "abcabd", 5},       {"[^a]+", "xy\n\xff" "a", 4},
      {"[.]", ".", 1},             {"[.]", "\xfe", 0},            {".", "\xfe", 1},
      {".", "\xff", 0},            {"[a-a]", "a", 1},             {"[c-a]", "a", 0},
      {"[]", "a", 0},              {"[\\]]", "]", 1},             {"[a\\-z]", "-", 1},
      {"ab|cd|ef", "ef", 2},       {"(ab)+", "ababa", 4},         {"x(ab)*y", "xy", 2},
      {"x(ab)*y", "xababy", 6},    {"colou?r", "color", 5},       {"colou?r", "colour", 6},
      {"(a|b)*abb", "babaabb", 7}, {"[\xfa-\xff]+", "\xfa\xfb\xfc\xfd\xfe\xff", 6},
      {"[0-9]+\\.[0-9]+", "12.5x", 4},
  };
  for (bool build : {false, true}) {
    for (const Case& c : cases) {
      LexerRelease(lexer_);
      lexer_ = CreateLexer();
      ASSERT_TRUE(Add(1, c.pattern)) << c.pattern << ": " << Error();
      if (build) LexerBuild(lexer_);
      Input(c.text);
      Tok t = Next();
      EXPECT_EQ(t.length, c.length) << c.pattern << " on " << c.text << (build ? " (built)" : "");
    }
  }
}

TEST_F(LexerTest, CaseFolding) {
  LexerSetCaseSensitive(lexer_, false);
  ASSERT_TRUE(Add(1, "ABC"));
  ASSERT_TRUE(Add(2, "[A-C]"));
  EXPECT_EQ(lexer_->states.data.get()[1].byte, 'a');
  LexerBuild(lexer_);
  EXPECT_EQ(All("ABCabc"), (std::vector<Tok>{{1, 0, 3, 0, 0}, {1, 3, 3, 0, 3}}));
}

TEST_F(LexerTest, ScanningTokensLinesColumnsAndActions) {
  ASSERT_TRUE(Add(1, "[a-z]+"));
  ASSERT_TRUE(Add(2, "[0-9]+"));
  ASSERT_TRUE(Add(0, "[ \\n\\t]+"));
  ASSERT_TRUE(Add(3, "#"));
  ASSERT_TRUE(Add(4, "\\+\\+\\+\\+"));
  ASSERT_TRUE(Add(5, "\\+\\+"));
  ASSERT_TRUE(Add(6, "[\x80-\xff]"));
  LexerBuild(lexer_);
  EXPECT_EQ(All("ab12"), (std::vector<Tok>{{1, 0, 2, 0, 0}, {2, 2, 2, 0, 2}}));
  EXPECT_EQ(Next(), (Tok{0, 0, 0, 0, 0}));
  EXPECT_FALSE(token_->text);
  EXPECT_EQ(All("ab cd"), (std::vector<Tok>{{1, 0, 2, 0, 0}, {1, 3, 2, 0, 3}}));
  EXPECT_EQ(All("ab\ncd"), (std::vector<Tok>{{1, 0, 2, 0, 0}, {1, 3, 2, 1, 0}}));
  Input("a\tb", 4);
  Next();
  EXPECT_EQ(Next().column, 5);
  // A carriage return never stops a token and adds no column.
  EXPECT_EQ(All("ab\rcd e"), (std::vector<Tok>{{1, 0, 5, 0, 0}, {1, 6, 1, 0, 5}}));
  // Peek twice: the same token, the position unchanged.
  Input("xyz 9");
  EXPECT_EQ(Next(false), (Tok{1, 0, 3, 0, 0}));
  EXPECT_EQ(Next(false), (Tok{1, 0, 3, 0, 0}));
  EXPECT_EQ(Position(), 0);
  // Longest accepting prefix; the column counts every byte examined.
  Input("+++x");
  EXPECT_EQ(Next(), (Tok{5, 0, 2, 0, 0}));
  EXPECT_EQ(lexer_->column, 3);
  // A byte no rule uses: 0, and the position stays before it.
  Input("ab%cd");
  Next();
  EXPECT_EQ(Next().id, 0);
  EXPECT_EQ(Position(), 2);
  EXPECT_EQ(All("\x90\xff"), (std::vector<Tok>{{6, 0, 1, 0, 0}, {6, 1, 1, 0, 1}}));
  // Actions: one that turns a token into skipped text, one that fails.
  LexerSetAction(lexer_, 3, kSkipThreeAction);
  EXPECT_EQ(All("a#b"), (std::vector<Tok>{{1, 0, 1, 0, 0}, {1, 2, 1, 0, 2}}));
  LexerSetAction(lexer_, 2, kThrowingAction);
  Input("ab 12");
  Next();
  EXPECT_THROW(LexerScan(lexer_, token_, false), LexerError);
  EXPECT_EQ(Position(), 2);
  EXPECT_EQ(token_->id, 2);
}

TEST_F(LexerTest, ActionsSetBeforeTheBuildReachTheTable) {
  ASSERT_TRUE(Add(1, "[a-z]+"));
  ASSERT_TRUE(Add(3, "#+"));
  LexerSetAction(lexer_, 3, kSkipThreeAction);
  LexerSetAction(lexer_, 0, kThrowingAction);  // id 0: nothing
  EXPECT_EQ(All("a##b"), (std::vector<Tok>{{1, 0, 1, 0, 0}, {1, 3, 1, 0, 3}}));
  LexerBuild(lexer_);
  EXPECT_TRUE(LexerBuild(lexer_));
  EXPECT_EQ(All("a##b"), (std::vector<Tok>{{1, 0, 1, 0, 0}, {1, 3, 1, 0, 3}}));
}

TEST_F(LexerTest, TokenStreamsAreTheSameBeforeAndAfterMinimisation) {
  // Distinct priorities, so that every scanner picks the same rule.
  const char* rules[] = {"[a-z_][a-z0-9_]*", "[0-9]+", "[0-9]+\\.[0-9]+", "\"([^\"\\\\\\n]|\\\\.)*\"", "[ \\t\\n]+",
                         "if|else|while", "==|=|<=|<|\\+|-|\\*|/", "(a|b)*abb"};
  auto build = [&](LexerPtr lexer) {
    for (int i = 0; i < 8; ++i) {
      LexerSetPriority(lexer, static_cast<uint8_t>(i));
      GuestBytes p(rules[i]);
      ASSERT_TRUE(LexerAddRule(lexer, i + 1, p.text()));
    }
  };
  build(lexer_);
  LexerPtr unminimised = CreateLexer(), nfa = CreateLexer();
  build(unminimised);
  build(nfa);
  LexerBuild(lexer_);
  detail::BuildDfa(*unminimised);
  unminimised->built = 1;
  EXPECT_LT(lexer_->dfa.stateCount, unminimised->dfa.stateCount);

  std::mt19937 rng(5);
  const std::string alphabet = "abif elsw0123456789._\"\\\n\t=<+-*/x";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t n = rng() % 80;
    for (size_t i = 0; i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    GuestBytes input(text);
    std::vector<std::vector<int32_t>> streams;
    for (LexerPtr lexer : {lexer_, unminimised, nfa}) {
      LexerSetInput(lexer, input.text(), 0, 0, 4);
      std::vector<int32_t> stream;
      for (int32_t id; (id = LexerScan(lexer, token_, true)) != 0;) {
        stream.insert(stream.end(), {id, static_cast<int32_t>(token_->text.get() - input.text().get()),
                                     int32_t(token_->length), int32_t(token_->line), int32_t(token_->column)});
      }
      stream.push_back(static_cast<int32_t>(LexerGetPosition(lexer, nullptr, nullptr).get() - input.text().get()));
      streams.push_back(stream);
    }
    EXPECT_EQ(streams[0], streams[1]) << text;
    EXPECT_EQ(streams[0], streams[2]) << text;
  }
  LexerRelease(unminimised);
  LexerRelease(nfa);
}

TEST_F(LexerTest, MinimisedAutomataHaveTheMinimalStateCount) {
  struct Case {
    std::vector<const char*> patterns;
    int32_t minimal;
  };
  const std::vector<Case> cases = {
      {{"ab"}, 3},
      {{"(a|b)*abb"}, 4},
      {{"ab|cb"}, 3},
      {{"a(b|c)*d|e(b|c)*d"}, 3},
      {{"[a-z]+|[a-z]*x"}, 2},
      {{"(0|1(01*0)*1)+"}, 4},  // binary multiples of three: the start is apart, it does not accept
  };
  for (const Case& c : cases) {
    LexerRelease(lexer_);
    lexer_ = CreateLexer();
    for (const char* p : c.patterns) ASSERT_TRUE(Add(1, p)) << p;
    LexerBuild(lexer_);
    EXPECT_EQ(lexer_->dfa.stateCount, c.minimal) << c.patterns[0];
    EXPECT_FALSE(lexer_->dfa.blockOfState);
  }
  // Two accepting states merge only when they accept the same way.
  LexerRelease(lexer_);
  lexer_ = CreateLexer();
  Add(1, "a");
  Add(1, "b");
  LexerBuild(lexer_);
  EXPECT_EQ(lexer_->dfa.stateCount, 2);
  LexerRelease(lexer_);
  lexer_ = CreateLexer();
  Add(1, "a");
  Add(2, "b");
  LexerBuild(lexer_);
  EXPECT_EQ(lexer_->dfa.stateCount, 3);
}

TEST_F(LexerTest, RulePriorityAndOrder) {
  struct Case {
    int p1, p2;
    bool build;
    int32_t expected;
  };
  // Equal priorities: the table prefers the rule compiled last, the simulation the first.
  for (Case c : {Case{0, 0, true, 2}, Case{0, 0, false, 1}, Case{1, 0, true, 1}, Case{0, 1, false, 2}}) {
    LexerRelease(lexer_);
    lexer_ = CreateLexer();
    LexerSetPriority(lexer_, static_cast<uint8_t>(c.p1));
    Add(1, "a");
    LexerSetPriority(lexer_, static_cast<uint8_t>(c.p2));
    Add(2, "a");
    if (c.build) LexerBuild(lexer_);
    Input("a");
    EXPECT_EQ(Next().id, c.expected);
  }
}

TEST_F(LexerTest, TableLimitsAreFatalReportsThatNeverWritePastTheTables) {
  InstallRecordingAllocator();
  // The n-th symbol from the end is a: 2^(n+1) deterministic states.
  std::string pattern = "(a|b)*a";
  for (int i = 0; i < 10; ++i) pattern += "(a|b)";
  ASSERT_TRUE(Add(1, pattern));
  // The handler returns: the operation fails with the report as the lexer's error.
  EXPECT_FALSE(LexerVt::Build(lexer_));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], data::kLexerTooManyStates);
  EXPECT_EQ(std::string(LexerGetError(lexer_).get()), data::kLexerTooManyStates);
  EXPECT_LT(lexer_->dfa.stateCount, kLexerMaxDfaStates);
  EXPECT_FALSE(lexer_->built);

  LexerRelease(lexer_);
  lexer_ = CreateLexer();
  EXPECT_FALSE(Add(1, std::string(1100, 'x')));
  EXPECT_EQ(lexer_->states.count, kLexerNfaCapacity);
  EXPECT_EQ(reports_.back(), data::kLexerNfaFull);
  EXPECT_EQ(std::string(LexerGetError(lexer_).get()), data::kLexerNfaFull);
  PatternEngineSetAllocator(nullptr);
}

TEST_F(LexerTest, DefaultReportEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string pattern = "(a|b)*a";
  for (int i = 0; i < 10; ++i) pattern += "(a|b)";
  ASSERT_TRUE(Add(1, pattern));
  EXPECT_EXIT(LexerBuild(lexer_), ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

}  // namespace
}  // namespace title::framework::test
