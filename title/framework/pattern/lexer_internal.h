// The two halves of building a lexer's table, separately (tests compare the table before and after
// minimisation).
#pragma once

#include "framework/pattern/lexer.h"

namespace title::lexer_internal {

void BuildDfa(Lexer& lexer);
void Minimise(Lexer& lexer);

}  // namespace title::lexer_internal
