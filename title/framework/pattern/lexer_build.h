// The two halves of building a lexer's table, separately (tests compare the table before and after
// minimisation).
#pragma once

#include "framework/pattern/lexer.h"

namespace title::framework::detail {

// The deterministic table from the non-deterministic automaton (subset construction).
void BuildDfa(Lexer& lexer);
// Merges equivalent states of the table.
void Minimise(Lexer& lexer);

}  // namespace title::framework::detail
