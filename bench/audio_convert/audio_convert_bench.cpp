// Converts 20 s of big-endian 16-bit stereo at 44100 Hz to float at 48000 Hz, one voice through the
// engine's voice path (sample conversion, libsamplerate, the mix into 6-channel blocks) and through
// SDL2's SDL_AudioStream doing the same conversion, and prints both times (min and median over the
// repetitions) and their ratio. Then it renders with 32 such voices started (mix, the big-endian
// store of each block, the output's clean-up) and prints the real-time factor: seconds of sound per
// second of work. Pin it to one core for steady figures: taskset -c 2 audio_convert_bench [repetitions]
#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rex/audio/audio_system.h"
#include "rex/audio/voice_mixer.h"

namespace {

using namespace rex::audio;

constexpr int kSeconds = 20;
constexpr int kRate = 44100;
constexpr size_t kFrames = size_t{kRate} * kSeconds;

// A tone sweep with some noise, big-endian 16-bit stereo.
std::vector<uint8_t> MakeSignal() {
  std::vector<uint8_t> bytes(kFrames * 4);
  uint32_t lcg = 1;
  double phase = 0;
  for (size_t i = 0; i < kFrames; ++i) {
    phase += 2 * M_PI * (200.0 + 4000.0 * i / kFrames) / kRate;
    lcg = lcg * 1664525 + 1013904223;
    double noise = ((lcg >> 16) / 65536.0 - 0.5) * 0.05;
    for (int c = 0; c < 2; ++c) {
      auto v = static_cast<int16_t>(std::lround(20000 * (std::sin(phase + c) + noise)));
      bytes[4 * i + 2 * c] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
      bytes[4 * i + 2 * c + 1] = static_cast<uint8_t>(v & 0xFF);
    }
  }
  return bytes;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The engine: one started voice mixed block by block until its buffer is played out.
double EngineConvert(const std::vector<uint8_t>& signal, uint32_t voices, size_t blocks, volatile float* sink) {
  detail::ResetVoices();
  uint32_t engine = detail::RegisterEngine();
  VoiceId final = 0;
  detail::CreateFinalVoice(engine, &final, 6, 48000, 0);
  std::vector<VoiceId> ids(voices);
  for (VoiceId& id : ids) {
    detail::CreateSourceVoice(engine, &id, MakeWaveFormat(2, kRate, SampleKind::kSigned16), 2.0f,
                              detail::ByteOrder::kBig);
    native::SubmitBuffer(id, VoiceBuffer{signal.data(), static_cast<uint32_t>(signal.size()), 0, 0});
    native::Start(id);
  }
  AudioSystem output;  // the null output: the clean-up of each block, nothing played
  Block block;
  std::vector<uint32_t> guest_block(kBlockSamples);
  auto start = std::chrono::steady_clock::now();
  for (size_t b = 0; b < blocks; ++b) {
    detail::MixBlock(block);
    if (voices > 1) {
      for (uint32_t i = 0; i < kBlockSamples; ++i) guest_block[i] = __builtin_bswap32(std::bit_cast<uint32_t>(block[i]));
      output.SubmitBlock(0, block);
    }
    *sink = block[b % kBlockSamples];
  }
  double took = Seconds(std::chrono::steady_clock::now() - start);
  *sink = std::bit_cast<float>(guest_block[7]);
  return took;
}

double SdlConvert(const std::vector<uint8_t>& signal, volatile float* sink) {
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16MSB, 2, kRate, AUDIO_F32SYS, 2, 48000);
  if (!stream) {
    std::fprintf(stderr, "SDL_NewAudioStream: %s\n", SDL_GetError());
    std::exit(1);
  }
  std::vector<float> out(4096 * 2);
  auto start = std::chrono::steady_clock::now();
  constexpr size_t kChunk = 1024 * 4;  // 1024 frames a put
  for (size_t offset = 0; offset < signal.size(); offset += kChunk) {
    SDL_AudioStreamPut(stream, signal.data() + offset, static_cast<int>(std::min(kChunk, signal.size() - offset)));
    while (SDL_AudioStreamAvailable(stream) >= static_cast<int>(kBlockFrames * 2 * sizeof(float))) {
      SDL_AudioStreamGet(stream, out.data(), kBlockFrames * 2 * sizeof(float));
      *sink = out[offset % 512];
    }
  }
  double took = Seconds(std::chrono::steady_clock::now() - start);
  SDL_FreeAudioStream(stream);
  return took;
}

struct Figures {
  double min, median;
};
Figures Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

std::string Load() {
  std::ifstream file("/proc/loadavg");
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::vector<uint8_t> signal = MakeSignal();
  const size_t blocks = kFrames * 48000 / kRate / kBlockFrames;  // the whole signal at 48 kHz
  volatile float sink = 0;
  std::printf("load before: %s\n", Load().c_str());
  std::vector<double> engine, sdl, mix32;
  for (int r = 0; r < repetitions; ++r) {
    engine.push_back(EngineConvert(signal, 1, blocks, &sink));
    sdl.push_back(SdlConvert(signal, &sink));
  }
  constexpr uint32_t kVoices = 32;
  constexpr size_t kMixBlocks = 48000 * 5 / kBlockFrames;  // 5 s of output
  for (int r = 0; r < repetitions; ++r) mix32.push_back(EngineConvert(signal, kVoices, kMixBlocks, &sink));
  Figures e = Summarise(engine), s = Summarise(sdl), m = Summarise(mix32);
  std::printf("%d repetitions, %d s of 16-bit big-endian stereo at 44100 Hz to float at 48000 Hz\n", repetitions,
              kSeconds);
  std::printf("engine voice:       min %8.2f ms  median %8.2f ms\n", e.min * 1e3, e.median * 1e3);
  std::printf("SDL_AudioStream:    min %8.2f ms  median %8.2f ms\n", s.min * 1e3, s.median * 1e3);
  std::printf("ratio engine / SDL: min %8.3f     median %8.3f\n", e.min / s.min, e.median / s.median);
  const double mixed_seconds = kMixBlocks * double{kBlockFrames} / 48000;
  std::printf("render, %u voices:  min %8.2f ms  median %8.2f ms for %.2f s: real-time factor %.1f (median %.1f)\n",
              kVoices, m.min * 1e3, m.median * 1e3, mixed_seconds, mixed_seconds / m.min, mixed_seconds / m.median);
  std::printf("load after: %s\n", Load().c_str());
  return 0;
}
