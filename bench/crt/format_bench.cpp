// The title's counted formatter against the host library's snprintf on the kinds of text the title
// formats (a score line, a track name, a path, a real), printed as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/bench_guest.h"
#include "rex/crt.h"
#include "rex/crt/format.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace {

using vesk::bench::SetUpGuest;

rex::GuestPtr<char> GuestText(const char* text) {
  size_t size = std::strlen(text) + 1;
  rex::GuestPtr<char> copy(rex::crt::Malloc(static_cast<uint32_t>(size)));
  std::memcpy(copy.get(), text, size);
  return copy;
}

constexpr const char* kFormat = "Level %d-%d: %s scored %6d (%.2f%%) at %08x";

void RunTitle(int64_t iterations) {
  static rex::GuestPtr<char> buffer(rex::crt::Malloc(256));
  static rex::GuestPtr<char> format = GuestText(kFormat);
  static rex::GuestPtr<char> name = GuestText("Player");
  for (int64_t i = 0; i < iterations; ++i) {
    int32_t n = rex::crt::FormatCounted(buffer, 256, format,
                                        {int32_t(i & 7), int32_t(3), name, int32_t(i), 47.25, uint32_t(i)});
    benchmark::DoNotOptimize(n);
  }
}

void RunHost(int64_t iterations) {
  char buffer[256];
  for (int64_t i = 0; i < iterations; ++i) {
    int n = std::snprintf(buffer, sizeof(buffer), kFormat, int(i & 7), 3, "Player", int(i), 47.25, unsigned(i));
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
}

void BM_TitleFormat(benchmark::State& state) {
  SetUpGuest();
  for (auto _ : state) RunTitle(1);
}
BENCHMARK(BM_TitleFormat);

void BM_HostSnprintf(benchmark::State& state) {
  for (auto _ : state) RunHost(1);
}
BENCHMARK(BM_HostSnprintf);

double Seconds(void (*run)(int64_t), int64_t iterations) {
  auto start = std::chrono::steady_clock::now();
  run(iterations);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SetUpGuest();
  constexpr int64_t kIterations = 200000;
  RunTitle(1000);
  RunHost(1000);
  double title = Seconds(RunTitle, kIterations);
  double host = Seconds(RunHost, kIterations);
  std::printf("title formatter / host snprintf: %.2f (%.0f ns vs %.0f ns a text)\n", title / host,
              1e9 * title / kIterations, 1e9 * host / kIterations);
  return 0;
}
