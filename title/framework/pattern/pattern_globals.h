// Guest addresses of the pattern engine's process-wide data, set by PatternEngineInstallGlobals.
#pragma once

#include <cstdint>

namespace title::pattern_globals {

struct Addresses {
  uint32_t default_allocator = 0;
  uint32_t installed_allocator = 0;
  uint32_t message_buffer = 0;
  uint32_t lexer_vtable = 0;
  uint32_t engine_vtable = 0;
  uint32_t parse_node_vtable = 0;
  uint32_t end_text = 0;  // the end-of-input token's text; the empty text follows it
};

Addresses& Get();
// The class vtables of the lexer and the engine (set up by their own sources).
void InstallLexerVtable();
void InstallEngineVtables();

}  // namespace title::pattern_globals
