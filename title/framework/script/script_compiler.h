// The script compiler: loads and compiles the application's start-up script into a program. The
// layout is partial.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct ScriptProgram;

struct ScriptCompiler {
  be<uint32_t> vtable;
};
GUEST_FIELD(ScriptCompiler, vtable, 0);

// The compiler's virtual interface as far as it is used. LoadProgram: (file name, error text out) -> the
// compiled program, or null (the text then says why). The table's length is not known; the interface
// ends at the last slot used here.
#define SCRIPT_COMPILER_VIRTUALS(X)                                                                               \
  X(4, LoadProgram, GuestPtr<ScriptProgram>,                                                                      \
    (GuestPtr<ScriptCompiler> compiler, GuestPtr<rex::stl::StlString> name, GuestPtr<rex::stl::StlString> error), \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ScriptCompilerVt, 2, SCRIPT_COMPILER_VIRTUALS);

// A new compiler, or null.
TITLE_IMPORT(0x837FE010, GuestPtr<ScriptCompiler>, ScriptCompilerCreate, ());

}  // namespace title::framework
