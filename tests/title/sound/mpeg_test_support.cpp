#include "mpeg_test_support.h"

#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace title::sound::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vesk-mpeg-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

namespace {

// Deterministic noise in [-1, 1).
struct Lcg {
  uint32_t s;
  double next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
  }
};

int16_t Clip(double v) {
  const double x = std::lround(v * 32767.0);
  if (x > 32767) return 32767;
  if (x < -32768) return -32768;
  return static_cast<int16_t>(x);
}

}  // namespace

std::vector<int16_t> MakeSignal(Signal signal, int rate, int channels, double seconds, uint32_t seed) {
  const size_t n = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> pcm(n * channels);
  Lcg lcg{seed};
  const double nyq = rate / 2.0;
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int c = 0; c < channels; ++c) {
      double v = 0.0;
      switch (signal) {
        case Signal::kSine:
          v = 0.5 * std::sin(2 * M_PI * (c ? 1000.0 : 440.0) * t) + 0.2 * std::sin(2 * M_PI * 3100.0 * t);
          break;
        case Signal::kSweep: {
          if (c == 0) {
            const double f = 40.0 * std::pow((nyq * 0.95) / 40.0, t / seconds);
            phase += 2 * M_PI * f / rate;
          }
          v = 0.6 * std::sin(phase + c * 0.3);
          break;
        }
        case Signal::kNoise:
          v = 0.35 * lcg.next();
          break;
        case Signal::kSilence:
          v = 0.0;
          break;
        case Signal::kTransient: {
          // Quiet tone with sharp bursts (castanet-like attacks) every 0.15 s: short blocks.
          const double inPeriod = std::fmod(t, 0.15);
          v = 0.02 * std::sin(2 * M_PI * 330.0 * t);
          if (inPeriod < 0.01) v += 0.8 * lcg.next() * std::exp(-inPeriod * 400.0);
          break;
        }
        case Signal::kMidSide: {
          // Nearly identical channels: mid/side coding pays.
          const double m = 0.5 * std::sin(2 * M_PI * 523.0 * t) + 0.15 * std::sin(2 * M_PI * 7000.0 * t);
          v = m + (c ? 0.01 : -0.01) * std::sin(2 * M_PI * 2000.0 * t);
          break;
        }
        case Signal::kMix: {
          const double f = 200.0 + 5000.0 * t / seconds;
          v = 0.4 * std::sin(2 * M_PI * f * t + c) + 0.1 * lcg.next();
          if (std::fmod(t, 0.5) < 0.005) v += 0.5 * lcg.next();
          break;
        }
      }
      pcm[i * channels + c] = Clip(v);
    }
  }
  return pcm;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate, int channels) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  u32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(dataBytes);
  for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
  return WriteFile(path, out);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

VeskDecoder::VeskDecoder(int soundChannels) : state(std::make_unique<SndMpegStreamState>()) {
  InitDecoderTables();
  std::memset(static_cast<void*>(state.get()), 0, sizeof(SndMpegStreamState));
  format.channels = soundChannels;
  decoder.format = &format;
  decoder.streamState = state.get();
  decoder.streamStateBlock = state.get();
  decoder.streamCount = 0;
  decoder.Reset();
}

namespace {

size_t SkipId3(const std::vector<uint8_t>& f) {
  if (f.size() >= 10 && f[0] == 'I' && f[1] == 'D' && f[2] == '3') {
    const size_t size = (f[6] & 0x7F) << 21 | (f[7] & 0x7F) << 14 | (f[8] & 0x7F) << 7 | (f[9] & 0x7F);
    return 10 + size;
  }
  return 0;
}

}  // namespace

Decoded DecodeVesk(const std::vector<uint8_t>& file) {
  Decoded d;
  size_t pos = SkipId3(file);
  // Probe the first frame with a scratch decoder for the channel count.
  int channels = 0, rate = 0, body = 0;
  {
    VeskDecoder probe(2);
    while (pos + 4 <= file.size()) {
      probe.state->lockedLayer = 0;
      if (probe.decoder.DecodeHeader(&file[pos], &rate, &channels, &body) == 0) break;
      ++pos;
    }
    if (pos + 4 > file.size()) return d;
  }
  VeskDecoder v(channels);
  d.channels = channels;
  d.rate = rate;
  bool first = true;
  std::vector<int16_t> out(1152 * 2);
  while (pos + 4 <= file.size()) {
    int ch = 0, r = 0, b = 0;
    if (v.decoder.DecodeHeader(&file[pos], &r, &ch, &b) != 0) {
      ++pos;  // resync
      continue;
    }
    if (pos + 4 + static_cast<size_t>(b) > file.size()) break;  // truncated last frame
    if (first) {
      first = false;
      uint32_t count = 0;
      if (v.decoder.ParseVbrHeader(&file[pos], static_cast<int32_t>(file.size() - pos), v.state->vbrToc, &count) ==
          0) {
        v.state->pendingFrameBytes = 0;
        pos += 4 + b;
        continue;
      }
    }
    int32_t bytes = 0;
    const int32_t res = v.decoder.DecodeFrame(&file[pos], out.data(), &bytes, static_cast<int32_t>(file.size() - pos));
    if (res != 0) ++d.errors;
    const int samples = bytes / 2;
    d.pcm.insert(d.pcm.end(), out.begin(), out.begin() + samples);
    d.frameSamples.push_back(samples / (ch ? ch : 1));
    pos += 4 + b;
  }
  d.ok = true;
  return d;
}

