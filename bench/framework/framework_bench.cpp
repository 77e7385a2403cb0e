// Throughput of the framework components: 2048-bit modular power and the digest beside an
// independent library (as ratios), and the lexer on a 1 MiB text.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/bigint/bigint.h"
#include "framework/digest/md5.h"
#include "framework/pattern/allocator.h"
#include "framework/pattern/lexer.h"
#include "support/bench_guest.h"
#include "rex/crt.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"
#include "rex/startup/startup.h"

namespace {

using namespace title::framework;

void SetUpGuest() {
  static bool initialised = false;
  vesk::bench::SetUpGuest();
  if (initialised) return;
  initialised = true;
  rex::startup::RunInitialisers();
}

std::string RandomHex(std::mt19937& rng, int bits) {
  std::string hex;
  for (int i = 0; i < bits / 4; ++i) hex.push_back("0123456789abcdef"[rng() % 16]);
  hex[0] = '8';
  return hex;
}

rex::GuestPtr<char> GuestText(const std::string& text) {
  rex::GuestPtr<char> copy(rex::crt::OperatorNew(static_cast<uint32_t>(text.size() + 1)));
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

BigIntPtr GuestBig(const std::string& hex) {
  BigIntPtr b(rex::crt::OperatorNew(sizeof(BigInt)));
  BigIntFromHexString(b, GuestText(hex), static_cast<uint32_t>(hex.size()));
  return b;
}

template <typename F>
double NanosPerCall(F&& f, int calls) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_PowMod2048(benchmark::State& state) {
  SetUpGuest();
  std::mt19937 rng(7);
  std::string b = RandomHex(rng, 2048), e = RandomHex(rng, 2048), m = RandomHex(rng, 2048);
  m.back() = '7';  // odd, as a key modulus is
  BigIntPtr base = GuestBig(b), exponent = GuestBig(e), modulus = GuestBig(m);
  BigIntPtr result(rex::crt::OperatorNew(sizeof(BigInt)));

  BIGNUM *nb = nullptr, *ne = nullptr, *nm = nullptr, *nr = BN_new();
  BN_hex2bn(&nb, b.c_str());
  BN_hex2bn(&ne, e.c_str());
  BN_hex2bn(&nm, m.c_str());
  BN_CTX* ctx = BN_CTX_new();
  BN_mod_exp(nr, nb, ne, nm, ctx);  // warm-up

  // One call of each per iteration, side by side, so that both see the same machine load.
  std::vector<double> ours, reference;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    BigIntPowMod(result, base, exponent, modulus);
    auto middle = std::chrono::steady_clock::now();
    BN_mod_exp(nr, nb, ne, nm, ctx);
    auto end = std::chrono::steady_clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    reference.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    BigIntDestruct(result);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double ours_min = *std::min_element(ours.begin(), ours.end());
  double reference_min = *std::min_element(reference.begin(), reference.end());
  state.counters["ours_min_ms"] = ours_min;
  state.counters["ours_med_ms"] = median(ours);
  state.counters["openssl_min_ms"] = reference_min;
  state.counters["openssl_med_ms"] = median(reference);
  state.counters["ratio_min"] = ours_min / reference_min;
  state.counters["ratio_med"] = median(ours) / median(reference);
  BN_free(nb);
  BN_free(ne);
  BN_free(nm);
  BN_free(nr);
  BN_CTX_free(ctx);
}
BENCHMARK(BM_PowMod2048)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_Digest1MiB(benchmark::State& state) {
  SetUpGuest();
  const uint32_t size = 1 << 20;
  std::string data(size, '\0');
  std::mt19937 rng(3);
  for (char& c : data) c = static_cast<char>(rng());
  rex::GuestPtr<uint8_t> bytes = GuestText(data).cast<uint8_t>();
  rex::GuestPtr<Md5Context> context(rex::crt::OperatorNew(sizeof(Md5Context)));
  rex::GuestPtr<uint8_t> digest(rex::crt::OperatorNew(kMd5DigestSize));
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int out_size = 0;
  double reference = NanosPerCall([&] { EVP_Digest(data.data(), data.size(), out, &out_size, EVP_md5(), nullptr); }, 20);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Md5Init(context);
    Md5Update(context, bytes, size);
    Md5Final(digest, context);
    total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  }
  double ours = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["openssl_MiBps"] = 1e9 / reference;
  state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_Digest1MiB)->Unit(benchmark::kMillisecond);

void BM_Lexer1MiB(benchmark::State& state) {
  SetUpGuest();
  LexerPtr lexer = CreateLexer();
  const char* rules[] = {"[A-Za-z_][A-Za-z0-9_]*", "[0-9]+", "[0-9]+\\.[0-9]+", "\"([^\"\\\\\\n]|\\\\.)*\"",
                         "==|=|<=|<|>=|>|\\+|-|\\*|/|\\(|\\)|;|,|\\{|\\}", "//[^\\n]*"};
  for (int i = 0; i < 6; ++i) LexerAddRule(lexer, i + 1, GuestText(rules[i]));
  LexerAddRule(lexer, 0, GuestText("[ \\t\\n]+"));
  LexerBuild(lexer);
  std::string text;
  std::mt19937 rng(11);
  const char* words[] = {"if", "value", "count_2", "12", "3.25", "\"a string\"", "==", "+", "(", ")", ";",
                         "// note\n", "\n", "  ", "x", "{", "}"};
  while (text.size() < (1u << 20)) {
    text += words[rng() % 17];
    text += ' ';
  }
  rex::GuestPtr<char> input = GuestText(text);
  rex::GuestPtr<Token> token(rex::crt::OperatorNew(sizeof(Token)));
  int64_t tokens = 0;
  for (auto _ : state) {
    LexerSetInput(lexer, input, 0, 0, 4);
    while (LexerScan(lexer, token, true) != 0) ++tokens;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["tokens_per_s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Lexer1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
