// Names of code addresses in this process, from the symbol tables of the loaded objects (local symbols
// included), for diagnostics.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace rex::platform {

struct CodeSymbol {
  std::string name;      // readable: demangled, without parameter list or compiler clone suffix
  uintptr_t start = 0;   // where the symbol's code starts
  // For a part the compiler split off or specialised (a cold part, a clone), where the function it was
  // made from starts; 0 otherwise or when that function is not found.
  uintptr_t origin = 0;
};

// One symbol session over the loaded objects, read as needed. Not thread-safe: one user thread.
class DebugSymbols {
 public:
  DebugSymbols();
  ~DebugSymbols();
  DebugSymbols(const DebugSymbols&) = delete;
  DebugSymbols& operator=(const DebugSymbols&) = delete;

  // The symbol whose code contains address; none when no loaded object names it.
  std::optional<CodeSymbol> Lookup(uintptr_t address);

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

// A demangled name without its parameter list, qualifiers after it and clone suffixes
// ("ns::Foo::Bar(int) const [clone .cold]" -> "ns::Foo::Bar").
std::string ReadableSymbolName(std::string demangled);

}  // namespace rex::platform
