// Unit tests of the decoder's stages, with their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "mpeg_test_support.h"
#include "sound/mpeg/mpeg_tables.h"

namespace title::sound::test {
namespace {

TEST(MpegTables, HuffmanCodesAreCompletePrefixCodes) {
  InitDecoderTables();
  EXPECT_TRUE(Layer3HuffmanTablesValid());
  for (int t = 0; t < 34; ++t) {
    const SndMpegL3HuffCodeTable& c = SndMpegL3HuffCodes[t];
    if (!c.size) continue;
    const int n = t >= 32 ? 16 : c.size * c.size;
    double kraft = 0;
    for (int i = 0; i < n; ++i) kraft += std::ldexp(1.0, -c.hlen[i]);
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << t;
  }
  // Table 0 codes (0, 0) with no bits; tables 16..23 and 24..31 share nodes.
  EXPECT_EQ(SndMpegL3HuffTables[0].nodes[0], 0);
  EXPECT_EQ(SndMpegL3HuffTables[17].nodes, SndMpegL3HuffTables[16].nodes);
  EXPECT_EQ(SndMpegL3HuffTables[31].nodes, SndMpegL3HuffTables[24].nodes);
  EXPECT_EQ(SndMpegL3HuffTables[23].linbits, 13u);
  EXPECT_EQ(SndMpegL3HuffTables[31].linbits, 13u);
}

TEST(MpegTables, Layer3Values) {
  InitDecoderTables();
  EXPECT_EQ(SndMpegL3GainPow2[46], 1.0f);
  EXPECT_EQ(SndMpegL3GainPow2[256 - 210], 1.0f);
  EXPECT_EQ(SndMpegL3Pow43[0], 0.0f);
  EXPECT_EQ(SndMpegL3Pow43[1], 1.0f);
  EXPECT_FLOAT_EQ(SndMpegL3Pow43[8], 16.0f);
  EXPECT_EQ(SndMpegL3IsRatioL[0], 0.0f);
  EXPECT_EQ(SndMpegL3IsRatioR[0], 1.0f);
  EXPECT_NEAR(SndMpegL3IsRatioL[3], 0.5f, 1e-6);
  EXPECT_NEAR(SndMpegL3IsRatioR[3], 0.5f, 1e-6);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(SndMpegL3LsfIsL[s][0], 1.0f);
    EXPECT_EQ(SndMpegL3LsfIsR[s][0], 1.0f);
    for (int i = 1; i < 16; ++i) EXPECT_EQ((i & 1) ? SndMpegL3LsfIsR[s][i] : SndMpegL3LsfIsL[s][i], 1.0f);
  }
  for (int r = 0; r < 9; ++r) {
    EXPECT_EQ(SndMpegL3ShortLimit[r][0], 1);
    EXPECT_EQ(SndMpegL3LongLimit[r][0], 1);
    EXPECT_EQ(SndMpegL3ShortLimit[r][13], 32);
    EXPECT_EQ(SndMpegL3LongLimit[r][22], 32);
    EXPECT_EQ(SndMpegL3BandMapEnd[r][0] - SndMpegL3BandMap[r][0], 38 * 4);
    EXPECT_EQ(SndMpegL3BandMapEnd[r][1] - SndMpegL3BandMap[r][1], 39 * 4);
    EXPECT_EQ(SndMpegL3BandMapEnd[r][2] - SndMpegL3BandMap[r][2], 22 * 2);
  }
  // MPEG-1 mixed maps start their short part at line 36.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(SndMpegL3BandMapMixed[r][8 * 4 + 1], 36);
  EXPECT_EQ(SndMpegL3WinAlt[2][11], -SndMpegL3Win[2][11]);
  EXPECT_EQ(SndMpegL3WinAlt[2][12], 0.0f);
  // Packed LSF length words.
  EXPECT_EQ(SndMpegL3SfLenIntensity[50], (1 | 2 << 3 | 2 << 6 | 3 << 12));
  EXPECT_EQ(SndMpegL3SfLenNormal[511] >> 15, 1);
}

TEST(MpegTables, SynthesisWindow) {
  InitDecoderTables();
  // Entries (r, c) and (r, c + 16) both hold -D[32c + r]; D[256] = 1.144989014.
  EXPECT_FLOAT_EQ(SndMpegSynthWindowTable[32 * 0 + 8], -1.144989014f);
  EXPECT_FLOAT_EQ(SndMpegSynthWindowTable[32 * 0 + 24], -1.144989014f);
  EXPECT_FLOAT_EQ(SndMpegSynthWindowTable[32 * 1 + 0], 1.0f / 65536.0f);  // -D[1], D[1] = -0.000015259
  EXPECT_FLOAT_EQ(SndMpegDctCos4[0], static_cast<float>(1.0 / (2.0 * std::cos(M_PI / 4.0))));
}

TEST(MpegBits, GetBits) {
  VeskDecoder v(2);
  SndMpegStreamState& s = *v.state;
  uint8_t* buf = s.bitBuffer[0] + 512;
  const uint8_t data[6] = {0xA5, 0xFF, 0x00, 0x81, 0x7E, 0xC3};
  std::memcpy(buf, data, sizeof data);
  s.readBase = s.bitBuffer[0];
  s.readLimit = buf + sizeof data;
  s.readPtr = buf;
  s.bitIndex = 0;
  EXPECT_EQ(v.decoder.GetBits(0), 0u);
  EXPECT_EQ(s.readPtr, buf);
  EXPECT_EQ(v.decoder.GetBits(7), 0x52u);  // 1010010
  EXPECT_EQ(s.bitIndex, 7);
  // 17 bits at bit index 7 (1 11111111 00000000) end at index 0 three bytes further.
  EXPECT_EQ(v.decoder.GetBits(17), 0x1FF00u);
  EXPECT_EQ(s.readPtr, buf + 3);
  EXPECT_EQ(s.bitIndex, 0);
  EXPECT_EQ(v.decoder.GetBitsFast(9), 0x102u);  // 10000001 0
  // Reads beyond the frame's bytes give zero bits.
  s.readPtr = buf + 5;
  s.bitIndex = 0;
  EXPECT_EQ(v.decoder.GetBits(16), 0xC300u);
  EXPECT_EQ(v.decoder.GetBits(16), 0u);
}

TEST(MpegHeader, FrameLengthsAndFields) {
  struct Case {
    uint8_t h[4];
    int32_t frameBytes;
    int32_t rate;
    int32_t channels;
    int32_t row;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, 413, 44100, 2, 0},  // MPEG-1 L3 128k 44.1k
      {{0xFF, 0xFB, 0x92, 0x00}, 414, 44100, 2, 0},  // with padding
      {{0xFF, 0xF3, 0x80, 0x00}, 204, 22050, 2, 3},  // MPEG-2 L3 64k 22.05k
      {{0xFF, 0xFD, 0xA4, 0x00}, 572, 48000, 2, 1},  // MPEG-1 L2 192k 48k
      {{0xFF, 0xF5, 0x80, 0x00}, 413, 22050, 2, 3},  // MPEG-2 L2 64k 22.05k
      {{0xFF, 0xE3, 0x18, 0xC0}, 68, 8000, 1, 8},    // MPEG-2.5 L3 8k 8kHz mono
  };
  for (const Case& c : cases) {
    VeskDecoder v(c.channels);
    int32_t rate = 0, ch = 0, body = 0;
    ASSERT_EQ(v.decoder.DecodeHeader(c.h, &rate, &ch, &body), 0);
    EXPECT_EQ(body, c.frameBytes);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(ch, c.channels);
    EXPECT_EQ(v.state->sampleRateIndex, c.row);
    EXPECT_EQ(v.state->pendingFrameBytes, c.frameBytes);
  }
}

