// Names of code addresses from the loaded objects' symbol tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "rex/platform/debug_symbols.h"

namespace rex::platform {
namespace {

[[gnu::noinline]] int LocalFunction(int x) { return x * 7 + 1; }

// An error thrown from a path the compiler may move into a separate cold part of its function; the
// error records where it was made.
struct Thrown : std::runtime_error {
  [[gnu::noinline]] Thrown() : std::runtime_error("thrown"), site(reinterpret_cast<uintptr_t>(__builtin_return_address(0))) {}
  uintptr_t site;
};
[[gnu::noinline]] int ThrowOnOdd(int x) {
  if (x & 1) [[unlikely]] throw Thrown();
  return x / 2;
}

TEST(DebugSymbols, NamesLocalFunctionsAndTheFunctionASplitPartBelongsTo) {
  DebugSymbols symbols;
  uintptr_t local = reinterpret_cast<uintptr_t>(&LocalFunction);
  for (uintptr_t address : {local, local + 1}) {
    std::optional<CodeSymbol> symbol = symbols.Lookup(address);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->name, "rex::platform::(anonymous namespace)::LocalFunction");
    EXPECT_EQ(symbol->start, local);
  }

  uintptr_t site = 0;
  try {
    ThrowOnOdd(LocalFunction(2));
  } catch (const Thrown& thrown) {
    site = thrown.site;
  }
  ASSERT_NE(site, 0u);
  std::optional<CodeSymbol> symbol = symbols.Lookup(site - 1);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->name, "rex::platform::(anonymous namespace)::ThrowOnOdd");
  uintptr_t function = reinterpret_cast<uintptr_t>(&ThrowOnOdd);
  EXPECT_TRUE(symbol->start == function || symbol->origin == function) << std::hex << symbol->start;

  EXPECT_FALSE(symbols.Lookup(0x10));
}

TEST(DebugSymbols, ReadableNamesDropParametersQualifiersAndCloneSuffixes) {
  const struct {
    const char* demangled;
    const char* readable;
  } kCases[] = {
      {"ns::Foo::Bar(int, char const*) const", "ns::Foo::Bar"},
      {"ns::Foo::Bar(int) [clone .cold]", "ns::Foo::Bar"},
      {"f(int) [clone .isra.0] [clone .cold]", "f"},
      {"Foo::operator()(int) const &&", "Foo::operator()"},
      {"void rex::abi::Entry<&(g(int))>(rex::PPCContext&, unsigned char*)", "void rex::abi::Entry<&(g(int))>"},
      {"T::Run()::{lambda()#1}::operator()() const", "T::Run()::{lambda()#1}::operator()"},
      {"T::Run()::{lambda()#1}", "T::Run()::{lambda()#1}"},
      {"memcpy", "memcpy"},
      {"(", "("},
  };
  for (const auto& c : kCases) EXPECT_EQ(ReadableSymbolName(c.demangled), c.readable) << c.demangled;
}

}  // namespace
}  // namespace rex::platform
