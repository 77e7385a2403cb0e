// The grammar engine: terminals (token ids of its lexer) and rules defined by name, parser states
// built at run time, and a backtracking shift/reduce parser that returns ParseNode trees.
#pragma once

#include <cstdint>

#include "framework/pattern/lexer.h"
#include "rex/layout.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

struct Rule;

inline constexpr uint32_t kSymbolFlagTerminal = 1;
inline constexpr uint32_t kSymbolFlagVisited = 2;
inline constexpr uint32_t kSymbolFlagLiteral = 4;

struct Symbol {
  rex::GuestPtr<char> name;
  rex::GuestPtr<char> displayText;
  rex::GuestPtr<char> description;
  rex::be<uint32_t> flags;
  rex::be<int32_t> index;
  rex::be<int32_t> id;
  rex::GuestPtr<Rule> rules;
  rex::be<int32_t> nodeKind;
};
GUEST_SIZE(Symbol, 32);

struct Rule {
  rex::GuestPtr<Rule> next;
  rex::GuestPtr<Symbol> lhs;
  rex::be<int32_t> count;
  rex::GuestPtr<rex::be<int32_t>> slots;
  rex::be<int32_t> nodeKind;
  rex::GuestPtr<char> text;
  rex::GuestPtr<Token> tokens;
  rex::GuestPtr<rex::GuestPtr<Symbol>> symbols;
};
GUEST_SIZE(Rule, 32);

struct ParserState;
struct Item {
  rex::GuestPtr<Item> next;
  rex::GuestPtr<Rule> rule;
  rex::be<int32_t> dot;
  rex::be<int32_t> mark;
};
GUEST_SIZE(Item, 16);

struct ParserState {
  rex::GuestPtr<Item> items;
  rex::GuestPtr<rex::GuestPtr<ParserState>> row;
  uint8_t processed;
  rex::Pad<3> pad0;
};
GUEST_SIZE(ParserState, 12);

inline constexpr int32_t kMaxSymbols = 512;
inline constexpr int32_t kMaxStates = 1024;
inline constexpr int32_t kMaxItems = 16384;
inline constexpr int32_t kMaxRuleItems = 256;     // items of one rule, and child slots of a node
inline constexpr int32_t kMaxStateItems = 1024;   // items of one state when its list is sorted
inline constexpr int32_t kItemTextSize = 1024;    // an item's text while rules are resolved
inline constexpr int32_t kLiteralNameSize = 256;  // a literal terminal's name
inline constexpr int32_t kParseStackSize = 1024;  // entries of the parser's stack

struct PatternEngine {
  rex::be<uint32_t> vtable;
  Symbol symbols[kMaxSymbols];
  rex::be<int32_t> symbolCount;
  ParserState states[kMaxStates];
  rex::be<int32_t> stateCount;
  Item items[kMaxItems];
  rex::be<int32_t> itemCount;
  rex::GuestPtr<Lexer> ruleTokenizer;
  char errorText[1024];
  rex::be<int32_t> errorLine;
  rex::be<int32_t> errorColumn;
  rex::GuestPtr<Lexer> lexer;
  uint8_t built;
  rex::Pad<3> pad0;
  rex::be<int32_t> backtrackWindow;
};
GUEST_FIELD(PatternEngine, symbols, 4);
GUEST_FIELD(PatternEngine, symbolCount, 16388);
GUEST_FIELD(PatternEngine, states, 16392);
GUEST_FIELD(PatternEngine, itemCount, 290828);
GUEST_FIELD(PatternEngine, errorText, 290836);
GUEST_FIELD(PatternEngine, lexer, 291868);
GUEST_FIELD(PatternEngine, backtrackWindow, 291876);
GUEST_SIZE(PatternEngine, 291880);

// The caller's object attached to a parse node: polymorphic, its first virtual operation releases it.
// The engine knows only that slot; the caller's class (derived from this one) fills it.
struct ParseNodeUserData {
  rex::be<uint32_t> vtable;
};
GUEST_SIZE(ParseNodeUserData, 4);
#define PARSE_NODE_USER_DATA_VIRTUALS(X) X(0, Release, void, (rex::GuestPtr<ParseNodeUserData> self), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ParseNodeUserDataVt, 1, PARSE_NODE_USER_DATA_VIRTUALS);

struct ParseNode {
  rex::be<uint32_t> vtable;
  rex::be<int32_t> kind;
  rex::GuestPtr<ParseNode> parent;
  rex::be<int32_t> childCount;
  rex::GuestPtr<rex::GuestPtr<ParseNode>> children;
  Token token;
  rex::GuestPtr<ParseNodeUserData> userData;  // released with the node
};
GUEST_SIZE(ParseNode, 44);

using PatternEnginePtr = rex::GuestPtr<PatternEngine>;
using ParseNodePtr = rex::GuestPtr<ParseNode>;

inline constexpr int32_t kEndOfInputId = static_cast<int32_t>(0xFFFF1234u);
inline constexpr int32_t kLiteralIdFlag = 0x40000000;
inline constexpr int32_t kProvisionalLiteralId = static_cast<int32_t>(0xFFFF5150u);  // until its index is known
inline constexpr int32_t kLiteralLeafKind = static_cast<int32_t>(0xFFFF0001u);

