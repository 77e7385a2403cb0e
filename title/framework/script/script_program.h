// A compiled script program. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct ScriptProgram {
  be<uint32_t> vtable;
};
GUEST_FIELD(ScriptProgram, vtable, 0);

// The program's virtual interface as far as it is used. Run: (0, 0) runs the main code. The table's
// length is not known; the interface ends at the last slot used here.
#define SCRIPT_PROGRAM_VIRTUALS(X) \
  X(4, Run, void, (GuestPtr<ScriptProgram> program, uint32_t first, uint32_t second), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ScriptProgramVt, 2, SCRIPT_PROGRAM_VIRTUALS);

}  // namespace title::framework
