// Imports a 1 GiB synthetic disc image (game partition at the last probed base, about 110 MiB of
// game files in the package) and, in the same run, times `sha256sum` plus `cp` of the same image
// and of the extracted game files. The image lives in a temporary folder that is removed at the end.
// Two more rows import packages of many folders, nested one in another (deep) or side by side
// (wide), at several sizes: the time per folder should stay about the same as the count grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fixture_writer.h"
#include "import_dialog/game_import.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk::fixtures;

constexpr std::uint64_t kImageBytes = 1ull << 30;
constexpr std::uint64_t kPartitionBase = 0x18300000;

struct Setup {
  TempDir dir;
  fs::path image = dir / "disc.iso";
  fs::path extracted = dir / "extracted";
  std::string digests[3];
  vesk::RequiredFileTable table() const {
    return {{{"default.xex", digests[0]}, {"main.pak", digests[1]}, {"en.pak", digests[2]}}};
  }
  std::uint64_t game_bytes = 0;
};
std::unique_ptr<Setup> g_setup;
double g_import_seconds = 0, g_tools_image_seconds = 0, g_tools_files_seconds = 0;

void BuildImage() {
  if (g_setup) return;
  g_setup = std::make_unique<Setup>();
  const auto xex = Pattern(8 << 20, 1), main = Pattern(90 << 20, 2), en = Pattern(2 << 20, 3);
  g_setup->digests[0] = Sha256Hex(xex);
  g_setup->digests[1] = Sha256Hex(main);
  g_setup->digests[2] = Sha256Hex(en);
  PackageWriter writer;
  writer.AddFile("default.xex", xex);
  writer.AddFile("main.pak", main);
  writer.AddFile("en.pak", en);
  const auto data = writer.AddDirectory("data");
  for (int i = 0; i < 40; ++i) writer.AddFile("part" + std::to_string(i), Pattern(256 << 10, 10 + i), data);
  g_setup->game_bytes = xex.size() + main.size() + en.size() + 40ull * (256 << 10);
  DiscImageWriter disc(kPartitionBase);
  disc.SetTree(DiscWithPackage(writer.Build()));
  disc.Write(g_setup->image, kImageBytes, /*dense=*/true);
  // The extracted game files, for the second tool comparison.
  if (!vesk::ImportGamePackage(g_setup->image, g_setup->extracted, g_setup->table()).success)
    std::abort();
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportDiscImage(benchmark::State& state) {
  BuildImage();
  const fs::path game = g_setup->dir / "game";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = vesk::ImportGamePackage(g_setup->image, game, g_setup->table());
    const double took = Seconds(start);
    state.SetIterationTime(took);
    total += took;
    if (!result.success) state.SkipWithError(result.message.c_str());
    state.PauseTiming();
    fs::remove_all(game);
    state.ResumeTiming();
  }
  g_import_seconds = total / double(state.iterations());
  state.counters["image_MiB"] = double(kImageBytes) / (1 << 20);
  state.counters["game_MiB"] = double(g_setup->game_bytes) / (1 << 20);
}

void RunTools(benchmark::State& state, const std::string& command, const fs::path& copy,
              double& mean) {
  BuildImage();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double took = Seconds(start);
    state.SetIterationTime(took);
    total += took;
    if (rc != 0) state.SkipWithError("tool failed");
    state.PauseTiming();
    fs::remove_all(copy);
    state.ResumeTiming();
  }
  mean = total / double(state.iterations());
}

void BM_Sha256sumAndCpImage(benchmark::State& state) {
  BuildImage();
  const fs::path copy = g_setup->dir / "copy.iso";
  RunTools(state,
           "sha256sum '" + g_setup->image.string() + "' > /dev/null && cp '" +
               g_setup->image.string() + "' '" + copy.string() + "'",
           copy, g_tools_image_seconds);
}

void BM_Sha256sumAndCpGameFiles(benchmark::State& state) {
  BuildImage();
  const fs::path copy = g_setup->dir / "copy";
  const std::string from = g_setup->extracted.string();
  RunTools(state,
           "find '" + from + "' -type f -exec sha256sum {} + > /dev/null && cp -r '" + from +
               "' '" + copy.string() + "'",
           copy, g_tools_files_seconds);
}

// A package of `folders` folders besides the three game files: each folder inside the one before
// (deep, one-letter names so the deepest path stays within the system's path limit) or all at the
// root (wide), each holding one small file.
void ImportFolders(benchmark::State& state, bool deep) {
  const auto folders = static_cast<std::uint32_t>(state.range(0));
  TempDir dir;
  auto xex = Pattern(64, 1);
  std::copy_n("XEX2", 4, xex.begin());
  const auto main = Pattern(64, 2), en = Pattern(64, 3);
  const std::string digests[3] = {Sha256Hex(xex), Sha256Hex(main), Sha256Hex(en)};
  const vesk::RequiredFileTable table = {
      {{"default.xex", digests[0]}, {"main.pak", digests[1]}, {"en.pak", digests[2]}}};
  PackageWriter writer;
  writer.AddFile("default.xex", xex);
  writer.AddFile("main.pak", main);
  writer.AddFile("en.pak", en);
  std::uint16_t parent = kRoot;
  const auto content = Pattern(16, 4);
  for (std::uint32_t i = 0; i < folders; ++i) {
    const std::uint16_t folder = writer.AddDirectory(deep ? "d" : "f" + std::to_string(i), parent);
    writer.AddFile("x", content, folder);
    if (deep) parent = folder;
  }
  const fs::path package = dir / "package.bin";
  WriteFile(package, writer.Build());
  const fs::path game = dir / "game";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = vesk::ImportGamePackage(package, game, table);
    const double took = Seconds(start);
    state.SetIterationTime(took);
    total += took;
    if (!result.success) {
      state.SkipWithError(result.message.c_str());
      break;
    }
    state.PauseTiming();
    fs::remove_all(game);
    state.ResumeTiming();
  }
  state.counters["folders"] = folders;
  state.counters["us_per_folder"] = total / double(state.iterations()) / folders * 1e6;
}

void BM_ImportDeepPackage(benchmark::State& state) { ImportFolders(state, true); }
void BM_ImportWidePackage(benchmark::State& state) { ImportFolders(state, false); }

BENCHMARK(BM_ImportDeepPackage)->Arg(250)->Arg(500)->Arg(1000)->Arg(1800)->Iterations(3)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWidePackage)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Iterations(3)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDiscImage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256sumAndCpImage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256sumAndCpGameFiles)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_import_seconds > 0 && g_tools_image_seconds > 0) {
    std::printf("import / (sha256sum + cp of the 1 GiB image): %.3f s / %.3f s = %.2f\n",
                g_import_seconds, g_tools_image_seconds, g_import_seconds / g_tools_image_seconds);
  }
  if (g_import_seconds > 0 && g_tools_files_seconds > 0) {
    std::printf("import / (sha256sum + cp of the extracted game files): %.3f s / %.3f s = %.2f\n",
                g_import_seconds, g_tools_files_seconds, g_import_seconds / g_tools_files_seconds);
  }
  g_setup.reset();  // removes the image and every copy
  return 0;
}
