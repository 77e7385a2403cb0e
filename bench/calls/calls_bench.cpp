// The cost of a title-to-title call: direct, through the function table, and with an override.
#include <benchmark/benchmark.h>

#include "rex/calls.h"
#include "rex/override.h"
#include "rex/title_function.h"

namespace bench_calls {
using rex::GuestPtr;

TITLE_FUNCTION(0x837F2000, int32_t, Add, (int32_t a, int32_t b));
__attribute__((noinline)) int32_t AddBody(int32_t a, int32_t b) { return a + b; }
TITLE_ENTRY(Add);

TITLE_FUNCTION(0x837F2004, int32_t, AddOverridden, (int32_t a, int32_t b));
__attribute__((noinline)) int32_t AddOverriddenBody(int32_t a, int32_t b) { return a + b; }
TITLE_ENTRY(AddOverridden);
}  // namespace bench_calls

namespace {

using namespace bench_calls;

struct Setup {
  Setup() {
    rex::GuestMemory::Get().Commit(0x70000000, 0x10000);
    ctx.r[1] = 0x7000F000;
    rex::SetActiveContext(&ctx);
    auto& table = rex::FunctionTable::Get();
    table.Set(Add.address(), Add.entry());
    table.Set(AddOverridden.address(), AddOverridden.entry());
    rex::InstallOverride(AddOverridden, [](rex::PPCContext& c, uint8_t* base, const rex::Original& original) {
      original(c, base);
    });
  }
  rex::PPCContext ctx{};
};

Setup& Ready() {
  static Setup setup;
  return setup;
}

void BM_DirectCall(benchmark::State& state) {
  Ready();
  int32_t x = 0;
  for (auto _ : state) {
    x = Add(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_DirectCall);

void BM_CallThroughTable(benchmark::State& state) {
  Ready();
  int32_t x = 0;
  for (auto _ : state) {
    x = rex::CallIndirect<int32_t>(Add.address(), x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_CallThroughTable);

void BM_OverriddenCall(benchmark::State& state) {
  Ready();
  int32_t x = 0;
  for (auto _ : state) {
    x = AddOverridden(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_OverriddenCall);

}  // namespace

BENCHMARK_MAIN();
