// Values of the framework chosen here, which have no guest address: texts,
// patterns and choices of the big integers, the pattern engine and its lexer.
#pragma once

#include <cstdint>

namespace title::framework::data {

// ---- big integers ------------------------------------------------------------------------------

inline constexpr const char* kBigIntZeroHexText = "0";      // BigIntToHexString of zero
inline constexpr const char* kBigIntNegativeSignText = "-";  // written before a negative decimal value
inline constexpr bool kBigIntHexUpperCase = false;

// ---- pattern engine memory ---------------------------------------------------------------------

inline constexpr const char* kPatternEngineOutOfMemory = "pattern engine: out of memory";

// ---- lexer -------------------------------------------------------------------------------------

// Characters that end an atom when unescaped, and that may not end a class range unescaped.
inline constexpr const char* kLexerOperatorChars = ")|]+*?";
inline constexpr const char* kLexerRangeEndChars = "]^-[";
// The pattern metacharacters: escaped when a quoted grammar literal becomes a pattern.
inline constexpr const char* kLexerMetaChars = "\\.[]()|+*?^-";

// The built-in patterns, numbers 1 to 11.
inline constexpr const char* kLexerBuiltinPatterns[11] = {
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
inline constexpr const char* kLexerErrorAtFormat = "%s at offset %ld";
inline constexpr const char* kLexerNoPattern = "no pattern";
inline constexpr const char* kLexerEmptyPattern = "empty pattern";
inline constexpr const char* kLexerTrailingText = "unexpected text after the pattern";
inline constexpr const char* kLexerBackslashAtEnd = "backslash at the end of the pattern";
inline constexpr const char* kLexerMissingParen = "missing )";
inline constexpr const char* kLexerMissingBracket = "missing ]";
inline constexpr const char* kLexerNothingBeforePlus = "nothing before +";
inline constexpr const char* kLexerNothingBeforeStar = "nothing before *";
inline constexpr const char* kLexerNothingBeforeQuestion = "nothing before ?";
inline constexpr const char* kLexerEmptyAlternative = "empty alternative after |";
inline constexpr const char* kLexerOperatorInClass = "operator character inside a class";
inline constexpr const char* kLexerRangeWithoutEnd = "range without an end";
inline constexpr const char* kLexerBadRangeEnd = "bad range end";
inline constexpr const char* kLexerTooManyStates = "lexer: too many deterministic states";
inline constexpr const char* kLexerBlockFull = "lexer: partition block full";
inline constexpr const char* kLexerNfaFull = "lexer: too many automaton states";
inline constexpr const char* kLexerFragmentsFull = "lexer: too many automaton fragments";
inline constexpr const char* kLexerActionFailed = "lexer: token action failed";

// ---- grammar engine ----------------------------------------------------------------------------

// Names of the fixed symbols, the augmented start rule and the end-of-input token's text.
inline constexpr const char* kPatternEngineStartSymbol = "Start";
inline constexpr const char* kPatternEngineReservedSymbol = "_reserved";
inline constexpr const char* kPatternEngineEndSymbol = "_end";
inline constexpr const char* kPatternEngineAugmentedSymbol = "_accept";
inline constexpr const char* kPatternEngineAugmentedStartFormat = "%s _end";
inline constexpr const char* kPatternEngineEndDisplayText = "<end>";
// Rule texts: skipped comments, the double-quoted literal and the annotation mark.
inline constexpr const char* kPatternEngineRuleCommentPattern = "#[^\\n]*";
inline constexpr const char* kPatternEngineRuleStringPattern = "\"[^\"\\n]*\"";
inline constexpr const char* kPatternEngineRuleAnnotationPattern = ":";
// Parse errors: the offending token, then what could have followed.
inline constexpr const char* kPatternEngineSyntaxErrorFormat = "syntax error at '%.*s'";
inline constexpr const char* kPatternEngineExpectedFirstFormat = "; expected %s";
inline constexpr const char* kPatternEngineExpectedNextFormat = ", %s";
inline constexpr const char* kPatternEngineTooDeepFormat = "text nested too deeply at '%.*s'";
// Fatal reports.
inline constexpr const char* kPatternEngineSymbolTableFull = "pattern engine: symbol table full at '%s'";
inline constexpr const char* kPatternEngineDuplicateName = "pattern engine: symbol '%s' already defined";
inline constexpr const char* kPatternEngineDuplicateId = "pattern engine: terminals '%s' and '%s' share id %d";
inline constexpr const char* kPatternEngineNoLexer = "pattern engine: lexer not created";
inline constexpr const char* kPatternEngineRuleForTerminal = "pattern engine: rule for terminal '%s'";
inline constexpr const char* kPatternEngineBadAnnotation = "pattern engine: bad annotation in rule '%s'";
inline constexpr const char* kPatternEngineEmptyRule = "pattern engine: empty rule '%s'";
inline constexpr const char* kPatternEngineRuleTooLong = "pattern engine: rule '%s' has too many items";
inline constexpr const char* kPatternEngineLiteralRefused = "pattern engine: literal pattern '%s' (id %d) refused";
inline constexpr const char* kPatternEngineUndefinedSymbol = "pattern engine: undefined symbol '%s'";
inline constexpr const char* kPatternEngineItemTooLong = "pattern engine: item text too long";
inline constexpr const char* kPatternEngineNoAugmented = "pattern engine: augmented symbol missing";
inline constexpr const char* kPatternEngineStatesFull = "pattern engine: state table full";
inline constexpr const char* kPatternEngineItemsFull = "pattern engine: item table full";
inline constexpr const char* kPatternEngineInternalError = "pattern engine: internal error (%s)";
inline constexpr const char* kPatternEngineUnknownTokenId = "pattern engine: no terminal has token id %d";

// ---- drawing context ---------------------------------------------------------------------------

// Transformed image drawing: the factor that finds the middle of a size and the rounding bias before a
// position is truncated; the horizontal scale that means a pure mirror; the factor that turns a half
// size back into a whole one.
inline constexpr float kGraphicsHalf = 0.5f;
inline constexpr float kGraphicsMirror = -1.0f;
inline constexpr float kGraphicsTwo = 2.0f;

// ---- polygon fills -----------------------------------------------------------------------------

// Scan line y is sampled at y + this, pixel column x at x + this.
inline constexpr double kPolySampleOffset = 0.5;
// Edges moving more than this many pixels across per scan line are walked pixel by pixel by the
// anti-aliased fill; each walked pixel uses up this much of the edge's step.
inline constexpr double kPolySlopeUnit = 1.0;
// A distance in pixels times this gives a coverage value (255 is full).
inline constexpr double kPolyCoverageScale = 255.0;
// A walk stops once the step left is no longer above this.
inline constexpr double kPolyWalkEnd = 0.0;

}  // namespace title::framework::data
