// The C runtime's Qsort on a guest array, calling its comparison through the function table, against
// the host library's qsort on the same keys in host memory; printed as ratios (ours / host).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "support/bench_guest.h"
#include "support/median.h"
#include "rex/crt.h"
#include "rex/crt/sort.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace bench_sort {
using rex::be;
using rex::GuestPtr;

// An element: a key and a payload word, as the title's index and edge records are.
struct Element {
  be<int32_t> key;
  be<uint32_t> payload;
};

TITLE_FUNCTION(0x837EB000, int32_t, CompareElements, (GuestPtr<Element> a, GuestPtr<Element> b));
__attribute__((noinline)) int32_t CompareElementsBody(GuestPtr<Element> a, GuestPtr<Element> b) {
  const int32_t x = a->key;
  const int32_t y = b->key;
  return (x > y) - (x < y);
}
TITLE_ENTRY(CompareElements);
}  // namespace bench_sort

namespace {

using namespace bench_sort;

struct HostElement {
  int32_t key;
  uint32_t payload;
};

int CompareHost(const void* a, const void* b) {
  const int32_t x = static_cast<const HostElement*>(a)->key;
  const int32_t y = static_cast<const HostElement*>(b)->key;
  return (x > y) - (x < y);
}

void SetUpGuest() {
  vesk::bench::SetUpGuest([] {
    rex::FunctionTable::Get().Set(CompareElements.address(), CompareElements.entries(), CompareElements.name());
  });
}

using vesk::bench::Median;

// Sorts state.range(0) random elements (state.range(1) distinct keys at most) per iteration, ours
// then the host's, on the same input.
void BM_SortAgainstHostQsort(benchmark::State& state) {
  SetUpGuest();
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto distinct = static_cast<uint32_t>(state.range(1));
  std::mt19937 random(42);
  std::vector<HostElement> input(count);
  for (uint32_t i = 0; i < count; ++i) input[i] = {static_cast<int32_t>(random() % distinct), i};

  GuestPtr<Element> guest(rex::crt::Malloc(count * sizeof(Element)));
  std::vector<HostElement> host(count);
  std::vector<double> ours, reference;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) guest.get()[i] = {input[i].key, input[i].payload};
    host = input;
    const auto start = std::chrono::steady_clock::now();
    rex::crt::Qsort(guest.cast<void>(), count, sizeof(Element), CompareElements.address());
    const auto middle = std::chrono::steady_clock::now();
    std::qsort(host.data(), count, sizeof(HostElement), CompareHost);
    const auto end = std::chrono::steady_clock::now();
    ours.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
    reference.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (guest.get()[i].key.get() != host[i].key) state.SkipWithError("the orders differ");
  }
  rex::crt::Free(guest.address());
  state.counters["ours_med_us"] = Median(ours);
  state.counters["glibc_med_us"] = Median(reference);
  state.counters["ratio_med"] = Median(ours) / Median(reference);
  state.counters["ratio_min"] =
      *std::min_element(ours.begin(), ours.end()) / *std::min_element(reference.begin(), reference.end());
}
BENCHMARK(BM_SortAgainstHostQsort)
    ->Args({1000, 1u << 30})
    ->Args({100000, 1u << 30})
    ->Args({100000, 16})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
