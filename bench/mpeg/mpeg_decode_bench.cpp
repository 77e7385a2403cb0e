// Decodes 60 s stereo MPEG-1 layer III streams (128 and 320 kbit/s) with the Vesk decoder and with
// libmpg123 and prints, per bit rate, both times (min and median over the repetitions) and their
// ratios. The streams are made at start-up by lame from a generated signal (a sweep with noise, tones
// and transients), so the program needs lame installed. Repetitions default to 10, interleaved at
// random so that load changes on the machine touch both decoders alike.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

namespace {

using namespace title::sound;

constexpr int kBitrates[] = {128, 320};
std::map<int, std::vector<uint8_t>> gStreams;  // by bit rate
int gChannels = 2;

bool MakeStreams() {
  const std::string lame = VESK_LAME_PATH;
  if (lame.empty()) return false;
  const std::string dir = (std::filesystem::temp_directory_path() / ("vesk-mpeg-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string wav = dir + "/in.wav", mp3 = dir + "/out.mp3";
  const int rate = 44100, seconds = 60, n = rate * seconds;
  std::vector<int16_t> pcm(static_cast<size_t>(n) * 2);
  uint32_t lcg = 1;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2 * M_PI * (100.0 + 8000.0 * (0.5 + 0.5 * std::sin(t * 0.3))) / rate;
    for (int c = 0; c < 2; ++c) {
      lcg = lcg * 1664525u + 1013904223u;
      const double noise = static_cast<double>(lcg >> 8) / 8388608.0 - 1.0;
      double v = 0.3 * std::sin(phase + c) + 0.2 * std::sin(2 * M_PI * 440.0 * t) + 0.08 * noise;
      if (std::fmod(t, 0.7) < 0.004) v += 0.4 * noise;
      pcm[2 * static_cast<size_t>(i) + c] = static_cast<int16_t>(std::lround(v * 32000.0));
    }
  }
  {
    std::ofstream f(wav, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
  }
  bool ok = true;
  for (int kbps : kBitrates) {
    const std::string cmd =
        "'" + lame + "' --quiet -t -b " + std::to_string(kbps) + " '" + wav + "' '" + mp3 + "' >/dev/null 2>&1";
    std::vector<uint8_t> stream;
    if (std::system(cmd.c_str()) == 0) {
      std::ifstream f(mp3, std::ios::binary);
      stream.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ok = ok && !stream.empty();
    gStreams[kbps] = std::move(stream);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok;
}

// Decodes the whole stream as the middleware's codec does; returns the number of output samples.
size_t DecodeVesk(SndMpegDecoder& d, const std::vector<uint8_t>& stream, std::vector<int16_t>& out) {
  d.Reset();
  size_t pos = 0, samples = 0;
  int32_t rate = 0, ch = 0, body = 0;
  while (pos + 4 <= stream.size()) {
    if (d.DecodeHeader(&stream[pos], &rate, &ch, &body) != 0) {
      d.streamState->lockedLayer = 0;
      ++pos;
      continue;
    }
    if (pos + 4 + static_cast<size_t>(body) > stream.size()) break;
    int32_t bytes = 0;
    d.DecodeFrame(&stream[pos], out.data(), &bytes, static_cast<int32_t>(stream.size() - pos));
    samples += static_cast<size_t>(bytes) / 2;
    pos += 4 + static_cast<size_t>(body);
  }
  return samples;
}

void BM_VeskDecoder(benchmark::State& state) {
  const std::vector<uint8_t>& stream = gStreams[static_cast<int>(state.range(0))];
  if (stream.empty()) {
    state.SkipWithError("lame is not installed: no stream");
    return;
  }
  InitDecoderTables();
  auto ss = std::make_unique<SndMpegStreamState>();
  std::memset(static_cast<void*>(ss.get()), 0, sizeof(SndMpegStreamState));
  SndMpegSoundFormat fmt{gChannels};
  SndMpegDecoder d;
  d.format = &fmt;
  d.streamState = ss.get();
  d.streamStateBlock = ss.get();
  alignas(16) static int16_t buf[1152 * 2];
  std::vector<int16_t> out(buf, buf + 1152 * 2);
  size_t samples = 0;
  for (auto _ : state) {
    samples = DecodeVesk(d, stream, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}

void BM_Libmpg123(benchmark::State& state) {
  const std::vector<uint8_t>& stream = gStreams[static_cast<int>(state.range(0))];
  if (stream.empty()) {
    state.SkipWithError("lame is not installed: no stream");
    return;
  }
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  size_t samples = 0;
  for (auto _ : state) {
    mpg123_open_feed(mh);
    mpg123_feed(mh, stream.data(), stream.size());
    samples = 0;
    for (;;) {
      off_t num;
      unsigned char* audio;
      size_t bytes = 0;
      const int r = mpg123_decode_frame(mh, &num, &audio, &bytes);
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK) break;
      samples += bytes / 2;
      benchmark::DoNotOptimize(audio);
    }
    mpg123_close(mh);
  }
  state.counters["samples"] = static_cast<double>(samples);
  state.SetLabel(mpg123_current_decoder(mh));
  mpg123_delete(mh);
}

BENCHMARK(BM_VeskDecoder)->Arg(128)->Arg(320)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Libmpg123)->Arg(128)->Arg(320)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Keeps the real time per iteration of every repetition, by benchmark name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times_[r.run_name.function_name + "/" + r.run_name.args].push_back(r.real_accumulated_time /
                                                                           static_cast<double>(r.iterations));
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times_;
};

struct Figures {
  double min = 0, median = 0;
};

Figures Summarise(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.min = v.front();
  f.median = v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults that the command line can override: ten repetitions, interleaved at random.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=10", interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {reps.data(), interleave.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (!MakeStreams()) std::fprintf(stderr, "could not make the test streams (lame missing?)\n");
  for (const auto& [kbps, stream] : gStreams)
    std::printf("stream: %zu bytes, 60 s stereo %d kbit/s MPEG-1 layer III\n", stream.size(), kbps);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int kbps : kBitrates) {
    const std::string arg = std::to_string(kbps);
    const auto v = reporter.times_.find("BM_VeskDecoder/" + arg);
    const auto m = reporter.times_.find("BM_Libmpg123/" + arg);
    if (v == reporter.times_.end() || m == reporter.times_.end()) continue;
    const Figures fv = Summarise(v->second), fm = Summarise(m->second);
    if (fm.min <= 0 || fm.median <= 0) continue;
    std::printf("%3d kbit/s: vesk min %.2f ms median %.2f ms | libmpg123 min %.2f ms median %.2f ms | "
                "ratio min %.3f median %.3f (%zu runs)\n",
                kbps, fv.min * 1e3, fv.median * 1e3, fm.min * 1e3, fm.median * 1e3, fv.min / fm.min,
                fv.median / fm.median, v->second.size());
  }
  benchmark::Shutdown();
  return 0;
}
