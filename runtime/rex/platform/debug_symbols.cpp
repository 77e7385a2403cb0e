#include "rex/platform/debug_symbols.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace rex::platform {
namespace {

char* g_debuginfo_path = nullptr;
const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = nullptr,
    .debuginfo_path = &g_debuginfo_path,
};

std::string Demangle(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || !demangled) return mangled;
  std::string text = demangled;
  std::free(demangled);
  return text;
}

// Whether text holds only the qualifiers that may follow a parameter list.
bool OnlyQualifiers(std::string_view text) {
  while (!text.empty()) {
    size_t space = text.find_first_not_of(' ');
    if (space == std::string_view::npos) return true;
    text.remove_prefix(space);
    size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    if (word != "const" && word != "volatile" && word != "&" && word != "&&" && word != "noexcept") return false;
    text.remove_prefix(word.size());
  }
  return true;
}

}  // namespace

std::string ReadableSymbolName(std::string name) {
  while (!name.empty() && name.back() == ']') {
    size_t clone = name.rfind(" [clone ");
    if (clone == std::string::npos) break;
    name.erase(clone);
  }
  size_t close = name.rfind(')');
  if (close == std::string::npos || !OnlyQualifiers(std::string_view(name).substr(close + 1))) return name;
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (name[i] == ')') {
      ++depth;
    } else if (name[i] == '(' && --depth == 0) {
      if (i > 0) name.erase(i);
      break;
    }
  }
  return name;
}

struct DebugSymbols::Session {
  Dwfl* dwfl = nullptr;
  // Per object, the start of every function by its symbol name, made when a split part is first met.
  std::unordered_map<Dwfl_Module*, std::unordered_map<std::string, uintptr_t>> starts;

  // (Re)reads the list of loaded objects.
  void Report() {
    starts.clear();
    dwfl_report_begin(dwfl);
    dwfl_linux_proc_report(dwfl, getpid());
    dwfl_report_end(dwfl, nullptr, nullptr);
  }

  uintptr_t StartOf(Dwfl_Module* module, const std::string& symbol) {
    auto [names, made] = starts.try_emplace(module);
    if (made) {
      int count = dwfl_module_getsymtab(module);
      for (int i = 1; i < count; ++i) {
        GElf_Sym sym{};
        GElf_Addr address = 0;
        const char* name = dwfl_module_getsym_info(module, i, &sym, &address, nullptr, nullptr, nullptr);
        if (name && *name && GELF_ST_TYPE(sym.st_info) == STT_FUNC) names->second.emplace(name, address);
      }
    }
    auto found = names->second.find(symbol);
    return found == names->second.end() ? 0 : static_cast<uintptr_t>(found->second);
  }
};

DebugSymbols::DebugSymbols() : session_(std::make_unique<Session>()) {
  session_->dwfl = dwfl_begin(&kCallbacks);
  if (session_->dwfl) session_->Report();
}

DebugSymbols::~DebugSymbols() {
  if (session_->dwfl) dwfl_end(session_->dwfl);
}

std::optional<CodeSymbol> DebugSymbols::Lookup(uintptr_t address) {
  if (!session_->dwfl) return std::nullopt;
  Dwfl_Module* module = dwfl_addrmodule(session_->dwfl, address);
  if (!module) {
    session_->Report();  // an object loaded since the list was read
    module = dwfl_addrmodule(session_->dwfl, address);
  }
  if (!module) return std::nullopt;
  GElf_Off offset = 0;
  GElf_Sym sym{};
  const char* mangled = dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr);
  if (!mangled || !*mangled) return std::nullopt;
  // A shared library's exported names may carry their version: "name@VERSION".
  std::string raw(mangled);
  raw.erase(std::min(raw.find('@'), raw.size()));
  CodeSymbol symbol;
  symbol.name = ReadableSymbolName(Demangle(raw.c_str()));
  symbol.start = address - offset;
  // Parts the compiler makes of a function are named after it with a suffix: "name.cold", "name.isra.0".
  size_t dot = raw.find('.');
  if (dot != std::string::npos && dot > 0) symbol.origin = session_->StartOf(module, raw.substr(0, dot));
  return symbol;
}

}  // namespace rex::platform