TEST(MpegHeader, Rejections) {
  VeskDecoder v(2);
  int32_t ch = 0;
  const uint8_t badSync[4] = {0xFF, 0x1B, 0x90, 0x00};
  EXPECT_EQ(v.decoder.DecodeHeader(badSync, nullptr, &ch, nullptr), kSndMpegBadHeader);
  EXPECT_EQ(v.state->header, 0xFF1B9000u);
  const uint8_t reservedVersion[4] = {0xFF, 0xEB, 0x90, 0x00};
  EXPECT_EQ(v.decoder.DecodeHeader(reservedVersion, nullptr, &ch, nullptr), kSndMpegBadHeader);
  const uint8_t layer1[4] = {0xFF, 0xFF, 0x90, 0x00};
  EXPECT_EQ(v.decoder.DecodeHeader(layer1, nullptr, &ch, nullptr), kSndMpegBadHeader);
  const uint8_t freeFormat[4] = {0xFF, 0xFB, 0x00, 0x00};
  EXPECT_EQ(v.decoder.DecodeHeader(freeFormat, nullptr, &ch, nullptr), kSndMpegBadHeader);
  const uint8_t index15[4] = {0xFF, 0xFB, 0xF0, 0x00};
  EXPECT_EQ(v.decoder.DecodeHeader(index15, nullptr, &ch, nullptr), kSndMpegBadHeader);
  const uint8_t rate3[4] = {0xFF, 0xFB, 0x9C, 0x00};
  EXPECT_EQ(v.decoder.DecodeHeader(rate3, nullptr, &ch, nullptr), kSndMpegBadHeader);
  // After a layer III header, a layer II header is refused until the lock is cleared.
  const uint8_t l3[4] = {0xFF, 0xFB, 0x90, 0x00};
  const uint8_t l2[4] = {0xFF, 0xFD, 0xA4, 0x00};
  VeskDecoder w(2);
  EXPECT_EQ(w.decoder.DecodeHeader(l3, nullptr, &ch, nullptr), 0);
  EXPECT_EQ(w.decoder.DecodeHeader(l2, nullptr, &ch, nullptr), kSndMpegBadHeader);
  w.state->lockedLayer = 0;
  EXPECT_EQ(w.decoder.DecodeHeader(l2, nullptr, &ch, nullptr), 0);
  // Layer II plausibility: stereo 32 kbit/s (MPEG-1 and MPEG-2 rows), mono 224; flag 0x2 skips it.
  const uint8_t l2Stereo32[4] = {0xFF, 0xFD, 0x14, 0x00};
  const uint8_t l2Mono224[4] = {0xFF, 0xFD, 0xB4, 0xC0};
  const uint8_t l2Lsf32[4] = {0xFF, 0xF5, 0x40, 0x00};
  VeskDecoder x(2);
  EXPECT_EQ(x.decoder.DecodeHeader(l2Stereo32, nullptr, &ch, nullptr), kSndMpegBadHeader);
  EXPECT_EQ(x.decoder.DecodeHeader(l2Mono224, nullptr, &ch, nullptr), kSndMpegBadHeader);
  EXPECT_EQ(x.decoder.DecodeHeader(l2Lsf32, nullptr, &ch, nullptr), kSndMpegBadHeader);
  x.decoder.flags = 2;
  EXPECT_EQ(x.decoder.DecodeHeader(l2Stereo32, nullptr, &ch, nullptr), 0);
  // Layer II stereo mode with a mode extension.
  const uint8_t l2StereoExt[4] = {0xFF, 0xFD, 0xA4, 0x10};
  EXPECT_EQ(x.decoder.DecodeHeader(l2StereoExt, nullptr, &ch, nullptr), kSndMpegBadHeader);
  // Joint stereo mode extension 2: bound 12.
  const uint8_t l2Joint2[4] = {0xFF, 0xFD, 0xA4, 0x60};
  EXPECT_EQ(x.decoder.DecodeHeader(l2Joint2, nullptr, &ch, nullptr), 0);
  EXPECT_EQ(x.state->jointStereoBound, 12);
  // Without outChannels a mono header in a stereo sound is refused unless streams are interleaved.
  const uint8_t l3Mono[4] = {0xFF, 0xFB, 0x90, 0xC0};
  VeskDecoder y(2);
  EXPECT_EQ(y.decoder.DecodeHeader(l3Mono, nullptr, nullptr, nullptr), kSndMpegBadHeader);
  y.decoder.streamCount = 1;
  EXPECT_EQ(y.decoder.DecodeHeader(l3Mono, nullptr, nullptr, nullptr), 0);
}

