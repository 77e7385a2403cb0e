#include "framework/pattern/engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/framework_data.h"
#include "framework/pattern/allocator.h"
#include "rex/image.h"

namespace title::framework {

namespace {

using detail::AllocateRecords;
using detail::FreeRecords;

using SymbolPtr = rex::GuestPtr<Symbol>;
using RulePtr = rex::GuestPtr<Rule>;
using ItemPtr = rex::GuestPtr<Item>;
using StatePtr = rex::GuestPtr<ParserState>;

const rex::image::SyntheticVtable kPatternEngineVtable("PatternEngine", PatternEngineVt::Image());
const rex::image::SyntheticVtable kParseNodeVtable("ParseNode", ParseNodeVt::Image());
// The end-of-input token's text; the empty text is its terminator.
const rex::image::SyntheticData kEndText(rex::image::Text(data::kPatternEngineEndDisplayText), "PatternEngineEndText");

rex::GuestPtr<char> EndText() { return kEndText.As<char>(); }

rex::GuestPtr<char> CopyText(const char* text, size_t length) {
  rex::GuestPtr<char> copy = AllocateRecords<char>(static_cast<uint32_t>(length + 1));
  std::memcpy(copy.get(), text, length);
  copy[length] = 0;
  return copy;
}

void SetText(rex::GuestPtr<char>& field, const char* text) {
  FreeRecords(field);
  field = nullptr;
  if (text) field = CopyText(text, std::strlen(text));
}

SymbolPtr SymbolAt(PatternEnginePtr e, int32_t i) { return SymbolPtr::FromHost(&e->symbols[i]); }
StatePtr StateAt(PatternEnginePtr e, int32_t i) { return StatePtr::FromHost(&e->states[i]); }
int32_t StateIndex(PatternEnginePtr e, StatePtr s) { return static_cast<int32_t>(s.get() - e->states); }

SymbolPtr LookupSymbol(PatternEnginePtr e, const char* name, bool* existed, bool create) {
  PatternEngine& engine = *e;
  int32_t count = engine.symbolCount;
  for (int32_t i = 0; i < count; ++i) {
    SymbolPtr s = SymbolAt(e, i);
    if (s->name && std::strcmp(s->name.get(), name) == 0) {
      if (existed) *existed = true;
      return s;
    }
  }
  if (existed) *existed = false;
  if (!create) return nullptr;
  if (count >= kMaxSymbols) PatternEngineLog(data::kPatternEngineSymbolTableFull, name);
  SymbolPtr s = SymbolAt(e, count);
  SetText(s->name, name);
  s->flags = 0u;
  s->index = count;
  s->id = 0;
  s->rules = nullptr;
  engine.symbolCount = count + 1;
  return s;
}

void DefineTerminal(PatternEnginePtr e, const char* name, int32_t id, int32_t node_kind) {
  if (name == nullptr || id == 0) return;
  bool existed = false;
  SymbolPtr s = LookupSymbol(e, name, &existed, true);
  if (existed) PatternEngineLog(data::kPatternEngineDuplicateName, name);
  for (int32_t i = 0; i < e->symbolCount; ++i) {
    SymbolPtr other = SymbolAt(e, i);
    if (other->id == id) PatternEngineLog(data::kPatternEngineDuplicateId, other->name.get(), name, id);
  }
  s->flags = s->flags | kSymbolFlagTerminal;
  s->id = id;
  s->nodeKind = node_kind;
}

// ---- rules -----------------------------------------------------------------------------------

void InitRuleTokenizer(PatternEnginePtr e) {
  if (e->ruleTokenizer) return;
  LexerPtr t = CreateLexer();
  if (!t) PatternEngineLog("%s", data::kPatternEngineNoLexer);
  e->ruleTokenizer = t;
  auto add = [&](int32_t id, const char* pattern) {
    rex::GuestPtr<char> text = CopyText(pattern, std::strlen(pattern));
    LexerAddRule(t, id, text);
    FreeRecords(text);
  };
  LexerSetPriority(t, 0);
  add(0, data::kPatternEngineRuleCommentPattern);
  LexerSetPriority(t, 1);
  LexerAddRule(t, 0, LexerBuiltinPattern(t, 1));
  LexerAddRule(t, 1, LexerBuiltinPattern(t, 11));
  LexerAddRule(t, 2, LexerBuiltinPattern(t, 10));
  add(3, data::kPatternEngineRuleStringPattern);
  LexerAddRule(t, 4, LexerBuiltinPattern(t, 5));
  add(5, data::kPatternEngineRuleAnnotationPattern);
  LexerBuild(t);
}

void RecordRule(PatternEnginePtr e, const char* name, const char* text, int32_t node_kind) {
  InitRuleTokenizer(e);
  if (name == nullptr || text == nullptr) return;
  SymbolPtr lhs = LookupSymbol(e, name, nullptr, true);
  if (lhs->flags & kSymbolFlagTerminal) PatternEngineLog(data::kPatternEngineRuleForTerminal, name);
  RulePtr rule = AllocateRecords<Rule>();
  std::memset(rule.get(), 0, sizeof(Rule));
  rule->lhs = lhs;
  rule->text = CopyText(text, std::strlen(text));
  rule->nodeKind = node_kind;
  LexerPtr t = e->ruleTokenizer;
  LexerSetInput(t, rule->text, 0, 0, 0);
  std::vector<Token> tokens;
  std::vector<int32_t> slots;
  bool annotated = false;
  rex::GuestPtr<Token> scratch = AllocateRecords<Token>();
  struct Releaser {
    rex::GuestPtr<Token> token;
    ~Releaser() { FreeRecords(token); }
  } releaser{scratch};
  while (LexerScan(t, scratch, true) != 0) {
    if (scratch->id == 5) {
      if (tokens.empty() || LexerScan(t, scratch, true) != 4) PatternEngineLog(data::kPatternEngineBadAnnotation, name);
      std::string digits(scratch->text.get(), static_cast<size_t>(int32_t(scratch->length)));
      int32_t slot = std::atoi(digits.c_str());
      if (slot < 1 || slot > kMaxRuleItems) PatternEngineLog(data::kPatternEngineBadAnnotation, name);
      slots.back() = slot;
      annotated = true;
    } else {
      if (static_cast<int32_t>(tokens.size()) >= kMaxRuleItems) PatternEngineLog(data::kPatternEngineRuleTooLong, name);
      tokens.push_back(*scratch);
      slots.push_back(0);
    }
  }
  if (tokens.empty()) PatternEngineLog(data::kPatternEngineEmptyRule, name);
  int32_t count = static_cast<int32_t>(tokens.size());
  rule->count = count;
  rule->tokens = AllocateRecords<Token>(static_cast<uint32_t>(count));
  std::memcpy(rule->tokens.get(), tokens.data(), tokens.size() * sizeof(Token));
  rule->slots = AllocateRecords<rex::be<int32_t>>(static_cast<uint32_t>(count));
  if (!annotated) slots[0] = 1;
  for (int32_t i = 0; i < count; ++i) rule->slots[static_cast<size_t>(i)] = slots[static_cast<size_t>(i)];
  rule->next = lhs->rules;
  lhs->rules = rule;
}

void ResolveRules(PatternEnginePtr e) {
  LexerPtr lexer = e->lexer;
  for (int32_t i = 0; i < e->symbolCount; ++i) {
    for (RulePtr rule = SymbolAt(e, i)->rules; rule; rule = rule->next) {
      if (!rule->tokens) continue;  // resolved already
      int32_t count = rule->count;
      rule->symbols = AllocateRecords<SymbolPtr>(static_cast<uint32_t>(count));
      for (int32_t j = 0; j < count; ++j) {
        const Token& t = rule->tokens[static_cast<size_t>(j)];
        const char* text = t.text.get();
        size_t length = static_cast<size_t>(int32_t(t.length));
        if (length >= static_cast<size_t>(kItemTextSize)) PatternEngineLog("%s", data::kPatternEngineItemTooLong);
        SymbolPtr symbol(nullptr);
        if (text[0] == '\'' || text[0] == '"') {
          std::string pattern;
          if (text[0] == '\'') {
            pattern = std::string("\\") + (length > 1 ? text[1] : '\'');
          } else {
            for (size_t k = 1; k < length && text[k] != '"'; ++k) {
              if (std::strchr(data::kLexerMetaChars, text[k]) != nullptr) pattern.push_back('\\');
              pattern.push_back(text[k]);
            }
          }
          std::string name = "$" + pattern;
          if (name.size() >= static_cast<size_t>(kLiteralNameSize)) PatternEngineLog("%s", data::kPatternEngineItemTooLong);
          symbol = LookupSymbol(e, name.c_str(), nullptr, false);
          if (!symbol) {
            DefineTerminal(e, name.c_str(), kProvisionalLiteralId, 0);
            symbol = LookupSymbol(e, name.c_str(), nullptr, false);
            symbol->flags = symbol->flags | kSymbolFlagLiteral;
            int32_t id = symbol->index | kLiteralIdFlag;
            symbol->id = id;
            uint8_t previous = LexerSetPriority(lexer, 255);
            rex::GuestPtr<char> pattern_text = CopyText(pattern.c_str(), pattern.size());
            bool ok = LexerAddRule(lexer, id, pattern_text);
            FreeRecords(pattern_text);
            LexerSetPriority(lexer, previous);
            if (!ok) PatternEngineLog(data::kPatternEngineLiteralRefused, pattern.c_str(), id);
          }
          std::string shown(text, length);
          SetText(symbol->displayText, shown.c_str());
          if (rule->slots[static_cast<size_t>(j)] != 0) symbol->nodeKind = kLiteralLeafKind;
        } else {
          std::string name(text, length);
          symbol = LookupSymbol(e, name.c_str(), nullptr, false);
          if (!symbol) PatternEngineLog(data::kPatternEngineUndefinedSymbol, name.c_str());
        }
        rule->symbols[static_cast<size_t>(j)] = symbol;
      }
      FreeRecords(rule->tokens);
      FreeRecords(rule->text);
      rule->tokens = nullptr;
      rule->text = nullptr;
    }
  }
}

// ---- states ----------------------------------------------------------------------------------

StatePtr AddState(PatternEnginePtr e, int32_t symbol_count) {
  int32_t n = e->stateCount;
  if (n >= kMaxStates) PatternEngineLog("%s", data::kPatternEngineStatesFull);
  StatePtr s = StateAt(e, n);
  s->items = nullptr;
  s->row = AllocateRecords<StatePtr>(static_cast<uint32_t>(symbol_count));
  std::memset(s->row.get(), 0, static_cast<size_t>(symbol_count) * 4);
  s->processed = 0;
  e->stateCount = n + 1;
  return s;
}

ItemPtr AddItem(PatternEnginePtr e, StatePtr s, RulePtr rule, int32_t dot) {
  int32_t n = e->itemCount;
  if (n >= kMaxItems) PatternEngineLog("%s", data::kPatternEngineItemsFull);
  ItemPtr item = ItemPtr::FromHost(&e->items[n]);
  e->itemCount = n + 1;
  item->rule = rule;
  item->dot = dot;
  item->mark = 0;
  item->next = s->items;
  s->items = item;
  return item;
}

SymbolPtr NextSymbol(ItemPtr item) {
  RulePtr rule = item->rule;
  int32_t dot = item->dot;
  return dot < rule->count ? SymbolPtr(rule->symbols[static_cast<size_t>(dot)]) : SymbolPtr(nullptr);
}

bool SameRule(RulePtr a, RulePtr b) {
  if (a->lhs != b->lhs) return false;
  int32_t n = std::min<int32_t>(a->count, b->count);
  for (int32_t k = 0; k < n; ++k) {
    if (a->symbols[static_cast<size_t>(k)] != b->symbols[static_cast<size_t>(k)]) return false;
  }
  return true;
}

bool FindState(StatePtr candidate, StatePtr current, int32_t group, int32_t step) {
  for (ItemPtr i = current->items; i; i = i->next) {
    if (current->processed && i->mark != group) continue;
    bool found = false;
    for (ItemPtr j = candidate->items; j && !found; j = j->next) {
      found = j->dot == i->dot + step && SameRule(j->rule, i->rule);
    }
    if (!found) return false;
  }
  return true;
}

void SortStateItems(StatePtr s) {
  std::vector<ItemPtr> items;
  for (ItemPtr i = s->items; i; i = i->next) items.push_back(i);
  if (static_cast<int32_t>(items.size()) > kMaxStateItems) PatternEngineLog(data::kPatternEngineInternalError, "state too large");
  // Higher left-hand indexes first; items of one symbol keep their list order.
  std::stable_sort(items.begin(), items.end(), [](ItemPtr a, ItemPtr b) {
    return a->rule->lhs->index > b->rule->lhs->index;
  });
  for (size_t k = 0; k < items.size(); ++k) items[k]->next = k + 1 < items.size() ? items[k + 1] : ItemPtr(nullptr);
  s->items = items.empty() ? ItemPtr(nullptr) : items[0];
}

void BuildStates(PatternEnginePtr e) {
  SymbolPtr aug = LookupSymbol(e, data::kPatternEngineAugmentedSymbol, nullptr, false);
  if (!aug) PatternEngineLog("%s", data::kPatternEngineNoAugmented);
  StatePtr s0 = AddState(e, e->symbolCount);
  aug->flags = aug->flags | kSymbolFlagVisited;
  for (RulePtr r = aug->rules; r; r = r->next) AddItem(e, s0, r, 0);
  int32_t done = 0;
  while (done != e->stateCount) {
    int32_t end = e->stateCount;
    for (int32_t k = done; k < end; ++k) {
      StatePtr s = StateAt(e, k);
      // Closure.
      for (bool added = true; added;) {
        added = false;
        for (ItemPtr item = s->items; item; item = item->next) {
          if (item->mark != 0) continue;
          item->mark = 1;
          SymbolPtr x = NextSymbol(item);
          if (!x || (x->flags & kSymbolFlagVisited)) continue;
          x->flags = x->flags | kSymbolFlagVisited;
          for (RulePtr r = x->rules; r; r = r->next) {
            AddItem(e, s, r, 0);
            added = true;
          }
        }
      }
      for (int32_t i = 0; i < e->symbolCount; ++i) {
        SymbolPtr sym = SymbolAt(e, i);
        sym->flags = sym->flags & ~kSymbolFlagVisited;
      }
      for (ItemPtr item = s->items; item; item = item->next) item->mark = -1;
      int32_t next = 1;
      for (ItemPtr item = s->items; item; item = item->next) {
        SymbolPtr x = NextSymbol(item);
        if (!x) {
          item->mark = 0;
          continue;
        }
        int32_t mark = 0;
        for (ItemPtr other = s->items; other && mark == 0; other = other->next) {
          if (other->mark > 0 && NextSymbol(other) == x) mark = other->mark;
        }
        item->mark = mark ? mark : next++;
      }
      s->processed = 1;
      for (int32_t g = 1; g < next; ++g) {
        SymbolPtr x(nullptr);
        for (ItemPtr item = s->items; item && !x; item = item->next) {
          if (item->mark == g) x = NextSymbol(item);
        }
        if (!x) PatternEngineLog(data::kPatternEngineInternalError, "group without items");
        StatePtr target(nullptr);
        for (int32_t t = 0; t < e->stateCount && !target; ++t) {
          if (FindState(StateAt(e, t), s, g, 1)) target = StateAt(e, t);
        }
        if (!target) {
          target = AddState(e, e->symbolCount);
          for (ItemPtr item = s->items; item; item = item->next) {
            if (item->mark == g) AddItem(e, target, item->rule, item->dot + 1);
          }
        }
        if (!target->items) PatternEngineLog(data::kPatternEngineInternalError, "state without items");
        s->row[static_cast<size_t>(int32_t(x->index))] = target;
      }
      s->processed = 0;
      for (ItemPtr item = s->items; item; item = item->next) item->mark = 0;
    }
    done = end;
  }
  for (int32_t k = 0; k < e->stateCount; ++k) SortStateItems(StateAt(e, k));
}

void BuildTables(PatternEnginePtr e) {
  RecordRule(e, data::kPatternEngineAugmentedSymbol, data::kPatternEngineEndSymbol, 0);
  char text[256];
  std::snprintf(text, sizeof(text), data::kPatternEngineAugmentedStartFormat, data::kPatternEngineStartSymbol);
  RecordRule(e, data::kPatternEngineAugmentedSymbol, text, 0);
  ResolveRules(e);
  BuildStates(e);
  LexerBuild(e->lexer);
  e->built = 1;
}

// ---- parsing ---------------------------------------------------------------------------------

// A derivation: one node per shifted token and per reduction (host side; only the parse reads it).
struct DerivationNode {
  int32_t parent = -1, first_child = -1, next_sibling = -1, created_link = -1;
  Token token{};
  SymbolPtr terminal = nullptr;  // null for a reduction
  RulePtr rule = nullptr;        // null for a shifted token
  ParseNodePtr parse_node = nullptr;
};

// The parser's stack of states and derivations, and the position where it reads on.
struct ParseStack {
  std::vector<int32_t> states;
  std::vector<int32_t> values;
  ItemPtr pending_item = nullptr;
  rex::GuestPtr<char> position = nullptr;
  int32_t line = 0, column = 0;
  int32_t created = -1;  // nodes created since the last saved copy, newest first
  int32_t token_count = 0;
};

class Parser {
 public:
  Parser(PatternEnginePtr e, rex::GuestPtr<char> text, int32_t tab_width) : e_(e), tab_width_(tab_width) {
    stack_.position = text;
    stack_.states.push_back(0);
    stack_.values.push_back(-1);
    for (int32_t i = 0; i < e->symbolCount; ++i) {
      SymbolPtr s = SymbolAt(e, i);
      if (s->id != 0) terminal_of_id_.emplace(int32_t(s->id), i);
    }
    augmented_ = LookupSymbol(e, data::kPatternEngineAugmentedSymbol, nullptr, false);
    if (!augmented_) PatternEngineLog("%s", data::kPatternEngineNoAugmented);
    token_ = AllocateRecords<Token>();
  }
  ~Parser() { FreeRecords(token_); }

