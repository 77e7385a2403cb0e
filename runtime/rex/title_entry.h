// What the function table holds for a title function, and the rows a generated table lists. Kept free
// of other headers: the generated table unit includes only this.
#pragma once

#include <cstdint>

namespace rex {

struct PPCContext;

// The register-path form every entry of the table has.
using GuestFunc = void (*)(PPCContext& ctx, uint8_t* base);

// A typed native entry, stored without its type: its register shape (abi.h) says which function type
// it has, and a caller whose shape matches calls it as that type.
using NativeEntry = void (*)();

// A title function's entries: the register entry, and the native entry with its register shape
// (0 and null when the function has no native form). TITLE_ENTRY(Name) defines one next to the body,
// with the host address of the body itself, by which diagnostics name the function's native code.
struct TitleEntry {
  GuestFunc entry;
  NativeEntry native;
  uint32_t shape;
  NativeEntry body = nullptr;
};

// One row of a generated table.
struct FunctionTableEntry {
  uint32_t address;
  const TitleEntry* entry;
  const char* name;
};

}  // namespace rex