TEST(MpegHeader, ContainerPadding) {
  const uint8_t l3[4] = {0xFF, 0xFB, 0x90, 0x00};  // 413
  int32_t body = 0, ch = 0;
  VeskDecoder six(6);
  six.decoder.flags = 2;
  ASSERT_EQ(six.decoder.DecodeHeader(l3, nullptr, &ch, &body), 0);
  EXPECT_EQ(body, 428);
  VeskDecoder st(2);
  st.decoder.flags = 2 | 8;
  ASSERT_EQ(st.decoder.DecodeHeader(l3, nullptr, &ch, &body), 0);
  EXPECT_EQ(body, 414);
  st.decoder.flags = 2 | 0x80;
  ASSERT_EQ(st.decoder.DecodeHeader(l3, nullptr, &ch, &body), 0);
  EXPECT_EQ(body, 416);
}

TEST(MpegFrame, ResetAndBufferAlternation) {
  VeskDecoder v(2);
  v.state->vbrFrameCount = 77;
  v.state->frameTable = &v;
  v.state->synthOffset = 9;
  v.decoder.Reset();
  EXPECT_EQ(v.state->vbrFrameCount, 77u);
  EXPECT_EQ(v.state->frameTable, &v);
  EXPECT_EQ(v.state->synthOffset, 1);
  EXPECT_EQ(v.state->previousBodyBytes, -1);
  EXPECT_EQ(v.state->synthBuffers, v.state->synthStorage);
  EXPECT_EQ(v.state->bufferSelect, 0);
  SndMpegDecoder empty;
  EXPECT_EQ(empty.Reset(), 0);
}