  // The accepted derivation's index, or -1 with the error filled in.
  int32_t Run() {
    LexerPtr lexer = e_->lexer;
    const int32_t window = e_->backtrackWindow;
    for (;;) {
      if (!saved_.empty() && window != -1) {
        // Saved copies are newest first in the list: drop the first too old one and all older.
        for (size_t k = saved_.size(); k-- > 0;) {
          if (saved_[k].token_count + window < stack_.token_count) {
            saved_.erase(saved_.begin(), saved_.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            break;
          }
        }
      }
      LexerSetInput(lexer, stack_.position, stack_.line, stack_.column, tab_width_);
      int32_t r;
      try {
        r = LexerScan(lexer, token_, true);
      } catch (const LexerError& error) {
        std::snprintf(e_->errorText, sizeof(e_->errorText), "%s", error.what());
        e_->errorLine = token_->line + 1;
        e_->errorColumn = token_->column + 1;
        return -1;
      }
      if (r == 0) {
        token_->id = kEndOfInputId;
        token_->text = EndText();
        token_->length = 5;
        // The end token stands where the lexer stopped.
        token_->line = lexer->line;
        token_->column = lexer->column;
      }
      auto term_it = terminal_of_id_.find(token_->id);
      if (term_it == terminal_of_id_.end()) PatternEngineLog(data::kPatternEngineUnknownTokenId, int32_t(token_->id));
      SymbolPtr term = SymbolAt(e_, term_it->second);
      StatePtr s = StateAt(e_, stack_.states.back());
      ItemPtr pending = stack_.pending_item;
      if (!pending) {
        StatePtr shift = s->row[static_cast<size_t>(int32_t(term->index))];
        int32_t complete = 0;
        ItemPtr last(nullptr);
        for (ItemPtr item = s->items; item; item = item->next) {
          if (item->dot == item->rule->count) {
            ++complete;
            last = item;
          }
        }
        if (window != 0) {
          if (complete > 1) {
            for (ItemPtr item = s->items; item; item = item->next) {
              if (item->next && item->dot == item->rule->count) Save(item);
            }
          }
          if (shift && last) Save(last);
        }
        if (shift) {
          if (!Shift(lexer, term, shift)) return -1;
          continue;
        }
        if (!last) {
          if (saved_.empty()) {
            SyntaxError(s);
            return -1;
          }
          Backtrack();
          continue;
        }
        pending = last;
      }
      stack_.pending_item = nullptr;
      // Reduce.
      RulePtr rule = pending->rule;
      int32_t dot = pending->dot;
      int32_t d = static_cast<int32_t>(stack_.states.size()) - dot;
      StatePtr under = StateAt(e_, stack_.states[static_cast<size_t>(d - 1)]);
      if (rule->lhs == augmented_) return stack_.values[1];
      StatePtr target = under->row[static_cast<size_t>(int32_t(rule->lhs->index))];
      if (!target) {
        SyntaxError(under);
        return -1;
      }
      int32_t node = NewNode();
      nodes_[static_cast<size_t>(node)].rule = rule;
      nodes_[static_cast<size_t>(node)].token.text = EndText() + 5;  // the empty text
      nodes_[static_cast<size_t>(node)].first_child = stack_.values[static_cast<size_t>(d)];
      for (int32_t k = d; k < d + dot; ++k) {
        DerivationNode& child = nodes_[static_cast<size_t>(stack_.values[static_cast<size_t>(k)])];
        child.parent = node;
        child.next_sibling = k + 1 < d + dot ? stack_.values[static_cast<size_t>(k + 1)] : -1;
      }
      stack_.states.resize(static_cast<size_t>(d));
      stack_.values.resize(static_cast<size_t>(d));
      stack_.states.push_back(StateIndex(e_, target));
      stack_.values.push_back(node);
    }
  }

  std::vector<DerivationNode>& nodes() { return nodes_; }

 private:
  int32_t NewNode() {
    int32_t n = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.back().created_link = stack_.created;
    stack_.created = n;
    return n;
  }

  void Save(ItemPtr item) {
    ParseStack copy = stack_;
    copy.pending_item = item;
    saved_.push_back(std::move(copy));
    stack_.created = -1;
  }

  bool Shift(LexerPtr lexer, SymbolPtr term, StatePtr target) {
    if (static_cast<int32_t>(stack_.states.size()) >= kParseStackSize) {
      std::snprintf(e_->errorText, sizeof(e_->errorText), data::kPatternEngineTooDeepFormat, int32_t(token_->length), token_->text.get());
      e_->errorLine = token_->line + 1;
      e_->errorColumn = token_->column + 1;
      return false;
    }
    stack_.position = LexerGetPosition(lexer, nullptr, nullptr);
    stack_.line = lexer->line;
    stack_.column = lexer->column;
    stack_.token_count++;
    int32_t node = NewNode();
    nodes_[static_cast<size_t>(node)].token = *token_;
    nodes_[static_cast<size_t>(node)].terminal = term;
    stack_.states.push_back(StateIndex(e_, target));
    stack_.values.push_back(node);
    return true;
  }

  void Detach(int32_t n) {
    DerivationNode& node = nodes_[static_cast<size_t>(n)];
    if (node.parent >= 0) {
      DerivationNode& parent = nodes_[static_cast<size_t>(node.parent)];
      if (parent.first_child == n) {
        parent.first_child = node.next_sibling;
      } else {
        int32_t c = parent.first_child;
        while (c >= 0 && nodes_[static_cast<size_t>(c)].next_sibling != n) c = nodes_[static_cast<size_t>(c)].next_sibling;
        if (c < 0) PatternEngineLog(data::kPatternEngineInternalError, "node not in its parent's list");
        nodes_[static_cast<size_t>(c)].next_sibling = node.next_sibling;
      }
    }
    for (int32_t c = node.first_child; c >= 0; c = nodes_[static_cast<size_t>(c)].next_sibling) {
      nodes_[static_cast<size_t>(c)].parent = -1;
    }
  }

  void Backtrack() {
    for (int32_t n = stack_.created; n >= 0; n = nodes_[static_cast<size_t>(n)].created_link) Detach(n);
    stack_ = std::move(saved_.back());
    saved_.pop_back();
  }

  void SyntaxError(StatePtr t) {
    std::string message(1024, '\0');
    int length = std::snprintf(message.data(), message.size(), data::kPatternEngineSyntaxErrorFormat, int32_t(token_->length),
                               token_->text.get());
    message.resize(static_cast<size_t>(std::max(length, 0)));
    bool first = true;
    int32_t row_length = e_->symbolCount;
    for (int32_t i = 0; i < row_length; ++i) {
      SymbolPtr s = SymbolAt(e_, i);
      if (!s->description || !t->row[static_cast<size_t>(i)]) continue;
      char part[1100];
      std::snprintf(part, sizeof(part), first ? data::kPatternEngineExpectedFirstFormat : data::kPatternEngineExpectedNextFormat, s->description.get());
      message += part;
      first = false;
    }
    std::snprintf(e_->errorText, sizeof(e_->errorText), "%s", message.c_str());
    e_->errorLine = token_->line + 1;
    e_->errorColumn = token_->column + 1;
  }

  PatternEnginePtr e_;
  int32_t tab_width_;
  ParseStack stack_;
  std::vector<ParseStack> saved_;  // oldest first
  std::vector<DerivationNode> nodes_;
  std::unordered_map<int32_t, int32_t> terminal_of_id_;
  SymbolPtr augmented_;
  rex::GuestPtr<Token> token_;
};

ParseNodePtr NewParseNode(int32_t kind, int32_t child_count) {
  ParseNodePtr node = AllocateRecords<ParseNode>();
  if (!node) return nullptr;
  std::memset(node.get(), 0, sizeof(ParseNode));
  node->vtable = kParseNodeVtable.address();
  node->kind = kind;
  node->childCount = child_count;
  if (child_count > 0) {
    node->children = AllocateRecords<ParseNodePtr>(static_cast<uint32_t>(child_count));
    std::memset(node->children.get(), 0, static_cast<size_t>(child_count) * sizeof(ParseNodePtr));
  }
  return node;
}

void BuildParseNodes(std::vector<DerivationNode>& nodes, int32_t d) {
  DerivationNode& node = nodes[static_cast<size_t>(d)];
  for (int32_t c = node.first_child; c >= 0; c = nodes[static_cast<size_t>(c)].next_sibling) BuildParseNodes(nodes, c);
  ParseNodePtr result = nullptr;
  if (node.rule) {
    RulePtr rule = node.rule;
    ParseNodePtr slots[kMaxRuleItems] = {};
    int32_t i = 0;
    for (int32_t c = node.first_child; c >= 0; c = nodes[static_cast<size_t>(c)].next_sibling, ++i) {
      int32_t m = i < rule->count ? int32_t(rule->slots[static_cast<size_t>(i)]) : 0;
      if (m >= 1 && m <= kMaxRuleItems) slots[m - 1] = nodes[static_cast<size_t>(c)].parse_node;
    }
    if (rule->nodeKind != 0) {
      int32_t n = 0;
      for (int32_t k = 0; k < kMaxRuleItems; ++k) {
        if (slots[k]) n = k + 1;
      }
      result = NewParseNode(rule->nodeKind, n);
      if (result) {
        for (int32_t k = 0; k < n; ++k) {
          result->children[static_cast<size_t>(k)] = slots[k];
          if (slots[k]) slots[k]->parent = result;
        }
      }
    } else {
      result = slots[0];
    }
  } else {
    SymbolPtr terminal = node.terminal;
    if (terminal && terminal->nodeKind != 0 && node.token.id != 0) {
      result = NewParseNode(terminal->nodeKind, 0);
      if (result) result->token = node.token;
    } else if (node.first_child >= 0) {
      result = nodes[static_cast<size_t>(node.first_child)].parse_node;
    }
  }
  node.parse_node = result;
}

void DestroyParseNode(ParseNodePtr node) {
  int32_t n = node->childCount;
  for (int32_t i = 0; i < n; ++i) {
    ParseNodePtr child = node->children[static_cast<size_t>(i)];
    if (child) {
      DestroyParseNode(child);
      FreeRecords(child);
    }
  }
  FreeRecords(node->children);
  if (node->userData) ParseNodeUserDataVt::Release(node->userData);
}

// An operation's body whose fatal report returned: the operation fails, and its report is the
// engine's last error (at line 0, column 0).
template <typename Body>
auto StopOnFatal(PatternEnginePtr e, Body&& body) {
  using Result = decltype(body());
  bool failed = true;
  Result result = detail::StopOnFatal(Result{}, e->errorText, sizeof(e->errorText), [&] {
    Result done = body();
    failed = false;
    return done;
  });
  if (failed) {
    e->errorLine = 0;
    e->errorColumn = 0;
  }
  return result;
}

}  // namespace

// ---- engine interface --------------------------------------------------------------------------

PatternEnginePtr PatternEngineCreateBody(int32_t backtrack_window) {
  PatternEnginePtr e = AllocateRecords<PatternEngine>();
  if (!e) return nullptr;
  std::memset(e.get(), 0, sizeof(PatternEngine));
  e->vtable = kPatternEngineVtable.address();
  try {
    LexerPtr lexer = CreateLexer();
    if (!lexer) PatternEngineLog("%s", data::kPatternEngineNoLexer);
    e->lexer = lexer;
    e->built = 0;
    e->backtrackWindow = 1;
    RecordRule(e, data::kPatternEngineReservedSymbol, data::kPatternEngineReservedSymbol, 0);
    DefineTerminal(e, data::kPatternEngineEndSymbol, kEndOfInputId, 0);
  } catch (const PatternEngineFatal&) {
    // The report's handler returned: no engine, and nothing of the half-made one is kept.
    PatternEngineRelease(e);
    return nullptr;
  }
  e->backtrackWindow = backtrack_window;
  return e;
}
TITLE_ENTRY(PatternEngineCreate);

bool PatternEngineReleaseBody(PatternEnginePtr e) {
  if (e->ruleTokenizer) LexerVt::Release(e->ruleTokenizer);
  if (e->lexer) LexerVt::Release(e->lexer);
  for (int32_t k = 0; k < e->stateCount; ++k) FreeRecords(StateAt(e, k)->row);
  for (int32_t i = 0; i < kMaxSymbols; ++i) {
    SymbolPtr s = SymbolAt(e, i);
    FreeRecords(s->name);
    FreeRecords(s->displayText);
    FreeRecords(s->description);
    for (RulePtr r = s->rules; r;) {
      RulePtr next = r->next;
      FreeRecords(r->symbols);
      FreeRecords(r->slots);
      FreeRecords(r->tokens);
      FreeRecords(r->text);
      FreeRecords(r);
      r = next;
    }
  }
  FreeRecords(e);
  return true;
}
TITLE_ENTRY(PatternEngineRelease);

LexerPtr PatternEngineGetLexerBody(PatternEnginePtr e) { return e->lexer; }
TITLE_ENTRY(PatternEngineGetLexer);

bool PatternEngineDefineTokenBody(PatternEnginePtr e, rex::GuestPtr<char> name, int32_t id, int32_t node_kind) {
  return StopOnFatal(e, [&] {
    DefineTerminal(e, name ? name.get() : nullptr, id, node_kind);
    return true;
  });
}
TITLE_ENTRY(PatternEngineDefineToken);

bool PatternEngineDefineRuleBody(PatternEnginePtr e, rex::GuestPtr<char> name, rex::GuestPtr<char> text, int32_t node_kind) {
  return StopOnFatal(e, [&] {
    RecordRule(e, name ? name.get() : nullptr, text ? text.get() : nullptr, node_kind);
    return true;
  });
}
TITLE_ENTRY(PatternEngineDefineRule);

bool PatternEngineBuildBody(PatternEnginePtr e) {
  if (e->built) return false;
  return StopOnFatal(e, [&] {
    BuildTables(e);
    return true;
  });
}
TITLE_ENTRY(PatternEngineBuild);

bool PatternEngineSetSymbolDescriptionBody(PatternEnginePtr e, rex::GuestPtr<char> name, rex::GuestPtr<char> text) {
  if (!name) return false;
  SymbolPtr s = LookupSymbol(e, name.get(), nullptr, false);
  if (!s) return false;
  SetText(s->description, text ? text.get() : nullptr);
  return true;
}
TITLE_ENTRY(PatternEngineSetSymbolDescription);

ParseNodePtr PatternEngineParseBody(PatternEnginePtr e, rex::GuestPtr<char> text, int32_t tab_width) {
  return StopOnFatal(e, [&]() -> ParseNodePtr {
    if (!e->built) BuildTables(e);
    Parser parser(e, text, tab_width);
    int32_t root = parser.Run();
    if (root < 0) return nullptr;
    BuildParseNodes(parser.nodes(), root);
    return parser.nodes()[static_cast<size_t>(root)].parse_node;
  });
}
TITLE_ENTRY(PatternEngineParse);

rex::GuestPtr<char> PatternEngineGetLastErrorBody(PatternEnginePtr e, rex::GuestPtr<rex::be<int32_t>> line,
                                                  rex::GuestPtr<rex::be<int32_t>> column) {
  if (line) *line = int32_t(e->errorLine);
  if (column) *column = int32_t(e->errorColumn);
  return rex::GuestPtr<char>::FromHost(e->errorText);
}
TITLE_ENTRY(PatternEngineGetLastError);

// ---- parse nodes -----------------------------------------------------------------------------

bool ParseNodeReleaseBody(ParseNodePtr self) {
  if (!self) return true;
  DestroyParseNode(self);
  FreeRecords(self);
  return true;
}
TITLE_ENTRY(ParseNodeRelease);
int32_t ParseNodeGetKindBody(ParseNodePtr self) { return self->kind; }
TITLE_ENTRY(ParseNodeGetKind);
rex::GuestPtr<Token> ParseNodeGetTokenBody(ParseNodePtr self) {
  if (self->token.id == 0) return nullptr;
  return rex::GuestPtr<Token>::FromHost(&self->token);
}
TITLE_ENTRY(ParseNodeGetToken);
ParseNodePtr ParseNodeGetParentBody(ParseNodePtr self) { return self->parent; }
TITLE_ENTRY(ParseNodeGetParent);
int32_t ParseNodeGetChildCountBody(ParseNodePtr self) { return self->childCount; }
TITLE_ENTRY(ParseNodeGetChildCount);
ParseNodePtr ParseNodeGetChildBody(ParseNodePtr self, uint32_t index) {
  if (index >= static_cast<uint32_t>(int32_t(self->childCount))) return nullptr;
  return self->children[index];
}
TITLE_ENTRY(ParseNodeGetChild);
void ParseNodeSetUserDataBody(ParseNodePtr self, rex::GuestPtr<ParseNodeUserData> object) { self->userData = object; }
TITLE_ENTRY(ParseNodeSetUserData);
rex::GuestPtr<ParseNodeUserData> ParseNodeGetUserDataBody(ParseNodePtr self) { return self->userData; }
TITLE_ENTRY(ParseNodeGetUserData);

}  // namespace title::framework
