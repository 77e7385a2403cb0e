// The framework's formatters (a new guest string per text) against the host library's vsnprintf and
// vswprintf into a stack buffer, on a short line and a line past the first buffer, printed as ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "framework/util/text_format.h"
#include "support/bench_guest.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace {

using rex::GuestPtr;
using rex::stl::StlString;
using rex::stl::StlWString;

using vesk::bench::SetUpGuest;

GuestPtr<char> GuestText(std::string_view text) {
  GuestPtr<char> copy(rex::crt::Malloc(static_cast<uint32_t>(text.size() + 1)));
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}
GuestPtr<char16_t> GuestWideText(std::u16string_view text) {
  GuestPtr<char16_t> copy(rex::crt::Malloc(static_cast<uint32_t>(2 * (text.size() + 1))));
  auto* units = reinterpret_cast<rex::be<uint16_t>*>(copy.get());
  for (size_t i = 0; i < text.size(); ++i) units[i] = text[i];
  units[text.size()] = 0;
  return copy;
}

// A short line (under 160 characters) and a long one (a field of 300).
constexpr const char* kShort = "Level %d-%d: scored %6d of %d";
constexpr const char* kLong = "Level %d-%d: %300d of %d";
constexpr const wchar_t* kShortWide = L"Level %d-%d: scored %6d of %d";
constexpr const wchar_t* kLongWide = L"Level %d-%d: %300d of %d";

void RunNarrow(const char* format, int64_t iterations) {
  const GuestPtr<char> guest_format = GuestText(format);
  for (int64_t i = 0; i < iterations; ++i) {
    rex::crt::ListArgs args{int32_t(i & 7), 3, int32_t(i), 50};
    StlString text = title::framework::FormatNarrowString(guest_format, args);
    benchmark::DoNotOptimize(text);
    rex::GuestFrame frame(rex::CallingContext());
    const GuestPtr<StlString> holder = frame.Allocate<StlString>();
    *holder = text;
    rex::stl::Destroy(holder);
  }
  rex::crt::Free(guest_format.address());
}

void RunWide(const char* format, int64_t iterations) {
  std::u16string wide(format, format + std::strlen(format));
  const GuestPtr<char16_t> guest_format = GuestWideText(wide);
  const GuestPtr<StlWString> result(rex::crt::Malloc(sizeof(StlWString)));
  for (int64_t i = 0; i < iterations; ++i) {
    title::framework::WStrFormat(result, guest_format, int32_t(i & 7), 3, int32_t(i));
    rex::stl::Destroy(result);
  }
  rex::crt::Free(result.address());
  rex::crt::Free(guest_format.address());
}

int HostNarrow(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}
int HostWide(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

// The host's formatter as the title uses it: a 161-character buffer first, a larger one when needed,
// and a string made from the text.
void RunHostNarrow(const char* format, int64_t iterations) {
  for (int64_t i = 0; i < iterations; ++i) {
    char buffer[161];
    int n = HostNarrow(buffer, sizeof(buffer), format, int(i & 7), 3, int(i), 50);
    std::string text;
    if (n <= 160) {
      text.assign(buffer, static_cast<size_t>(n));
    } else {
      text.resize(static_cast<size_t>(n) + 1);
      HostNarrow(text.data(), text.size(), format, int(i & 7), 3, int(i), 50);
      text.pop_back();
    }
    benchmark::DoNotOptimize(text);
  }
}
void RunHostWide(const wchar_t* format, int64_t iterations) {
  for (int64_t i = 0; i < iterations; ++i) {
    wchar_t buffer[161];
    std::wstring text;
    int n = HostWide(buffer, 161, format, int(i & 7), 3, int(i), 0);
    if (n >= 0) {
      text.assign(buffer, static_cast<size_t>(n));
    } else {
      for (size_t count = 320; n < 0; count *= 2) {
        text.resize(count + 1);
        n = HostWide(text.data(), text.size(), format, int(i & 7), 3, int(i), 0);
      }
      text.resize(static_cast<size_t>(n));
    }
    benchmark::DoNotOptimize(text);
  }
}

template <typename Run>
double Seconds(Run run, int64_t iterations) {
  const auto start = std::chrono::steady_clock::now();
  run(iterations);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, double title, double host, int64_t iterations) {
  std::printf("%-28s title / host: %.2f (%.0f ns vs %.0f ns a text)\n", what, title / host, 1e9 * title / iterations,
              1e9 * host / iterations);
}

void BM_NarrowShort(benchmark::State& state) {
  SetUpGuest();
  for (auto _ : state) RunNarrow(kShort, 1);
}
BENCHMARK(BM_NarrowShort);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SetUpGuest();
  constexpr int64_t kIterations = 100000;
  for (const auto& [name, narrow, wide] :
       {std::tuple{"short narrow / vsnprintf", kShort, kShortWide}, std::tuple{"long narrow / vsnprintf", kLong, kLongWide}}) {
    Report(name, Seconds([&](int64_t n) { RunNarrow(narrow, n); }, kIterations),
           Seconds([&](int64_t n) { RunHostNarrow(narrow, n); }, kIterations), kIterations);
    (void)wide;
  }
  Report("short wide / vswprintf", Seconds([&](int64_t n) { RunWide(kShort, n); }, kIterations),
         Seconds([&](int64_t n) { RunHostWide(kShortWide, n); }, kIterations), kIterations);
  Report("long wide / vswprintf", Seconds([&](int64_t n) { RunWide(kLong, n); }, kIterations),
         Seconds([&](int64_t n) { RunHostWide(kLongWide, n); }, kIterations), kIterations);
  return 0;
}
