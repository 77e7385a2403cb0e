// A compiled script program. The layout is partial.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"

namespace title::framework {

using rex::be;

struct ScriptProgram {
  be<uint32_t> vtable;
};
GUEST_FIELD(ScriptProgram, vtable, 0);

// Byte offsets of the program's virtual slots.
namespace script_program_slot {
inline constexpr uint32_t kRun = 4;  // (program, 0, 0): runs the main code
}  // namespace script_program_slot

}  // namespace title::framework