namespace {

Decoded RunMpg123(mpg123_handle* mh) {
  Decoded d;
  for (;;) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int ret = mpg123_decode_frame(mh, &num, &audio, &bytes);
    if (ret == MPG123_NEW_FORMAT) {
      long rate = 0;
      int ch = 0, enc = 0;
      mpg123_getformat(mh, &rate, &ch, &enc);
      d.rate = static_cast<int>(rate);
      d.channels = ch;
      if (bytes == 0) continue;
    } else if (ret != MPG123_OK) {
      break;
    }
    const int16_t* s = reinterpret_cast<const int16_t*>(audio);
    d.pcm.insert(d.pcm.end(), s, s + bytes / 2);
    d.frameSamples.push_back(static_cast<int>(bytes / 2 / (d.channels ? d.channels : 1)));
  }
  d.ok = true;
  return d;
}

mpg123_handle* NewHandle() {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return mh;
}

}  // namespace

Decoded DecodeMpg123(const std::string& path) {
  mpg123_handle* mh = NewHandle();
  Decoded d;
  if (!mh) return d;
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    d = RunMpg123(mh);
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return d;
}

Decoded DecodeMpg123Memory(const std::vector<uint8_t>& data) {
  mpg123_handle* mh = NewHandle();
  Decoded d;
  if (!mh) return d;
  if (mpg123_open_feed(mh) == MPG123_OK) {
    mpg123_feed(mh, data.data(), data.size());
    d = RunMpg123(mh);
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return d;
}

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = kFnvOffset;
  for (uint8_t b : bytes) h = (h ^ b) * kFnvPrime;
  return h;
}

uint64_t Digest(const std::vector<int16_t>& samples) {
  uint64_t h = kFnvOffset;
  for (int16_t v : samples) {
    const uint16_t u = static_cast<uint16_t>(v);
    h = (h ^ (u & 0xFF)) * kFnvPrime;
    h = (h ^ (u >> 8)) * kFnvPrime;
  }
  return h;
}

Comparison Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  Comparison c;
  c.samples = std::min(a.size(), b.size());
  for (size_t i = 0; i < c.samples; ++i) {
    const int diff = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    if (diff <= 1) ++c.within1;
    if (diff > c.maxDiff) c.maxDiff = diff;
  }
  return c;
}

namespace {

struct Reader {
  const uint8_t* p;
  size_t size;
  size_t bit = 0;
  uint32_t get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const size_t byte = bit >> 3;
      const uint32_t b = byte < size ? (p[byte] >> (7 - (bit & 7))) & 1u : 0u;
      v = v << 1 | b;
    }
    return v;
  }
};

}  // namespace

StreamStats ScanStream(const std::vector<uint8_t>& file) {
  static const int kL3Rates[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kL2Rates[2][16] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  StreamStats st;
  std::set<int> indices;
  size_t pos = SkipId3(file);
  while (pos + 4 <= file.size()) {
    const uint8_t* f = &file[pos];
    if (f[0] != 0xFF || (f[1] & 0xE0) != 0xE0 || ((f[1] >> 1) & 3) == 0 || ((f[1] >> 3) & 3) == 1 ||
        ((f[2] >> 2) & 3) == 3) {
      ++pos;
      continue;
    }
    const int version = (f[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int lsf = version == 3 ? 0 : 1;
    const int layer = 4 - ((f[1] >> 1) & 3);
    const int crc = !(f[1] & 1);
    const int bri = f[2] >> 4;
    const int rate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][(f[2] >> 2) & 3];
    const int pad = (f[2] >> 1) & 1;
    const int mode = f[3] >> 6;
    const int ext = (f[3] >> 4) & 3;
    if (bri == 15 || (layer != 2 && layer != 3)) {
      ++pos;
      continue;
    }
    if (bri == 0) {  // free format: the length is not in the header; count it and stop
      ++st.freeFormatFrames;
      break;
    }
    int len;
    if (layer == 2) len = kL2Rates[lsf][bri] * 144000 / rate + pad;
    else len = kL3Rates[lsf][bri] * 144000 / (rate << lsf) + pad;
    ++st.frames;
    st.layer = layer;
    st.lsf = lsf;
    st.mpeg25 = version == 0;
    indices.insert(bri);
    if (crc) ++st.crcFrames;
    if (mode == 3) ++st.monoFrames;
    if (mode == 2) ++st.dualFrames;
    if (mode == 1) {
      ++st.jointFrames;
      if (layer == 3 && (ext & 2)) ++st.msFrames;
      if (layer == 3 && (ext & 1)) ++st.intensityFrames;
    }
    if (layer == 3) {
      Reader r{f + 4 + (crc ? 2 : 0), file.size() - pos - 4 - (crc ? 2 : 0)};
      const int nch = mode == 3 ? 1 : 2;
      r.get(lsf ? 8 : 9);
      r.get(lsf ? (nch == 1 ? 1 : 2) : (nch == 1 ? 5 : 3));
      if (!lsf) r.get(4 * nch);
      for (int gr = 0; gr < (lsf ? 1 : 2); ++gr)
        for (int ch = 0; ch < nch; ++ch) {
          r.get(12 + 9 + 8 + (lsf ? 9 : 4));
          if (r.get(1)) {
            const int bt = static_cast<int>(r.get(2));
            const int mixed = static_cast<int>(r.get(1));
            r.get(10 + 9);
            if (bt == 2) ++st.shortGranules;
            else ++st.startStopGranules;
            if (mixed) ++st.mixedGranules;
          } else {
            r.get(15 + 4 + 3);
          }
          r.get(lsf ? 2 : 3);
        }
    }
    pos += len;
  }
  st.bitrateIndices = static_cast<int>(indices.size());
  return st;
}

void BitWriter::put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if ((bits_ & 7) == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ & 7));
    ++bits_;
  }
}

void BitWriter::align() {
  while (bits_ & 7) put(0, 1);
}

}  // namespace title::sound::test
