// The script compiler: loads and compiles the application's start-up script into a program. The
// layout is partial.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct ScriptCompiler {
  be<uint32_t> vtable;
};
GUEST_FIELD(ScriptCompiler, vtable, 0);

// Byte offsets of the compiler's virtual slots.
namespace script_compiler_slot {
// (compiler, file name, error text out) -> the compiled program, or null (the text then says why).
inline constexpr uint32_t kLoadProgram = 4;
}  // namespace script_compiler_slot

// A new compiler, or null.
TITLE_IMPORT(0x837FE010, GuestPtr<ScriptCompiler>, ScriptCompilerCreate, ());

}  // namespace title::framework
