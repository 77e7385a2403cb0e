// The cost of a call, side by side: a plain C++ call and a C++ virtual call for scale; a direct title
// call; a call through the function table (and the same call on the register path); a virtual call
// through a guest vtable; a call of an overridden function whose typed override calls its original;
// a host-to-title call.
#include <benchmark/benchmark.h>

#include "rex/calls.h"
#include "rex/layout.h"
#include "rex/override.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace bench_calls {
using rex::GuestPtr;
using rex::be;

struct Counter {
  be<uint32_t> vtable;
  be<int32_t> step;
};

TITLE_FUNCTION(0x837F2000, int32_t, Add, (int32_t a, int32_t b));
__attribute__((noinline)) int32_t AddBody(int32_t a, int32_t b) { return a + b; }
TITLE_ENTRY(Add);

TITLE_FUNCTION(0x837F2004, int32_t, AddOverridden, (int32_t a, int32_t b));
__attribute__((noinline)) int32_t AddOverriddenBody(int32_t a, int32_t b) { return a + b; }
TITLE_ENTRY(AddOverridden);

TITLE_FUNCTION(0x837F2008, int32_t, CounterStep, (GuestPtr<Counter> counter, int32_t x));
__attribute__((noinline)) int32_t CounterStepBody(GuestPtr<Counter> counter, int32_t x) { return x + counter->step; }
TITLE_ENTRY(CounterStep);

// The counter's virtual interface: slot 1 steps it.
#define COUNTER_VIRTUALS(X) X(4, Step, int32_t, (GuestPtr<Counter> counter, int32_t x), CounterStep)
REX_VIRTUAL_INTERFACE(CounterVt, 2, COUNTER_VIRTUALS);

// A C++ class hierarchy the compiler cannot see whole, so its virtual call stays one.
struct Adder {
  virtual ~Adder() = default;
  virtual int32_t Add(int32_t a, int32_t b) const = 0;
};
struct PlainAdder : Adder {
  __attribute__((noinline)) int32_t Add(int32_t a, int32_t b) const override { return a + b; }
};
}  // namespace bench_calls

namespace {

using namespace bench_calls;

__attribute__((noinline)) int32_t PlainAdd(int32_t a, int32_t b) { return a + b; }

constexpr uint32_t kCounter = 0x40000000;
constexpr uint32_t kCounterVtable = 0x40000100;

struct Setup {
  Setup() {
    auto& memory = rex::GuestMemory::Get();
    memory.Commit(0x70000000, 0x10000);
    memory.Commit(0x40000000, 0x1000);
    ctx.r[1] = 0x7000F000;
    rex::SetActiveContext(&ctx);
    auto& table = rex::FunctionTable::Get();
    table.Set(Add.address(), Add.entries(), Add.name());
    table.Set(AddOverridden.address(), AddOverridden.entries(), AddOverridden.name());
    table.Set(CounterStep.address(), CounterStep.entries(), CounterStep.name());
    rex::Override<&AddOverridden>([](auto original, int32_t a, int32_t b) { return original(a, b); });
    // A guest counter with the vtable its interface declares.
    uint32_t slot_address = kCounterVtable;
    for (uint32_t word : CounterVt::Image()) {
      rex::Store<uint32_t>(slot_address, word);
      slot_address += 4;
    }
    rex::Store<uint32_t>(kCounter, kCounterVtable);
    rex::Store<int32_t>(kCounter + 4, 1);
  }
  rex::PPCContext ctx{};
};

Setup& Ready() {
  static Setup setup;
  return setup;
}

void BM_PlainCall(benchmark::State& state) {
  int32_t x = 0;
  for (auto _ : state) {
    x = PlainAdd(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_PlainCall);

void BM_VirtualCall(benchmark::State& state) {
  PlainAdder adder;
  const Adder* object = &adder;
  benchmark::DoNotOptimize(object);
  int32_t x = 0;
  for (auto _ : state) {
    x = object->Add(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_VirtualCall);

void BM_DirectTitleCall(benchmark::State& state) {
  Ready();
  int32_t x = 0;
  for (auto _ : state) {
    x = Add(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_DirectTitleCall);

void BM_CallThroughTable(benchmark::State& state) {
  Ready();
  uint32_t address = Add.address();
  benchmark::DoNotOptimize(address);
  int32_t x = 0;
  for (auto _ : state) {
    x = rex::CallIndirect<int32_t>(address, x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_CallThroughTable);

// The register path of the same call, taken where the call's shape differs from the declaration's
// (here one argument more): for scale against the overridden call, which takes it too.
void BM_RegisterPathCall(benchmark::State& state) {
  Ready();
  uint32_t address = Add.address();
  benchmark::DoNotOptimize(address);
  int32_t x = 0;
  for (auto _ : state) {
    x = rex::CallIndirect<int32_t>(address, x, 1, 0);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_RegisterPathCall);

void BM_GuestVirtualCall(benchmark::State& state) {
  Ready();
  GuestPtr<Counter> counter(kCounter);
  benchmark::DoNotOptimize(counter);
  int32_t x = 0;
  for (auto _ : state) {
    x = CounterVt::Step(counter, x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_GuestVirtualCall);

void BM_OverriddenCall(benchmark::State& state) {
  Ready();
  int32_t x = 0;
  for (auto _ : state) {
    x = AddOverridden(x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_OverriddenCall);

void BM_HostToTitleCall(benchmark::State& state) {
  Setup& setup = Ready();
  int32_t x = 0;
  for (auto _ : state) {
    rex::HostCall call(setup.ctx, 256);
    x = call.Call<int32_t>(Add, x, 1);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_HostToTitleCall);

}  // namespace

BENCHMARK_MAIN();
