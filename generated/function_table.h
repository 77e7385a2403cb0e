// The guest function table generated from the title function declarations.
#pragma once

#include <span>

#include "rex/title_entry.h"

namespace generated {

// Every declared title function with a body, sorted by guest address.
std::span<const rex::FunctionTableEntry> TitleFunctionTable();

}  // namespace generated
