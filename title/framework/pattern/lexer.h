// The pattern engine's lexer: rules are regular patterns with integer ids; the rule set becomes a
// non-deterministic automaton, then a minimised deterministic table that splits a zero-terminated
// text into tokens (longest match, rule priorities, per-rule actions, line and column counting).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "rex/layout.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

// Capacities of a lexer's records.
inline constexpr int32_t kLexerNfaCapacity = 2048;       // automaton states
inline constexpr int32_t kLexerFragmentCapacity = 2048;  // automaton fragments
inline constexpr int32_t kLexerMaxDfaStates = 1024;      // reaching it is a fatal report
inline constexpr int32_t kLexerBlockSlots = 1024;        // states of one block while minimising
inline constexpr int32_t kLexerErrorTextSize = 1024;
inline constexpr int32_t kLexerDefaultTabWidth = 8;

struct BitSet {
  rex::GuestPtr<uint8_t> bytes;
  rex::be<int32_t> bitCount;
  rex::be<int32_t> byteCount;
};
GUEST_SIZE(BitSet, 12);

struct Lexer;
struct Token;
// A rule's action: a title function the scanner calls for each token the rule matched; it may change
// the token's id (0 makes the match skipped text).
using LexAction = void(rex::GuestPtr<Lexer> lexer, rex::GuestPtr<Token> token);

inline constexpr uint32_t kNfaEpsilon = 1;
inline constexpr uint32_t kNfaAccepting = 2;
inline constexpr uint32_t kNfaClass = 4;
inline constexpr uint32_t kDfaAccepting = 1;

struct NfaState {
  rex::be<uint32_t> flags;
  rex::be<int32_t> ruleId;
  uint8_t byte;
  uint8_t priority;
  rex::Pad<2> pad0;
  rex::GuestPtr<NfaState> next;
  rex::GuestPtr<NfaState> next2;
  rex::GuestPtr<LexAction> action;
  BitSet classSet;
};
GUEST_FIELD(NfaState, next, 12);
GUEST_FIELD(NfaState, classSet, 24);
GUEST_SIZE(NfaState, 36);

struct NfaFragment {
  rex::GuestPtr<NfaState> first;
  rex::GuestPtr<NfaState> last;
};
GUEST_SIZE(NfaFragment, 8);

template <typename T>
struct FixedArray {
  rex::be<int32_t> count;
  rex::be<int32_t> capacity;
  rex::GuestPtr<T> data;
};
using StateArray = FixedArray<NfaState>;
using FragmentArray = FixedArray<NfaFragment>;
GUEST_SIZE(StateArray, 12);

struct DfaStateInfo {
  rex::be<int32_t> ruleId;
  rex::be<uint32_t> flags;
  rex::GuestPtr<LexAction> action;
  uint8_t priority;
  rex::Pad<3> pad0;
};
GUEST_SIZE(DfaStateInfo, 16);

struct DfaTable {
  rex::be<int32_t> columns;
  rex::be<int32_t> stateCount;
  rex::be<int32_t> startState;
  rex::GuestPtr<rex::be<uint16_t>> transitions;
  rex::GuestPtr<rex::be<int32_t>> blockOfState;
  rex::GuestPtr<DfaStateInfo> infos;
};
GUEST_SIZE(DfaTable, 24);

struct Token {
  rex::be<int32_t> id;
  rex::GuestPtr<char> text;
  rex::be<int32_t> length;
  rex::be<int32_t> line;
  rex::be<int32_t> column;
};
GUEST_SIZE(Token, 20);

struct Lexer {
  rex::be<uint32_t> vtable;
  StateArray states;
  FragmentArray fragments;
  rex::GuestPtr<char> position;
  rex::GuestPtr<NfaState> start;
  uint8_t priority;
  rex::Pad<3> pad0;
  DfaTable dfa;
  rex::be<int32_t> line;
  rex::be<int32_t> column;
  rex::be<int32_t> tabWidth;
  uint8_t built;
  uint8_t caseSensitive;
  rex::Pad<2> pad1;
  BitSet usedBytes;
  char errorText[kLexerErrorTextSize];
  BitSet scratchMove;
  BitSet scratchScan;
};
GUEST_FIELD(Lexer, states, 4);
GUEST_FIELD(Lexer, fragments, 16);
GUEST_FIELD(Lexer, position, 28);
GUEST_FIELD(Lexer, start, 32);
GUEST_FIELD(Lexer, priority, 36);
GUEST_FIELD(Lexer, dfa, 40);
GUEST_FIELD(Lexer, line, 64);
GUEST_FIELD(Lexer, tabWidth, 72);
GUEST_FIELD(Lexer, built, 76);
GUEST_FIELD(Lexer, usedBytes, 80);
GUEST_FIELD(Lexer, errorText, 92);
GUEST_SIZE(Lexer, 1140);

