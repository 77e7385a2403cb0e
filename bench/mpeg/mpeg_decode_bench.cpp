// Decodes one 60 s stereo 192 kbit/s MPEG-1 layer III stream with the Vesk decoder and with
// libmpg123 and prints the ratio of their times. The stream is made at start-up by lame from a
// generated signal (a sweep with noise, tones and transients), so the program needs lame installed.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

namespace {

using namespace title::sound;

std::vector<uint8_t> gStream;
int gChannels = 2;

bool MakeStream() {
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
  const std::string cmd = "'" + lame + "' --quiet -t -b 192 '" + wav + "' '" + mp3 + "' >/dev/null 2>&1";
  const bool ok = std::system(cmd.c_str()) == 0;
  if (ok) {
    std::ifstream f(mp3, std::ios::binary);
    gStream.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok && !gStream.empty();
}

// Decodes the whole stream as the middleware's codec does; returns the number of output samples.
size_t DecodeVesk(SndMpegDecoder& d, std::vector<int16_t>& out) {
  d.Reset();
  size_t pos = 0, samples = 0;
  int32_t rate = 0, ch = 0, body = 0;
  while (pos + 4 <= gStream.size()) {
    if (d.DecodeHeader(&gStream[pos], &rate, &ch, &body) != 0) {
      d.streamState->lockedLayer = 0;
      ++pos;
      continue;
    }
    if (pos + 4 + static_cast<size_t>(body) > gStream.size()) break;
    int32_t bytes = 0;
    d.DecodeFrame(&gStream[pos], out.data(), &bytes, static_cast<int32_t>(gStream.size() - pos));
    samples += static_cast<size_t>(bytes) / 2;
    pos += 4 + static_cast<size_t>(body);
  }
  return samples;
}

void BM_VeskDecoder(benchmark::State& state) {
  if (gStream.empty()) {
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
    samples = DecodeVesk(d, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
}

void BM_Libmpg123(benchmark::State& state) {
  if (gStream.empty()) {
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
    mpg123_feed(mh, gStream.data(), gStream.size());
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

BENCHMARK(BM_VeskDecoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libmpg123)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration of each benchmark to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times_[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!MakeStream()) std::fprintf(stderr, "could not make the test stream (lame missing?)\n");
  else std::printf("stream: %zu bytes, 60 s stereo 192 kbit/s MPEG-1 layer III\n", gStream.size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto v = reporter.times_.find("BM_VeskDecoder/min_time:2.000");
  const auto m = reporter.times_.find("BM_Libmpg123/min_time:2.000");
  if (v != reporter.times_.end() && m != reporter.times_.end() && m->second > 0)
    std::printf("ratio vesk / libmpg123 = %.2f (%.2f ms vs %.2f ms per 60 s stream)\n", v->second / m->second,
                v->second * 1e3, m->second * 1e3);
  benchmark::Shutdown();
  return 0;
}
