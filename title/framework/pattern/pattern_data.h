// Values of the pattern engine and its lexer that have no guest address: limits, pattern texts and
// message texts.
#pragma once

#include <cstdint>

namespace title::pattern_data {

inline constexpr uint32_t kMessageBufferSize = 4096;
inline constexpr const char* kOutOfMemory = "pattern engine: out of memory";

// Lexer limits.
inline constexpr int32_t kNfaCapacity = 2048;
inline constexpr int32_t kFragmentCapacity = 2048;
inline constexpr int32_t kMaxDfaStates = 1024;
inline constexpr int32_t kBlockSlots = 1024;
inline constexpr int32_t kLexerErrorSize = 1024;
inline constexpr int32_t kDefaultTabWidth = 8;

// Characters that end an atom when unescaped, and that may not end a class range unescaped.
inline constexpr const char* kOperatorChars = ")|]+*?";
inline constexpr const char* kRangeEndChars = "]^-[";
// Characters escaped when a quoted grammar literal becomes a pattern.
inline constexpr const char* kMetaChars = "\\.[]()|+*?^-";

// The built-in patterns, numbers 1 to 11.
inline constexpr const char* kBuiltinPatterns[11] = {
    "[ \\t\\n]+",                          // 1 white space
    "//[^\\n]*",                           // 2 line comment
    "/\\*([^\\*]|\\*+[^\\*/])*\\*+/",      // 3 block comment
    "[0-9]+\\.[0-9]+",                     // 4 decimal fraction
    "[0-9]+",                              // 5 integer
    "0[xX][0-9a-fA-F]+",                   // 6 hexadecimal integer
    "'([^'\\\\\\n]|\\\\.)'",               // 7 character literal with escapes
    "\\n",                                 // 8 line end
    "\"([^\"\\\\\\n]|\\\\.)*\"",           // 9 string literal with escapes
    "'[^\\n]'",                            // 10 one character in single quotes
    "[A-Za-z_][A-Za-z0-9_]*",              // 11 name
};

// Lexer messages; pattern errors carry the byte offset where they were found.
inline constexpr const char* kErrorAtFormat = "%s at offset %ld";
inline constexpr const char* kNoPattern = "no pattern";
inline constexpr const char* kEmptyPattern = "empty pattern";
inline constexpr const char* kTrailingText = "unexpected text after the pattern";
inline constexpr const char* kBackslashAtEnd = "backslash at the end of the pattern";
inline constexpr const char* kMissingParen = "missing )";
inline constexpr const char* kMissingBracket = "missing ]";
inline constexpr const char* kNothingBeforePlus = "nothing before +";
inline constexpr const char* kNothingBeforeStar = "nothing before *";
inline constexpr const char* kNothingBeforeQuestion = "nothing before ?";
inline constexpr const char* kEmptyAlternative = "empty alternative after |";
inline constexpr const char* kOperatorInClass = "operator character inside a class";
inline constexpr const char* kRangeWithoutEnd = "range without an end";
inline constexpr const char* kBadRangeEnd = "bad range end";
inline constexpr const char* kTooManyStates = "lexer: too many deterministic states";
inline constexpr const char* kBlockFull = "lexer: partition block full";
inline constexpr const char* kNfaFull = "lexer: too many automaton states";
inline constexpr const char* kFragmentsFull = "lexer: too many automaton fragments";
inline constexpr const char* kActionFailed = "lexer: token action failed";

// Grammar engine names, patterns and messages.
inline constexpr const char* kStartSymbol = "Start";
inline constexpr const char* kReservedSymbol = "_reserved";
inline constexpr const char* kEndSymbol = "_end";
inline constexpr const char* kAugmentedSymbol = "_accept";
inline constexpr const char* kAugmentedStartFormat = "%s _end";
inline constexpr const char* kEndDisplayText = "<end>";
inline constexpr int32_t kProvisionalLiteralId = static_cast<int32_t>(0xFFFF5150u);
inline constexpr int32_t kRuleItemLimit = 256;
inline constexpr int32_t kItemTextSize = 1024;
inline constexpr int32_t kLiteralNameSize = 256;
inline constexpr int32_t kSortLimit = 1024;
inline constexpr int32_t kParseStackSize = 1024;
// Rule texts: skipped comments, the double-quoted literal and the annotation mark.
inline constexpr const char* kRuleCommentPattern = "#[^\\n]*";
inline constexpr const char* kRuleStringPattern = "\"[^\"\\n]*\"";
inline constexpr const char* kRuleAnnotationPattern = ":";
inline constexpr const char* kNoLabel = "<rule>";
inline constexpr const char* kSyntaxErrorFormat = "syntax error at '%.*s'";
inline constexpr const char* kExpectedFirstFormat = "; expected %s";
inline constexpr const char* kExpectedNextFormat = ", %s";
inline constexpr const char* kTooDeep = "text nested too deeply at '%.*s'";
inline constexpr const char* kSymbolTableFull = "pattern engine: symbol table full at '%s'";
inline constexpr const char* kDuplicateName = "pattern engine: symbol '%s' already defined";
inline constexpr const char* kDuplicateId = "pattern engine: terminals '%s' and '%s' share id %d";
inline constexpr const char* kNoLexer = "pattern engine: lexer not created";
inline constexpr const char* kRuleForTerminal = "pattern engine: rule for terminal '%s'";
inline constexpr const char* kBadAnnotation = "pattern engine: bad annotation in rule '%s'";
inline constexpr const char* kEmptyRule = "pattern engine: empty rule '%s'";
inline constexpr const char* kRuleTooLong = "pattern engine: rule '%s' has too many items";
inline constexpr const char* kLiteralRefused = "pattern engine: literal pattern '%s' (id %d) refused";
inline constexpr const char* kUndefinedSymbol = "pattern engine: undefined symbol '%s'";
inline constexpr const char* kItemTooLong = "pattern engine: item text too long";
inline constexpr const char* kNoAugmented = "pattern engine: augmented symbol missing";
inline constexpr const char* kStatesFull = "pattern engine: state table full";
inline constexpr const char* kItemsFull = "pattern engine: item table full";
inline constexpr const char* kInternal = "pattern engine: internal error (%s)";
inline constexpr const char* kUnknownTokenId = "pattern engine: no terminal has token id %d";

}  // namespace title::pattern_data
