// Helpers of the MPEG decoder tests: WAV writing, encoder runs, decoding with the Vesk decoder and
// with libmpg123, PCM comparison and a bit writer for hand-built frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

namespace title::sound::test {

// A temporary folder, removed with its files at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

enum class Signal { kSine, kSweep, kNoise, kSilence, kTransient, kMidSide, kMix };

// Interleaved 16-bit PCM of the given signal.
std::vector<int16_t> MakeSignal(Signal signal, int rate, int channels, double seconds, uint32_t seed = 1);
bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate, int channels);
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);
// Runs a command line; true on exit code 0.
bool RunCommand(const std::string& command);

struct Decoded {
  std::vector<int16_t> pcm;      // interleaved
  std::vector<int> frameSamples; // samples per channel of every decoded frame
  int channels = 0;
  int rate = 0;
  int errors = 0;                // frames whose DecodeFrame result was not 0
  bool ok = false;
};

// Frame statistics of a layer III stream, parsed from the side information (test-side parser).
struct StreamStats {
  int frames = 0;
  int layer = 0;
  int lsf = 0;
  int mpeg25 = 0;
  int crcFrames = 0;
  int msFrames = 0;
  int intensityFrames = 0;
  int jointFrames = 0;
  int monoFrames = 0;
  int dualFrames = 0;
  int shortGranules = 0;
  int mixedGranules = 0;
  int startStopGranules = 0;
  int bitrateIndices = 0;  // number of distinct bit-rate indices
  int freeFormatFrames = 0;
};

// Decodes a whole stream with the Vesk decoder as the middleware's MPEG codec drives it: header parse
// with outputs, Xing frame skipped, one DecodeFrame per frame.
Decoded DecodeVesk(const std::vector<uint8_t>& file);
Decoded DecodeMpg123(const std::string& path);
StreamStats ScanStream(const std::vector<uint8_t>& file);

struct Comparison {
  size_t samples = 0;
  size_t within1 = 0;
  int maxDiff = 0;
  double fraction() const { return samples ? static_cast<double>(within1) / static_cast<double>(samples) : 1.0; }
};
Comparison Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

// 64-bit FNV-1a digests: of bytes, and of 16-bit samples taken as little-endian byte pairs.
uint64_t Digest(const std::vector<uint8_t>& bytes);
uint64_t Digest(const std::vector<int16_t>& samples);

// Decodes a buffer of frames with libmpg123 (fed from memory).
Decoded DecodeMpg123Memory(const std::vector<uint8_t>& data);

// The decoder with its own stream state, tables built.
struct VeskDecoder {
  VeskDecoder(int soundChannels);
  std::unique_ptr<SndMpegStreamState> state;
  SndMpegSoundFormat format;
  SndMpegDecoder decoder;
};

class BitWriter {
 public:
  void put(uint32_t value, int bits);
  void align();
  size_t bits() const { return bits_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

}  // namespace title::sound::test