TEST(MpegFrame, ParseVbrHeader) {
  std::vector<uint8_t> f(300, 0);
  f[0] = 0xFF;
  f[1] = 0xF3;  // MPEG-2 layer III
  f[2] = 0x80;
  f[3] = 0xC0;  // single channel: tag at 13
  std::memcpy(&f[13], "Xing", 4);
  f[20] = 0x0F;
  f[21] = 0;
  f[22] = 0;
  f[23] = 0x01;
  f[24] = 0x23;  // frames 0x123
  for (int i = 0; i < 100; ++i) f[29 + i] = static_cast<uint8_t>(i + 1);
  VeskDecoder v(1);
  uint8_t toc[100] = {};
  uint32_t frames = 0;
  EXPECT_EQ(v.decoder.ParseVbrHeader(f.data(), static_cast<int32_t>(f.size()), toc, &frames), 0);
  EXPECT_EQ(frames, 0x123u);
  EXPECT_EQ(toc[0], 1);
  EXPECT_EQ(toc[99], 100);
  EXPECT_EQ(v.state->vbrFrameCountValid, 1);
  EXPECT_EQ(v.state->vbrTocValid, 1);
  // The header must fit the frame's bytes.
  VeskDecoder w(1);
  EXPECT_EQ(w.decoder.ParseVbrHeader(f.data(), 60, toc, &frames), kSndMpegBadHeader);
  std::memcpy(&f[13], "Info", 4);
  EXPECT_EQ(w.decoder.ParseVbrHeader(f.data(), static_cast<int32_t>(f.size()), toc, &frames), kSndMpegBadHeader);
}

TEST(MpegSynth, MatrixAndWindow) {
  InitDecoderTables();
  alignas(16) float samples[32];
  float half[2][288] = {};
  for (float& s : samples) s = 0.25f;
  SndMpegDecoder::SynthMatrix(&half[0][0], &half[1][1], samples);
  EXPECT_EQ(half[0][256], 8.0f);
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(half[0][16 * r], 0.0f);
    EXPECT_EQ(half[1][16 * r + 1], 0.0f);
  }
  std::memset(samples, 0, sizeof samples);
  samples[0] = 1.0f;
  SndMpegDecoder::SynthMatrix(&half[0][0], &half[1][1], samples);
  EXPECT_NEAR(half[0][0], 0.70710677f, 1e-6);
  EXPECT_NEAR(half[1][1], 0.70710677f, 1e-6);
  for (int r = 0; r <= 16; ++r) EXPECT_NEAR(half[0][16 * r], std::cos((16 - r) * M_PI / 64), 1e-6);
  for (int r = 0; r < 16; ++r) EXPECT_NEAR(half[1][16 * r + 1], std::cos((16 + r) * M_PI / 64), 1e-6);
  // Windowing of silence.
  alignas(16) float zero[288] = {};
  int16_t out[64];
  std::fill(out, out + 64, 7);
  SndMpegDecoder::SynthWindow(zero, 1, 2, out);
  for (int n = 0; n < 32; ++n) {
    EXPECT_EQ(out[2 * n], 0);
    EXPECT_EQ(out[2 * n + 1], 7);
  }
}

