// A guest space for benchmarks: a committed stack, the title's function table and image, and an
// active register file.
#pragma once

#include <cstdint>

#include "generated/function_table.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace vesk::bench {

// Sets the guest space up once per process. register_functions, when given, adds the benchmark's own
// functions to the table before the title image is loaded.
inline void SetUpGuest(void (*register_functions)() = nullptr) {
  constexpr uint32_t kStackBase = 0x70000000;
  constexpr uint32_t kStackSize = 0x100000;
  static rex::PPCContext context{};
  static bool done = false;
  if (done) return;
  done = true;
  rex::GuestMemory::Get().Commit(kStackBase, kStackSize);
  rex::FunctionTable::Get().Install(generated::TitleFunctionTable());
  if (register_functions) register_functions();
  rex::image::Load();
  context.r[1] = kStackBase + kStackSize - 0x1000;
  rex::SetActiveContext(&context);
}

}  // namespace vesk::bench
