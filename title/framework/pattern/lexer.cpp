#include "framework/pattern/lexer.h"
#include "framework/pattern/lexer_build.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/framework_data.h"
#include "framework/pattern/allocator.h"
#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/image.h"

namespace title::framework {

namespace {

using detail::AllocateRecords;
using detail::FreeRecords;

const rex::image::SyntheticVtable kLexerVtable("Lexer", LexerVt::Image());

// The built-in patterns' texts, back to back in number order.
constexpr size_t kBuiltinPatternCount = std::size(data::kLexerBuiltinPatterns);
constexpr uint32_t BuiltinPatternOffset(size_t index) {
  uint32_t offset = 0;
  for (size_t i = 0; i < index; ++i) {
    offset += static_cast<uint32_t>(std::char_traits<char>::length(data::kLexerBuiltinPatterns[i]) + 1);
  }
  return offset;
}
std::vector<uint8_t> BuiltinPatternBytes() {
  std::vector<uint8_t> bytes;
  for (const char* pattern : data::kLexerBuiltinPatterns) {
    std::vector<uint8_t> text = rex::image::Text(pattern);
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}
const rex::image::SyntheticData kBuiltinPatternTexts(BuiltinPatternBytes(), "LexerBuiltinPatterns");

// ---- bit sets --------------------------------------------------------------------------------

void BitSetInit(BitSet& set, int32_t bits) {
  int32_t bytes = (bits + 7) / 8;
  set.bitCount = bits;
  set.byteCount = bytes;
  set.bytes = AllocateRecords<uint8_t>(static_cast<uint32_t>(bytes));
  if (set.bytes) std::memset(set.bytes.get(), 0, static_cast<size_t>(bytes));
}
void BitSetFree(BitSet& set) {
  FreeRecords(set.bytes);
  set.bytes = nullptr;
}
inline bool TestBit(const BitSet& set, uint32_t i) { return (set.bytes.get()[i >> 3] >> (i & 7)) & 1; }
inline void SetBit(const BitSet& set, uint32_t i) { set.bytes.get()[i >> 3] |= static_cast<uint8_t>(1u << (i & 7)); }
inline void ClearAll(const BitSet& set) { std::memset(set.bytes.get(), 0, static_cast<size_t>(int32_t(set.byteCount))); }

// ---- records -----------------------------------------------------------------------------------

NfaState* States(Lexer& l) { return l.states.data.get(); }
uint32_t StateNumber(Lexer& l, rex::GuestPtr<NfaState> s) {
  return static_cast<uint32_t>(s.get() - l.states.data.get());
}

rex::GuestPtr<NfaState> NewState(Lexer& l) {
  int32_t n = l.states.count;
  if (n >= l.states.capacity) PatternEngineLog("%s", data::kLexerNfaFull);
  rex::GuestPtr<NfaState> s = l.states.data + n;
  l.states.count = n + 1;
  std::memset(s.get(), 0, sizeof(NfaState));
  BitSetInit(s->classSet, 256);
  return s;
}

rex::GuestPtr<NfaFragment> NewFragment(Lexer& l, rex::GuestPtr<NfaState> first, rex::GuestPtr<NfaState> last) {
  int32_t n = l.fragments.count;
  if (n >= l.fragments.capacity) PatternEngineLog("%s", data::kLexerFragmentsFull);
  rex::GuestPtr<NfaFragment> f = l.fragments.data + n;
  l.fragments.count = n + 1;
  f->first = first;
  f->last = last;
  return f;
}

void MakeEpsilon(NfaState& s, rex::GuestPtr<NfaState> next, rex::GuestPtr<NfaState> next2) {
  s.flags = s.flags | kNfaEpsilon;
  s.byte = 0;
  s.next = next;
  s.next2 = next2;
}

// ---- pattern compiler ----------------------------------------------------------------------

struct SyntaxError {
  const char* message;
};

using FragmentPtr = rex::GuestPtr<NfaFragment>;

bool IsOperator(char c) { return c != 0 && std::strchr(data::kLexerOperatorChars, c) != nullptr; }

class PatternCompiler {
 public:
  PatternCompiler(Lexer& l, const char* text) : l_(l), p_(text) {}
  const char* position() const { return p_; }

  FragmentPtr Alternation() {
    FragmentPtr f = Sequence();
    if (!f) return f;
    while (*p_ == '|') {
      ++p_;
      FragmentPtr g = Sequence();
      if (!g) throw SyntaxError{data::kLexerEmptyAlternative};
      f = MakeAlternation(f, g);
    }
    return f;
  }

 private:
  FragmentPtr Sequence() {
    FragmentPtr f = Repeat();
    if (!f) return f;
    for (;;) {
      FragmentPtr g = Repeat();
      if (!g) return f;
      MakeEpsilon(*f->last, g->first, nullptr);
      f->last = g->last;
    }
  }

  FragmentPtr Repeat() {
    FragmentPtr f = Atom();
    switch (*p_) {
      case '+':
        ++p_;
        if (!f) throw SyntaxError{data::kLexerNothingBeforePlus};
        return MakeLoop(f, false, true);
      case '*':
        ++p_;
        if (!f) throw SyntaxError{data::kLexerNothingBeforeStar};
        return MakeLoop(f, true, true);
      case '?':
        ++p_;
        if (!f) throw SyntaxError{data::kLexerNothingBeforeQuestion};
        return MakeLoop(f, true, false);
      default:
        return f;
    }
  }

  FragmentPtr Atom() {
    if (*p_ == '(') {
      ++p_;
      FragmentPtr f = Alternation();
      if (*p_ != ')') throw SyntaxError{data::kLexerMissingParen};
      ++p_;
      return f;
    }
    if (*p_ == '[') {
      ++p_;
      FragmentPtr f = Class();
      if (*p_ != ']') throw SyntaxError{data::kLexerMissingBracket};
      ++p_;
      return f;
    }
    bool escaped = false;
    uint8_t c = ReadChar(escaped);
    if (c == 0) return nullptr;
    if (!escaped) {
      if (c == '.') return MakeClass(DotSet(254));
      if (IsOperator(static_cast<char>(c))) {
        --p_;
        return nullptr;
      }
    }
    return MakeChar(c);
  }

  FragmentPtr Class() {
    std::vector<uint8_t> set(32, 0);
    bool negate = false;
    if (*p_ == '^') {
      ++p_;
      negate = true;
    }
    while (ClassItem(set)) {
    }
    if (negate) {
      for (auto& b : set) b = static_cast<uint8_t>(~b);
    }
    return MakeClass(set);
  }

  bool ClassItem(std::vector<uint8_t>& set) {
    bool escaped = false;
    uint8_t lo = ReadChar(escaped);
    if (lo == 0) return false;
    if (!escaped) {
      if (lo == '.') {
        std::vector<uint8_t> dot = DotSet(253);
        for (int i = 0; i < 32; ++i) set[static_cast<size_t>(i)] |= dot[static_cast<size_t>(i)];
        return true;
      }
      if (IsOperator(static_cast<char>(lo))) {
        --p_;
        if (lo == ']') return false;
        throw SyntaxError{data::kLexerOperatorInClass};
      }
    }
    if (*p_ == '-') {
      ++p_;
      bool hi_escaped = false;
      uint8_t hi = ReadChar(hi_escaped);
      if (hi == 0) throw SyntaxError{data::kLexerRangeWithoutEnd};
      if (!hi_escaped && std::strchr(data::kLexerRangeEndChars, static_cast<char>(hi)) != nullptr) {
        --p_;
        throw SyntaxError{data::kLexerBadRangeEnd};
      }
      for (uint32_t b = lo; b <= hi; ++b) set[b >> 3] |= static_cast<uint8_t>(1u << (b & 7));
      return true;
    }
    set[lo >> 3] |= static_cast<uint8_t>(1u << (lo & 7));
    return true;
  }

  uint8_t ReadChar(bool& escaped) {
    escaped = false;
    uint8_t c = static_cast<uint8_t>(*p_);
    if (c == '\\') {
      escaped = true;
      uint8_t n = static_cast<uint8_t>(p_[1]);
      if (n == 0) throw SyntaxError{data::kLexerBackslashAtEnd};
      p_ += 2;
      if (n == 'n') return 10;
      if (n == 't') return 9;
      return n;
    }
    if (c == 0) return 0;
    ++p_;
    return c;
  }

  static std::vector<uint8_t> DotSet(uint32_t highest) {
    std::vector<uint8_t> set(32, 0);
    for (uint32_t b = 1; b <= highest; ++b) {
      if (b != 10) set[b >> 3] |= static_cast<uint8_t>(1u << (b & 7));
    }
    return set;
  }

  FragmentPtr MakeChar(uint8_t c) {
    if (!l_.caseSensitive && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    SetBit(l_.usedBytes, c);
    auto s = NewState(l_);
    auto e = NewState(l_);
    s->byte = c;
    s->next = e;
    return NewFragment(l_, s, e);
  }

  FragmentPtr MakeClass(const std::vector<uint8_t>& set) {
    for (int i = 0; i < 32; ++i) l_.usedBytes.bytes.get()[i] |= set[static_cast<size_t>(i)];
    auto s = NewState(l_);
    auto e = NewState(l_);
    s->flags = kNfaClass;
    s->byte = 0;
    std::memcpy(s->classSet.bytes.get(), set.data(), 32);
    s->next = e;
    return NewFragment(l_, s, e);
  }

  FragmentPtr MakeAlternation(FragmentPtr a, FragmentPtr b) {
    auto s = NewState(l_);
    auto e = NewState(l_);
    MakeEpsilon(*s, a->first, b->first);
    MakeEpsilon(*a->last, e, nullptr);
    MakeEpsilon(*b->last, e, nullptr);
    a->first = s;
    a->last = e;
    return a;
  }

  // Star: skip and loop; plus: loop; optional: skip.
  FragmentPtr MakeLoop(FragmentPtr f, bool skip, bool loop) {
    auto s = NewState(l_);
    auto e = NewState(l_);
    MakeEpsilon(*s, f->first, skip ? e : rex::GuestPtr<NfaState>(nullptr));
    MakeEpsilon(*f->last, e, loop ? f->first : rex::GuestPtr<NfaState>(nullptr));
    f->first = s;
    f->last = e;
    return f;
  }

  Lexer& l_;
  const char* p_;
};

void AttachRule(Lexer& l, FragmentPtr f, int32_t id) {
  NfaState& last = *f->last;
  last.flags = last.flags | kNfaAccepting;
  last.action = nullptr;
  last.priority = l.priority;
  last.ruleId = id;
  NfaState& start = *l.start;
  if (!start.next) {
    start.flags = start.flags | kNfaEpsilon;
    start.byte = 0;
    start.next = f->first;
  } else {
    auto n = NewState(l);
    MakeEpsilon(*n, f->first, start.next2);
    start.next2 = n;
  }
}

void CopyMessage(char* buffer, const char* message) {
  if (buffer) std::snprintf(buffer, kLexerErrorTextSize, "%s", message);
}

// A syntax error names the byte offset in the pattern where it was found.
void CopyMessageAt(char* buffer, const char* message, long offset) {
  if (buffer) std::snprintf(buffer, kLexerErrorTextSize, data::kLexerErrorAtFormat, message, offset);
}

bool CompileRule(Lexer& l, const char* pattern, int32_t id, char* buffer) {
  if (pattern == nullptr) {
    CopyMessage(buffer, data::kLexerNoPattern);
    return false;
  }
  PatternCompiler compiler(l, pattern);
  FragmentPtr f(nullptr);
  try {
    f = compiler.Alternation();
  } catch (const SyntaxError& error) {
    CopyMessageAt(buffer, error.message, compiler.position() - pattern);
    return false;
  }
  if (!f) {
    CopyMessageAt(buffer, data::kLexerEmptyPattern, compiler.position() - pattern);
    return false;
  }
  if (*compiler.position() != 0) {
    CopyMessageAt(buffer, data::kLexerTrailingText, compiler.position() - pattern);
    return false;
  }
  AttachRule(l, f, id);
  return true;
}

// ---- automaton sets (host side) ----------------------------------------------------------------

// A snapshot of the NFA for set operations.
struct NfaView {
  struct Node {
    uint32_t flags;
    int32_t rule_id;
    uint8_t byte;
    uint8_t priority;
    int32_t next;   // -1 for none
    int32_t next2;  // -1 for none
    rex::GuestPtr<LexAction> action;
    const uint8_t* class_set;
  };
  std::vector<Node> nodes;
  const uint8_t* used_bytes;

  explicit NfaView(Lexer& l) {
    int32_t n = l.states.count;
    nodes.resize(static_cast<size_t>(n));
    NfaState* s = States(l);
    for (int32_t i = 0; i < n; ++i) {
      Node& d = nodes[static_cast<size_t>(i)];
      d.flags = s[i].flags;
      d.rule_id = s[i].ruleId;
      d.byte = s[i].byte;
      d.priority = s[i].priority;
      d.next = s[i].next ? static_cast<int32_t>(StateNumber(l, s[i].next)) : -1;
      d.next2 = s[i].next2 ? static_cast<int32_t>(StateNumber(l, s[i].next2)) : -1;
      d.action = s[i].action;
      d.class_set = s[i].classSet.bytes.get();
    }
    used_bytes = l.usedBytes.bytes.get();
  }
  bool Used(uint8_t b) const { return (used_bytes[b >> 3] >> (b & 7)) & 1; }
};

using StateSet = std::vector<uint64_t>;

inline bool Has(const StateSet& set, int32_t i) { return (set[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1; }
inline void Put(StateSet& set, int32_t i) { set[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63); }
bool Empty(const StateSet& set) {
  for (uint64_t w : set) {
    if (w) return false;
  }
  return true;
}

void EpsilonClosure(const NfaView& nfa, StateSet& set) {
  std::vector<int32_t> stack;
  for (int32_t i = 0; i < static_cast<int32_t>(nfa.nodes.size()); ++i) {
    if (Has(set, i)) stack.push_back(i);
  }
  while (!stack.empty()) {
    int32_t s = stack.back();
    stack.pop_back();
    const auto& node = nfa.nodes[static_cast<size_t>(s)];
    if (!(node.flags & kNfaEpsilon)) continue;
    for (int32_t link : {node.next, node.next2}) {
      if (link >= 0 && !Has(set, link)) {
        Put(set, link);
        stack.push_back(link);
      }
    }
  }
}

void Move(const NfaView& nfa, StateSet& set, uint8_t b) {
  StateSet moved(set.size(), 0);
  if (nfa.Used(b)) {
    for (int32_t i = 0; i < static_cast<int32_t>(nfa.nodes.size()); ++i) {
      if (!Has(set, i)) continue;
      const auto& node = nfa.nodes[static_cast<size_t>(i)];
      if (node.next < 0) continue;
      bool match = (node.flags & kNfaClass) ? ((node.class_set[b >> 3] >> (b & 7)) & 1) != 0 : node.byte == b;
      if (match) Put(moved, node.next);
    }
  }
  set.swap(moved);
}

// The accepting NFA state that stands for a set: highest priority; ties go to the last state
// (table) or the first (NFA simulation).
int32_t ChooseAccepting(const NfaView& nfa, const StateSet& set, bool ties_to_last) {
  int32_t chosen = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(nfa.nodes.size()); ++i) {
    const auto& node = nfa.nodes[static_cast<size_t>(i)];
    if (!(node.flags & kNfaAccepting) || !Has(set, i)) continue;
    if (chosen < 0) {
      chosen = i;
      continue;
    }
    uint8_t best = nfa.nodes[static_cast<size_t>(chosen)].priority;
    if (ties_to_last ? node.priority >= best : node.priority > best) chosen = i;
  }
  return chosen;
}

// ---- deterministic table -----------------------------------------------------------------------

struct StateSetHash {
  size_t operator()(const StateSet& s) const {
    size_t h = 1469598103934665603ull;
    for (uint64_t w : s) h = (h ^ w) * 1099511628211ull;
    return h;
  }
};

void FillInfo(const NfaView& nfa, const StateSet& set, DfaStateInfo& info) {
  info.flags = 0u;
  int32_t chosen = ChooseAccepting(nfa, set, true);
  if (chosen < 0) return;
  const auto& node = nfa.nodes[static_cast<size_t>(chosen)];
  info.priority = node.priority;
  info.ruleId = node.rule_id;
  info.flags = kDfaAccepting;
  info.action = node.action;
}

}  // namespace

void detail::BuildDfa(Lexer& l) {
  NfaView nfa(l);
  size_t words = (nfa.nodes.size() + 63) / 64;
  DfaTable& dfa = l.dfa;
  dfa.columns = 256;
  dfa.stateCount = 0;
  dfa.transitions = AllocateRecords<rex::be<uint16_t>>(kLexerMaxDfaStates * 256);
  dfa.infos = AllocateRecords<DfaStateInfo>(kLexerMaxDfaStates);
  std::memset(dfa.infos.get(), 0, kLexerMaxDfaStates * sizeof(DfaStateInfo));
  rex::be<uint16_t>* table = dfa.transitions.get();
  DfaStateInfo* infos = dfa.infos.get();

  std::vector<StateSet> sets;
  std::unordered_map<StateSet, int32_t, StateSetHash> numbers;
  StateSet first(words, 0);
  Put(first, static_cast<int32_t>(StateNumber(l, l.start)));
  EpsilonClosure(nfa, first);
  FillInfo(nfa, first, infos[0]);
  numbers.emplace(first, 0);
  sets.push_back(std::move(first));
  // States are numbered in the order they are found; each row is filled once.
  for (size_t k = 0; k < sets.size(); ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      uint16_t entry = 0xFFFF;
      if (nfa.Used(static_cast<uint8_t>(b))) {
        StateSet t = sets[k];
        Move(nfa, t, static_cast<uint8_t>(b));
        EpsilonClosure(nfa, t);
        if (!Empty(t)) {
          auto found = numbers.find(t);
          if (found != numbers.end()) {
            entry = static_cast<uint16_t>(found->second);
          } else {
            int32_t n = static_cast<int32_t>(sets.size());
            FillInfo(nfa, t, infos[n]);
            entry = static_cast<uint16_t>(n);
            numbers.emplace(t, n);
            sets.push_back(std::move(t));
            if (static_cast<int32_t>(sets.size()) >= kLexerMaxDfaStates) {
              dfa.stateCount = static_cast<int32_t>(sets.size()) - 1;
              PatternEngineLog("%s", data::kLexerTooManyStates);
            }
          }
        }
      }
      table[k * 256 + b] = entry;
    }
  }
  dfa.stateCount = static_cast<int32_t>(sets.size());
}

namespace {

// ---- minimisation ---------------------------------------------------------------------------

// The partition of the deterministic states into blocks of equivalent states.
class Partition {
 public:
  explicit Partition(int32_t states) : block_of_(static_cast<size_t>(states), -1) {
    blocks_.resize(1);
  }
  int32_t last() const { return static_cast<int32_t>(blocks_.size()) - 1; }
  int32_t BlockOf(int32_t s) const { return block_of_[static_cast<size_t>(s)]; }
  int32_t OpenBlock() {
    blocks_.emplace_back();
    return last();
  }
  void Move(int32_t state, int32_t block) {
    int32_t from = BlockOf(state);
    if (from >= 0) {
      auto& slots = blocks_[static_cast<size_t>(from)];
      for (auto& slot : slots) {
        if (slot == state) slot = -1;
      }
    }
    auto& slots = blocks_[static_cast<size_t>(block)];
    auto free_slot = std::find(slots.begin(), slots.end(), -1);
    if (free_slot != slots.end()) {
      *free_slot = state;
    } else {
      if (static_cast<int32_t>(slots.size()) >= kLexerBlockSlots) PatternEngineLog("%s", data::kLexerBlockFull);
      slots.push_back(state);
    }
    block_of_[static_cast<size_t>(state)] = block;
  }
  std::vector<int32_t> Members(int32_t block) const {
    std::vector<int32_t> out;
    for (int32_t s : blocks_[static_cast<size_t>(block)]) {
      if (s >= 0) out.push_back(s);
    }
    return out;
  }

 private:
  std::vector<std::vector<int32_t>> blocks_;
  std::vector<int32_t> block_of_;
};

bool SameAcceptance(const DfaStateInfo& a, const DfaStateInfo& b) {
  return a.ruleId == b.ruleId && a.flags == b.flags && a.action == b.action && a.priority == b.priority;
}

}  // namespace

void detail::Minimise(Lexer& l) {
  DfaTable& dfa = l.dfa;
  int32_t count = dfa.stateCount;
  int32_t columns = dfa.columns;
  const rex::be<uint16_t>* table = dfa.transitions.get();
  const DfaStateInfo* infos = dfa.infos.get();
  Partition partition(count);
  for (int32_t s = 0; s < count; ++s) partition.Move(s, 0);
  // Accepting states go to one block per kind of acceptance.
  for (int32_t s = 0; s < count; ++s) {
    if (!(uint32_t(infos[s].flags) & kDfaAccepting)) continue;
    int32_t target = -1;
    for (int32_t b = 1; b <= partition.last() && target < 0; ++b) {
      auto members = partition.Members(b);
      if (!members.empty() && members[0] != s && SameAcceptance(infos[members[0]], infos[s])) target = b;
    }
    partition.Move(s, target >= 0 ? target : partition.OpenBlock());
  }
  // Refine: members that differ from their block's first member leave for one new block per pass
  // and block, until nothing moves.
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t b = 0; b <= partition.last(); ++b) {
      auto members = partition.Members(b);
      if (members.empty()) continue;
      int32_t r = members[0];
      int32_t split = -1;
      for (size_t m_i = 1; m_i < members.size(); ++m_i) {
        int32_t m = members[m_i];
        for (int32_t c = 0; c < columns; ++c) {
          uint16_t er = table[r * columns + c], em = table[m * columns + c];
          bool differ = (er == 0xFFFF) != (em == 0xFFFF) ||
                        (er != 0xFFFF && partition.BlockOf(er) != partition.BlockOf(em));
          if (differ) {
            if (split < 0) split = partition.OpenBlock();
            partition.Move(m, split);
            changed = true;
            break;
          }
        }
      }
    }
  }
  // One row per block, from its first member.
  int32_t blocks = partition.last() + 1;
  rex::GuestPtr<rex::be<uint16_t>> fresh = AllocateRecords<rex::be<uint16_t>>(static_cast<uint32_t>(blocks * columns));
  rex::GuestPtr<DfaStateInfo> fresh_infos = AllocateRecords<DfaStateInfo>(static_cast<uint32_t>(blocks));
  std::memset(fresh.get(), 0xFF, static_cast<size_t>(blocks * columns * 2));
  std::memset(fresh_infos.get(), 0, static_cast<size_t>(blocks) * sizeof(DfaStateInfo));
  for (int32_t b = 0; b < blocks; ++b) {
    auto members = partition.Members(b);
    if (members.empty()) continue;
    int32_t r = members[0];
    for (int32_t c = 0; c < columns; ++c) {
      uint16_t e = table[r * columns + c];
      fresh.get()[b * columns + c] = e == 0xFFFF ? e : static_cast<uint16_t>(partition.BlockOf(e));
    }
    fresh_infos.get()[b] = infos[r];
  }
  dfa.startState = partition.BlockOf(0);
  dfa.stateCount = blocks;
  FreeRecords(dfa.transitions);
  FreeRecords(dfa.infos);
  dfa.transitions = fresh;
  dfa.infos = fresh_infos;
  dfa.blockOfState = nullptr;
}

namespace {

// ---- scanning --------------------------------------------------------------------------------

struct ScanStart {
  rex::GuestPtr<char> position;
  int32_t line, column;
};

void Restore(Lexer& l, const ScanStart& s) {
  l.position = s.position;
  l.line = s.line;
  l.column = s.column;
}

int32_t ScanToken(LexerPtr self, rex::GuestPtr<Token> out, bool consume) {
  Lexer& l = *self;
  if (!l.position) return 0;
  const ScanStart call{l.position, l.line, l.column};
  const bool built = l.built != 0;
  const bool fold = l.caseSensitive == 0;
  const int32_t tab = l.tabWidth;
  std::optional<NfaView> nfa;
  if (!built) nfa.emplace(l);
  size_t words = nfa ? (nfa->nodes.size() + 63) / 64 : 0;
  // The token under construction; it is placed in guest memory only when an action is to see it.
  Token token{};
  struct ActionRecord {
    rex::GuestPtr<Token> token = nullptr;
    ~ActionRecord() { FreeRecords(token); }
  } record;
  try {
    for (;;) {
      const char* text = l.position.get();
      int32_t line = l.line, column = l.column;
      const int32_t token_line = line, token_column = column;
      int32_t examined = 0, accepted_length = 0;
      int32_t accepted_id = 0;
      rex::GuestPtr<LexAction> accepted_action = nullptr;
      bool accepted = false;
      if (built) {
        const rex::be<uint16_t>* table = l.dfa.transitions.get();
        const DfaStateInfo* infos = l.dfa.infos.get();
        const int32_t columns = l.dfa.columns;
        uint32_t state = static_cast<uint32_t>(int32_t(l.dfa.startState));
        for (;;) {
          uint8_t c = static_cast<uint8_t>(text[examined]);
          if (c == 0) break;
          if (c == 13) {
            ++examined;
            continue;
          }
          uint32_t index = (fold && c >= 'A' && c <= 'Z') ? c + 32u : c;
          uint16_t next = table[state * static_cast<uint32_t>(columns) + index];
          if (next == 0xFFFF) break;
          ++column;
          if (c == 10) {
            ++line;
            column = 0;
          } else if (c == 9) {
            column += tab - 1;
          }
          ++examined;
          state = next;
          const DfaStateInfo& info = infos[state];
          if (uint32_t(info.flags) & kDfaAccepting) {
            accepted = true;
            accepted_length = examined;
            accepted_id = info.ruleId;
            accepted_action = info.action;
          }
        }
      } else {
        StateSet set(words, 0);
        Put(set, static_cast<int32_t>(StateNumber(l, l.start)));
        EpsilonClosure(*nfa, set);
        for (;;) {
          uint8_t c = static_cast<uint8_t>(text[examined]);
          if (c == 0) break;
          if (c == 13) {
            ++examined;
            continue;
          }
          uint8_t index = (fold && c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
          Move(*nfa, set, index);
          EpsilonClosure(*nfa, set);
          if (Empty(set)) break;
          ++column;
          if (c == 10) {
            ++line;
            column = 0;
          } else if (c == 9) {
            column += tab - 1;
          }
          ++examined;
          int32_t chosen = ChooseAccepting(*nfa, set, false);
          if (chosen >= 0) {
            accepted = true;
            accepted_length = examined;
            accepted_id = nfa->nodes[static_cast<size_t>(chosen)].rule_id;
            accepted_action = nfa->nodes[static_cast<size_t>(chosen)].action;
          }
        }
      }
      l.line = line;
      l.column = column;
      if (!accepted) {
        if (out) {
          out->id = 0;
          out->text = nullptr;
          out->length = 0;
        }
        if (!consume) Restore(l, call);
        return 0;
      }
      token.id = accepted_id;
      token.text = l.position;
      token.length = accepted_length;
      token.line = token_line;
      token.column = token_column;
      l.position = l.position + accepted_length;
      if (accepted_action) {
        if (!record.token) record.token = AllocateRecords<Token>();
        std::memcpy(record.token.get(), &token, sizeof(Token));
        rex::CallIndirect<void>(accepted_action.address(), self, record.token);
        std::memcpy(&token, record.token.get(), sizeof(Token));
      }
      int32_t id = token.id;
      if (id == 0) continue;
      if (!consume) Restore(l, call);
      if (out) std::memcpy(out.get(), &token, sizeof(Token));
      return id;
    }
  } catch (const PatternEngineFatal&) {
    throw;
  } catch (const std::exception& error) {
    if (!consume) Restore(l, call);
    if (record.token) std::memcpy(&token, record.token.get(), sizeof(Token));
    if (out) std::memcpy(out.get(), &token, sizeof(Token));
    throw LexerError(std::string(data::kLexerActionFailed) + ": " + error.what());
  }
}

}  // namespace

// ---- interface -------------------------------------------------------------------------------

LexerPtr CreateLexerBody() {
  LexerPtr self = AllocateRecords<Lexer>();
  if (!self) return nullptr;
  Lexer& l = *self;
  std::memset(&l, 0, sizeof(Lexer));
  l.vtable = kLexerVtable.address();
  l.states.capacity = kLexerNfaCapacity;
  l.states.data = AllocateRecords<NfaState>(kLexerNfaCapacity);
  l.fragments.capacity = kLexerFragmentCapacity;
  l.fragments.data = AllocateRecords<NfaFragment>(kLexerFragmentCapacity);
  BitSetInit(l.usedBytes, 256);
  BitSetInit(l.scratchMove, kLexerNfaCapacity);
  BitSetInit(l.scratchScan, kLexerNfaCapacity);
  l.start = NewState(l);
  l.tabWidth = kLexerDefaultTabWidth;
  l.caseSensitive = 1;
  return self;
}
TITLE_ENTRY(CreateLexer);

bool LexerReleaseBody(LexerPtr self) {
  Lexer& l = *self;
  BitSetFree(l.scratchScan);
  BitSetFree(l.scratchMove);
  BitSetFree(l.usedBytes);
  FreeRecords(l.dfa.transitions);
  FreeRecords(l.dfa.blockOfState);
  FreeRecords(l.dfa.infos);
  FreeRecords(l.fragments.data);
  if (l.states.data) {
    for (int32_t i = 0; i < l.states.count; ++i) BitSetFree(States(l)[i].classSet);
    FreeRecords(l.states.data);
  }
  FreeRecords(self);
  return true;
}
TITLE_ENTRY(LexerRelease);

bool LexerSetCaseSensitiveBody(LexerPtr self, bool sensitive) {
  self->caseSensitive = sensitive ? 1 : 0;
  return true;
}
TITLE_ENTRY(LexerSetCaseSensitive);

bool LexerAddRuleBody(LexerPtr self, int32_t id, rex::GuestPtr<char> pattern) {
  return detail::StopOnFatal(false, self->errorText, sizeof(self->errorText),
                             [&] { return CompileRule(*self, pattern ? pattern.get() : nullptr, id, self->errorText); });
}
TITLE_ENTRY(LexerAddRule);

uint8_t LexerSetPriorityBody(LexerPtr self, uint8_t priority) {
  uint8_t previous = self->priority;
  self->priority = priority;
  return previous;
}
TITLE_ENTRY(LexerSetPriority);

bool LexerSetActionBody(LexerPtr self, int32_t id, rex::GuestPtr<LexAction> action) {
  if (id == 0) return true;
  Lexer& l = *self;
  if (!l.built) {
    for (int32_t i = 0; i < l.states.count; ++i) {
      if (States(l)[i].ruleId == id) States(l)[i].action = action;
    }
  } else {
    for (int32_t i = 0; i < l.dfa.stateCount; ++i) {
      if (l.dfa.infos[static_cast<size_t>(i)].ruleId == id) l.dfa.infos[static_cast<size_t>(i)].action = action;
    }
  }
  return true;
}
TITLE_ENTRY(LexerSetAction);

bool LexerBuildBody(LexerPtr self) {
  Lexer& l = *self;
  if (l.built) return true;
  return detail::StopOnFatal(false, l.errorText, sizeof(l.errorText), [&] {
    detail::BuildDfa(l);
    detail::Minimise(l);
    l.built = 1;
    return true;
  });
}
TITLE_ENTRY(LexerBuild);

bool LexerSetInputBody(LexerPtr self, rex::GuestPtr<char> text, int32_t line, int32_t column, int32_t tab_width) {
  self->position = text;
  self->line = line;
  self->column = column;
  self->tabWidth = tab_width == 0 ? kLexerDefaultTabWidth : tab_width;
  return true;
}
TITLE_ENTRY(LexerSetInput);

rex::GuestPtr<char> LexerGetPositionBody(LexerPtr self, rex::GuestPtr<rex::be<int32_t>> line,
                                         rex::GuestPtr<rex::be<int32_t>> column) {
  if (line) *line = int32_t(self->line);
  if (column) *column = int32_t(self->column);
  return self->position;
}
TITLE_ENTRY(LexerGetPosition);

int8_t LexerReadCharBody(LexerPtr self, bool advance) {
  Lexer& l = *self;
  if (!l.position) return 0;
  char c = *l.position.get();
  // The terminating zero is never passed.
  if (advance && c != 0) {
    l.column = l.column + 1;
    if (c == 10) {
      l.line = l.line + 1;
      l.column = 0;
    }
    l.position = l.position + 1;
  }
  return static_cast<int8_t>(c);
}
TITLE_ENTRY(LexerReadChar);

int32_t LexerScanBody(LexerPtr self, rex::GuestPtr<Token> token, bool consume) { return ScanToken(self, token, consume); }
TITLE_ENTRY(LexerScan);

rex::GuestPtr<char> LexerGetErrorBody(LexerPtr self) {
  return rex::GuestPtr<char>::FromHost(self->errorText);
}
TITLE_ENTRY(LexerGetError);

rex::GuestPtr<char> LexerBuiltinPatternBody(LexerPtr, int32_t number) {
  if (number < 1 || number > static_cast<int32_t>(kBuiltinPatternCount)) return nullptr;
  uint32_t offset = BuiltinPatternOffset(static_cast<size_t>(number - 1));
  return kBuiltinPatternTexts.As<char>() + static_cast<int32_t>(offset);
}
TITLE_ENTRY(LexerBuiltinPattern);

}  // namespace title::framework