using LexerPtr = rex::GuestPtr<Lexer>;

// Raised out of a scan when a token action fails; what() is the message text.
class LexerError : public std::runtime_error {
 public:
  explicit LexerError(const std::string& text) : std::runtime_error(text) {}
};

// Null when the allocation gives nothing.
TITLE_FUNCTION_AUTO(LexerPtr, CreateLexer, ());
TITLE_FUNCTION_AUTO(bool, LexerRelease, (LexerPtr self));
TITLE_FUNCTION_AUTO(bool, LexerSetCaseSensitive, (LexerPtr self, bool sensitive));
// False on a pattern error; GetError then gives the message. The lexer stays usable.
TITLE_FUNCTION_AUTO(bool, LexerAddRule, (LexerPtr self, int32_t id, rex::GuestPtr<char> pattern));
TITLE_FUNCTION_AUTO(uint8_t, LexerSetPriority, (LexerPtr self, uint8_t priority));
TITLE_FUNCTION_AUTO(bool, LexerSetAction, (LexerPtr self, int32_t id, rex::GuestPtr<LexAction> action));
TITLE_FUNCTION_AUTO(bool, LexerBuild, (LexerPtr self));
TITLE_FUNCTION_AUTO(bool, LexerSetInput, (LexerPtr self, rex::GuestPtr<char> text, int32_t line, int32_t column, int32_t tab_width));
TITLE_FUNCTION_AUTO(rex::GuestPtr<char>, LexerGetPosition, (LexerPtr self, rex::GuestPtr<rex::be<int32_t>> line, rex::GuestPtr<rex::be<int32_t>> column));
TITLE_FUNCTION_AUTO(int8_t, LexerReadChar, (LexerPtr self, bool advance));
// The next token's id (0 at the end of the text or where no rule matches); consume false peeks.
TITLE_FUNCTION_AUTO(int32_t, LexerScan, (LexerPtr self, rex::GuestPtr<Token> token, bool consume));
TITLE_FUNCTION_AUTO(rex::GuestPtr<char>, LexerGetError, (LexerPtr self));
TITLE_FUNCTION_AUTO(rex::GuestPtr<char>, LexerBuiltinPattern, (LexerPtr self, int32_t number));

// The class's virtual interface: its operations above, in their order.
#define LEXER_VIRTUALS(X)                                                                                            \
  X(0, Release, bool, (LexerPtr self), LexerRelease)                                                                 \
  X(4, SetCaseSensitive, bool, (LexerPtr self, bool sensitive), LexerSetCaseSensitive)                               \
  X(8, AddRule, bool, (LexerPtr self, int32_t id, rex::GuestPtr<char> pattern), LexerAddRule)                        \
  X(12, SetPriority, uint8_t, (LexerPtr self, uint8_t priority), LexerSetPriority)                                   \
  X(16, SetAction, bool, (LexerPtr self, int32_t id, rex::GuestPtr<LexAction> action), LexerSetAction)               \
  X(20, Build, bool, (LexerPtr self), LexerBuild)                                                                    \
  X(24, SetInput, bool, (LexerPtr self, rex::GuestPtr<char> text, int32_t line, int32_t column, int32_t tab_width),  \
    LexerSetInput)                                                                                                   \
  X(28, GetPosition, rex::GuestPtr<char>,                                                                            \
    (LexerPtr self, rex::GuestPtr<rex::be<int32_t>> line, rex::GuestPtr<rex::be<int32_t>> column), LexerGetPosition) \
  X(32, ReadChar, int8_t, (LexerPtr self, bool advance), LexerReadChar)                                              \
  X(36, Scan, int32_t, (LexerPtr self, rex::GuestPtr<Token> token, bool consume), LexerScan)                         \
  X(40, GetError, rex::GuestPtr<char>, (LexerPtr self), LexerGetError)                                               \
  X(44, BuiltinPattern, rex::GuestPtr<char>, (LexerPtr self, int32_t number), LexerBuiltinPattern)
REX_VIRTUAL_INTERFACE(LexerVt, 12, LEXER_VIRTUALS);

}  // namespace title::framework