// Null when the allocation gives nothing. backtrack_window: tokens a saved parser state stays
// usable; 0 never saves, -1 no limit.
TITLE_FUNCTION_AUTO(PatternEnginePtr, PatternEngineCreate, (int32_t backtrack_window));
TITLE_FUNCTION_AUTO(bool, PatternEngineRelease, (PatternEnginePtr self));
TITLE_FUNCTION_AUTO(LexerPtr, PatternEngineGetLexer, (PatternEnginePtr self));
TITLE_FUNCTION_AUTO(bool, PatternEngineDefineToken, (PatternEnginePtr self, rex::GuestPtr<char> name, int32_t id, int32_t node_kind));
TITLE_FUNCTION_AUTO(bool, PatternEngineDefineRule, (PatternEnginePtr self, rex::GuestPtr<char> name, rex::GuestPtr<char> text, int32_t node_kind));
TITLE_FUNCTION_AUTO(bool, PatternEngineBuild, (PatternEnginePtr self));
TITLE_FUNCTION_AUTO(bool, PatternEngineSetSymbolDescription, (PatternEnginePtr self, rex::GuestPtr<char> name, rex::GuestPtr<char> text));
TITLE_FUNCTION_AUTO(ParseNodePtr, PatternEngineParse, (PatternEnginePtr self, rex::GuestPtr<char> text, int32_t tab_width));
TITLE_FUNCTION_AUTO(rex::GuestPtr<char>, PatternEngineGetLastError, (PatternEnginePtr self, rex::GuestPtr<rex::be<int32_t>> line, rex::GuestPtr<rex::be<int32_t>> column));

TITLE_FUNCTION_AUTO(bool, ParseNodeRelease, (ParseNodePtr self));
TITLE_FUNCTION_AUTO(int32_t, ParseNodeGetKind, (ParseNodePtr self));
TITLE_FUNCTION_AUTO(rex::GuestPtr<Token>, ParseNodeGetToken, (ParseNodePtr self));
TITLE_FUNCTION_AUTO(ParseNodePtr, ParseNodeGetParent, (ParseNodePtr self));
TITLE_FUNCTION_AUTO(int32_t, ParseNodeGetChildCount, (ParseNodePtr self));
TITLE_FUNCTION_AUTO(ParseNodePtr, ParseNodeGetChild, (ParseNodePtr self, uint32_t index));
TITLE_FUNCTION_AUTO(void, ParseNodeSetUserData, (ParseNodePtr self, rex::GuestPtr<ParseNodeUserData> object));
TITLE_FUNCTION_AUTO(rex::GuestPtr<ParseNodeUserData>, ParseNodeGetUserData, (ParseNodePtr self));

// The classes' virtual interfaces: their operations above, in their order.
#define PATTERN_ENGINE_VIRTUALS(X)                                                                               \
  X(0, Release, bool, (PatternEnginePtr self), PatternEngineRelease)                                             \
  X(4, GetLexer, LexerPtr, (PatternEnginePtr self), PatternEngineGetLexer)                                       \
  X(8, DefineToken, bool, (PatternEnginePtr self, rex::GuestPtr<char> name, int32_t id, int32_t node_kind),      \
    PatternEngineDefineToken)                                                                                    \
  X(12, DefineRule, bool,                                                                                        \
    (PatternEnginePtr self, rex::GuestPtr<char> name, rex::GuestPtr<char> text, int32_t node_kind),              \
    PatternEngineDefineRule)                                                                                     \
  X(16, Build, bool, (PatternEnginePtr self), PatternEngineBuild)                                                \
  X(20, SetSymbolDescription, bool, (PatternEnginePtr self, rex::GuestPtr<char> name, rex::GuestPtr<char> text), \
    PatternEngineSetSymbolDescription)                                                                           \
  X(24, Parse, ParseNodePtr, (PatternEnginePtr self, rex::GuestPtr<char> text, int32_t tab_width),               \
    PatternEngineParse)                                                                                          \
  X(28, GetLastError, rex::GuestPtr<char>,                                                                       \
    (PatternEnginePtr self, rex::GuestPtr<rex::be<int32_t>> line, rex::GuestPtr<rex::be<int32_t>> column),       \
    PatternEngineGetLastError)
REX_VIRTUAL_INTERFACE(PatternEngineVt, 8, PATTERN_ENGINE_VIRTUALS);

#define PARSE_NODE_VIRTUALS(X)                                                                                 \
  X(0, Release, bool, (ParseNodePtr self), ParseNodeRelease)                                                   \
  X(4, GetKind, int32_t, (ParseNodePtr self), ParseNodeGetKind)                                                \
  X(8, GetToken, rex::GuestPtr<Token>, (ParseNodePtr self), ParseNodeGetToken)                                 \
  X(12, GetParent, ParseNodePtr, (ParseNodePtr self), ParseNodeGetParent)                                      \
  X(16, GetChildCount, int32_t, (ParseNodePtr self), ParseNodeGetChildCount)                                   \
  X(20, GetChild, ParseNodePtr, (ParseNodePtr self, uint32_t index), ParseNodeGetChild)                        \
  X(24, SetUserData, void, (ParseNodePtr self, rex::GuestPtr<ParseNodeUserData> object), ParseNodeSetUserData) \
  X(28, GetUserData, rex::GuestPtr<ParseNodeUserData>, (ParseNodePtr self), ParseNodeGetUserData)
REX_VIRTUAL_INTERFACE(ParseNodeVt, 8, PARSE_NODE_VIRTUALS);

}  // namespace title::framework