// Conversion of the window sums to samples: truncation toward zero, saturation, NaN to 0; the same
// samples with stride 1, stride 2 and both channels written together.
TEST(MpegSynth, WindowConversionAndStrides) {
  InitDecoderTables();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sum;
    int16_t sample;
  };
  const Case cases[16] = {{1.5f, 32767},           {-1.5f, -32768},         {0.99999f, 32767},
                          {3.5f / 32768, 3},       {-3.5f / 32768, -3},     {0.4f / 32768, 0},
                          {-0.4f / 32768, 0},      {1e30f, 32767},          {-1e30f, -32768},
                          {nan, 0},                {inf, 32767},            {-inf, -32768},
                          {100.5f / 32768, 100},   {-12345.5f / 32768, -12345}, {0.0f, 0},
                          {20000.25f / 32768, 20000}};
  // Window column 1: sample j (0..15) reads window column 15 + k of row j; only column 0 of each row
  // is set, so sample j's sum is half(j, 0) * T(j, 15).
  alignas(16) float half[288] = {};
  alignas(16) float other[288] = {};
  for (int j = 0; j < 16; ++j) {
    const float t = SndMpegSynthWindowTable[32 * j + 15];
    ASSERT_NE(t, 0.0f);
    const float sum = cases[j].sum;
    half[16 * j] = std::isinf(sum) ? std::copysign(inf, sum / t) : static_cast<float>(double(sum) / double(t));
    other[16 * j + 2] = static_cast<float>(j) * 0.01f;
  }
  alignas(16) int16_t one[32];
  SndMpegDecoder::SynthWindow(half, 1, 1, one);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(one[j], cases[j].sample) << "sum " << cases[j].sum;
  alignas(16) int16_t otherOne[32];
  SndMpegDecoder::SynthWindow(other, 1, 1, otherOne);
  alignas(16) int16_t two[65];
  std::fill(two, two + 65, int16_t{7});
  SndMpegDecoder::SynthWindow(half, 1, 2, two);
  alignas(16) int16_t pair[65];
  pair[64] = 7;
  SndMpegDecoder::SynthWindowPair(half, other, 1, pair);
  for (int n = 0; n < 32; ++n) {
    EXPECT_EQ(two[2 * n], one[n]);
    EXPECT_EQ(two[2 * n + 1], 7);
    EXPECT_EQ(pair[2 * n], one[n]);
    EXPECT_EQ(pair[2 * n + 1], otherOne[n]);
  }
  EXPECT_EQ(two[64], 7);
  EXPECT_EQ(pair[64], 7);
}

TEST(MpegSynth, OffsetRotation) {
  VeskDecoder v(2);
  v.state->layer = 3;
  alignas(16) float sub[2 * 576] = {};
  int16_t out[64];
  EXPECT_EQ(v.decoder.Synthesize(out, sub, 2, 2), 0);
  EXPECT_EQ(v.state->synthOffset, 0);
  EXPECT_EQ(v.decoder.Synthesize(nullptr, sub, 2, 2), kSndMpegInvalidArg);
  EXPECT_EQ(v.state->synthOffset, 15);
  EXPECT_EQ(v.decoder.Synthesize(out, sub, 0, 2), 0);
  EXPECT_EQ(v.state->synthOffset, 14);
  for (int i = 0; i < 16; ++i) v.decoder.Synthesize(out, sub, 2, 2);
  EXPECT_EQ(v.state->synthOffset, 14);
}

TEST(MpegFrame, Layer1FrameIsRefusedWithoutOutput) {
  VeskDecoder v(2);
  std::vector<uint8_t> f(500, 0);
  f[0] = 0xFF;
  f[1] = 0xFF;
  f[2] = 0x90;
  int32_t bytes = -3;
  std::vector<int16_t> out(2304);
  EXPECT_EQ(v.decoder.DecodeFrame(f.data(), out.data(), &bytes, 500), kSndMpegBadHeader);
  EXPECT_EQ(bytes, -3);
}

}  // namespace
}  // namespace title::sound::test
