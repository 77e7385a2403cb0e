// Hand-built layer III and layer II frames: intensity stereo and mixed blocks (which lame does not
// make), compared with libmpg123; and crafted damaged frames, which must be decoded soundly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "mpeg_test_support.h"

namespace title::sound::test {
namespace {

// Scale-factor band widths of the rows used here (ISO/IEC 11172-3 Table B.8, 48 kHz; ISO/IEC 13818-3
// Table B.2, 24 kHz).
const int kLong48[22] = {4, 4, 4, 4, 4, 4, 6, 6, 6, 8, 10, 12, 16, 18, 22, 28, 34, 40, 46, 54, 54, 192};
const int kShort48[13] = {4, 4, 4, 4, 6, 6, 10, 12, 14, 16, 20, 26, 66};
const int kLong24[22] = {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 18, 22, 26, 32, 38, 46, 54, 62, 70, 76, 36};
const int kShort24[13] = {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 32, 44, 12};

enum class Block { kLong, kShort, kMixed };

// Band and window of every spectral value in bitstream order.
struct Slot {
  int band;
  int window;  // 3 = long
};
std::vector<Slot> StreamOrder(Block block, const int* longW, const int* shortW) {
  std::vector<Slot> order;
  if (block == Block::kLong) {
    for (int b = 0; b < 22; ++b)
      for (int i = 0; i < longW[b]; ++i) order.push_back({b, 3});
    return order;
  }
  int firstShort = 0;
  if (block == Block::kMixed) {
    for (int b = 0; b < 8; ++b)
      for (int i = 0; i < longW[b]; ++i) order.push_back({b, 3});
    firstShort = 3;
  }
  for (int b = firstShort; b < 13; ++b)
    for (int w = 0; w < 3; ++w)
      for (int i = 0; i < shortW[b]; ++i) order.push_back({b, w});
  order.resize(std::min<size_t>(order.size(), 576));
  return order;
}

// One granule of one channel to encode: values in bitstream order (-1, 0, +1) and scale factors in
// the order the decoder stores them.
struct GranuleSpec {
  Block block = Block::kLong;
  int globalGain = 170;
  int scalefacCompress = 15;  // MPEG-1: slen1 4, slen2 3
  int blockType = 2;          // for window switching
  std::vector<int> values;    // up to 576
  std::vector<int> scaleFactors;
  int subblockGain[3] = {0, 0, 0};
};

// Writes the Huffman data of table 1 (big values only) and returns the bit count.
void WriteHuffman(BitWriter& w, const std::vector<int>& v, int bigValues) {
  static const uint32_t code[4] = {1, 1, 1, 0};  // (x,y) = (0,0) (0,1) (1,0) (1,1)
  static const int len[4] = {1, 3, 2, 3};
  for (int p = 0; p < bigValues; ++p) {
    const int x = p * 2 < static_cast<int>(v.size()) ? v[p * 2] : 0;
    const int y = p * 2 + 1 < static_cast<int>(v.size()) ? v[p * 2 + 1] : 0;
    const int s = (x != 0) * 2 + (y != 0);
    w.put(code[s], len[s]);
    if (x) w.put(x < 0, 1);
    if (y) w.put(y < 0, 1);
  }
}

int BigValuesOf(const std::vector<int>& v) {
  int last = -1;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i]) last = static_cast<int>(i);
  return (last + 2) / 2;
}

// Scale-factor bit widths per stored entry, MPEG-1.
std::vector<int> Mpeg1SfWidths(Block block, int sfc) {
  static const int slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
  static const int slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
  std::vector<int> w;
  const int a = slen1[sfc], b = slen2[sfc];
  if (block == Block::kLong) {
    w.assign(11, a);
    w.insert(w.end(), 10, b);
  } else if (block == Block::kShort) {
    w.assign(18, a);
    w.insert(w.end(), 18, b);
  } else {
    w.assign(17, a);
    w.insert(w.end(), 18, b);
  }
  return w;
}

// MPEG-1 layer III frame, 48 kHz, 320 kbit/s (960 bytes), main_data_begin 0.
constexpr int kFrame1 = 960;
std::vector<uint8_t> BuildMpeg1Frame(int mode, int modeExt, const GranuleSpec g[2][2], int channels) {
  // Main data first, to know part2_3_length.
  BitWriter main;
  int part23[2][2] = {};
  int bigValues[2][2] = {};
  for (int gr = 0; gr < 2; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      const GranuleSpec& s = g[gr][ch];
      const size_t before = main.bits();
      const std::vector<int> widths = Mpeg1SfWidths(s.block, s.scalefacCompress);
      for (size_t i = 0; i < widths.size(); ++i)
        main.put(static_cast<uint32_t>(i < s.scaleFactors.size() ? s.scaleFactors[i] : 0), widths[i]);
      bigValues[gr][ch] = BigValuesOf(s.values);
      WriteHuffman(main, s.values, bigValues[gr][ch]);
      part23[gr][ch] = static_cast<int>(main.bits() - before);
    }
  BitWriter f;
  f.put(0xFFF, 12);
  f.put(1, 1);       // MPEG-1
  f.put(1, 2);       // layer III
  f.put(1, 1);       // no CRC
  f.put(14, 4);      // 320 kbit/s
  f.put(1, 2);       // 48 kHz
  f.put(0, 1);       // padding
  f.put(0, 1);       // private
  f.put(static_cast<uint32_t>(mode), 2);
  f.put(static_cast<uint32_t>(modeExt), 2);
  f.put(0, 4);
  // Side information.
  f.put(0, 9);
  f.put(0, channels == 1 ? 5 : 3);
  for (int ch = 0; ch < channels; ++ch) f.put(0, 4);
  for (int gr = 0; gr < 2; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      const GranuleSpec& s = g[gr][ch];
      f.put(static_cast<uint32_t>(part23[gr][ch]), 12);
      f.put(static_cast<uint32_t>(bigValues[gr][ch]), 9);
      f.put(static_cast<uint32_t>(s.globalGain), 8);
      f.put(static_cast<uint32_t>(s.scalefacCompress), 4);
      if (s.block == Block::kLong) {
        f.put(0, 1);
        f.put(1, 5);
        f.put(1, 5);
        f.put(1, 5);
        f.put(7, 4);  // region0_count
        f.put(7, 3);  // region1_count
      } else {
        f.put(1, 1);
        f.put(2, 2);
        f.put(s.block == Block::kMixed, 1);
        f.put(1, 5);
        f.put(1, 5);
        for (int w = 0; w < 3; ++w) f.put(static_cast<uint32_t>(s.subblockGain[w]), 3);
      }
      f.put(0, 1);  // preflag
      f.put(0, 1);  // scalefac_scale
      f.put(0, 1);  // count1table_select
    }
  for (uint8_t b : main.bytes()) f.put(b, 8);
  std::vector<uint8_t> out = f.bytes();
  EXPECT_LE(out.size(), static_cast<size_t>(kFrame1));
  out.resize(kFrame1, 0);
  return out;
}

// MPEG-2 layer III frame, 24 kHz, 64 kbit/s (192 bytes), one granule.
std::vector<uint8_t> BuildLsfFrame(int mode, int modeExt, const GranuleSpec g[2], int channels,
                                   const std::vector<int> sfWidths[2]) {
  BitWriter main;
  int part23[2] = {}, bigValues[2] = {};
  for (int ch = 0; ch < channels; ++ch) {
    const size_t before = main.bits();
    for (size_t i = 0; i < sfWidths[ch].size(); ++i)
      main.put(static_cast<uint32_t>(i < g[ch].scaleFactors.size() ? g[ch].scaleFactors[i] : 0), sfWidths[ch][i]);
    bigValues[ch] = BigValuesOf(g[ch].values);
    WriteHuffman(main, g[ch].values, bigValues[ch]);
    part23[ch] = static_cast<int>(main.bits() - before);
  }
  BitWriter f;
  f.put(0xFFF, 12);
  f.put(0, 1);  // MPEG-2
  f.put(1, 2);
  f.put(1, 1);
  f.put(8, 4);  // 64 kbit/s
  f.put(1, 2);  // 24 kHz
  f.put(0, 2);
  f.put(static_cast<uint32_t>(mode), 2);
  f.put(static_cast<uint32_t>(modeExt), 2);
  f.put(0, 4);
  f.put(0, 8);
  f.put(0, channels == 1 ? 1 : 2);
  for (int ch = 0; ch < channels; ++ch) {
    const GranuleSpec& s = g[ch];
    f.put(static_cast<uint32_t>(part23[ch]), 12);
    f.put(static_cast<uint32_t>(bigValues[ch]), 9);
    f.put(static_cast<uint32_t>(s.globalGain), 8);
    f.put(static_cast<uint32_t>(s.scalefacCompress), 9);
    if (s.block == Block::kLong) {
      f.put(0, 1);
      f.put(1, 5);
      f.put(1, 5);
      f.put(1, 5);
      f.put(7, 4);
      f.put(7, 3);
    } else {
      f.put(1, 1);
      f.put(2, 2);
      f.put(s.block == Block::kMixed, 1);
      f.put(1, 5);
      f.put(1, 5);
      for (int w = 0; w < 3; ++w) f.put(static_cast<uint32_t>(s.subblockGain[w]), 3);
    }
    f.put(0, 1);
    f.put(0, 1);
  }
  for (uint8_t b : main.bytes()) f.put(b, 8);
  std::vector<uint8_t> out = f.bytes();
  EXPECT_LE(out.size(), 192u);
  out.resize(192, 0);
  return out;
}

// Random ±1 values on the slots that `keep` accepts, zero elsewhere.
std::vector<int> RandomValues(const std::vector<Slot>& order, std::mt19937& rng, double density,
                              const std::function<bool(const Slot&)>& keep, size_t limit = 576) {
  std::vector<int> v(order.size(), 0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (size_t i = 0; i < order.size() && i < limit; ++i)
    if (keep(order[i]) && u(rng) < density) v[i] = u(rng) < 0.5 ? 1 : -1;
  return v;
}

void ExpectMatchesMpg123(const std::vector<uint8_t>& stream, int expectFrames) {
  const Decoded ours = DecodeVesk(stream);
  const Decoded ref = DecodeMpg123Memory(stream);
  ASSERT_TRUE(ours.ok);
  EXPECT_EQ(ours.errors, 0);
  // libmpg123 in feed mode holds back the last frame until it sees the next header; compare what it gave.
  EXPECT_GE(static_cast<int>(ref.frameSamples.size()), expectFrames - 1);
  EXPECT_EQ(static_cast<int>(ours.frameSamples.size()), expectFrames);
  ASSERT_LE(ref.pcm.size(), ours.pcm.size());
  std::vector<int16_t> head(ours.pcm.begin(), ours.pcm.begin() + static_cast<std::ptrdiff_t>(ref.pcm.size()));
  const Comparison c = Compare(head, ref.pcm);
  EXPECT_GT(c.samples, 0u);
  EXPECT_GE(c.fraction(), 0.999) << "max diff " << c.maxDiff;
  size_t loud = 0;
  for (int16_t s : head) loud += std::abs(s) > 100;
  EXPECT_GT(loud, head.size() / 20) << "the frames must carry audible content";
  std::printf("[crafted] frames %zu compared samples %zu within1LSB %.6f maxdiff %d\n", ours.frameSamples.size(),
              c.samples, c.fraction(), c.maxDiff);
}

// Intensity stereo, MPEG-1, in long, short and mixed granules, with and without M/S.
void RunMpeg1Intensity(Block block, int modeExt, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<Slot> order = StreamOrder(block, kLong48, kShort48);
  std::vector<uint8_t> stream;
  const int frames = 8;
  for (int f = 0; f < frames; ++f) {
    GranuleSpec g[2][2];
    for (int gr = 0; gr < 2; ++gr) {
      GranuleSpec& l = g[gr][0];
      GranuleSpec& r = g[gr][1];
      l.block = r.block = block;
      l.globalGain = 168 + f;
      r.globalGain = 166;
      l.values = RandomValues(order, rng, 0.6, [](const Slot&) { return true; }, 560);
      // Right channel: values only in the low bands (long bands 0..3; short bands 0..3 of window 0,
      // 0..4 of window 1, none of window 2 in short blocks; the long part of a mixed block).
      r.values = RandomValues(order, rng, 0.6, [&](const Slot& s) {
        if (block == Block::kLong) return s.band < 4;
        if (block == Block::kMixed) return s.window == 3 && s.band < 2;
        return (s.window == 0 && s.band < 4) || (s.window == 1 && s.band < 5);
      });
      const std::vector<int> widths = Mpeg1SfWidths(block, 15);
      std::uniform_int_distribution<int> pos(0, 7);
      for (size_t i = 0; i < widths.size(); ++i) {
        l.scaleFactors.push_back(static_cast<int>(rng() % 4));
        // Intensity positions 0..7 (7: band not intensity-coded). The bands before the right
        // channel's last nonzero band carry ordinary scale factors.
        r.scaleFactors.push_back(pos(rng) & ((1 << widths[i]) - 1));
      }
      if (block != Block::kLong) {
        l.subblockGain[1] = 1;
        r.subblockGain[2] = 1;
      }
    }
    const std::vector<uint8_t> frame = BuildMpeg1Frame(1, modeExt, g, 2);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ExpectMatchesMpg123(stream, frames);
}

TEST(MpegCrafted, IntensityStereoLongBlocks) { RunMpeg1Intensity(Block::kLong, 1, 11); }
TEST(MpegCrafted, IntensityWithMidSideLongBlocks) { RunMpeg1Intensity(Block::kLong, 3, 12); }
TEST(MpegCrafted, IntensityStereoShortBlocks) { RunMpeg1Intensity(Block::kShort, 1, 13); }
TEST(MpegCrafted, IntensityWithMidSideShortBlocks) { RunMpeg1Intensity(Block::kShort, 3, 14); }
TEST(MpegCrafted, IntensityStereoMixedBlocks) { RunMpeg1Intensity(Block::kMixed, 1, 15); }

// Mixed blocks without joint stereo: stereo, and M/S.
void RunMpeg1Mixed(int mode, int modeExt, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<Slot> order = StreamOrder(Block::kMixed, kLong48, kShort48);
  std::vector<uint8_t> stream;
  const int frames = 8;
  for (int f = 0; f < frames; ++f) {
    GranuleSpec g[2][2];
    for (int gr = 0; gr < 2; ++gr)
      for (int ch = 0; ch < channels; ++ch) {
        GranuleSpec& s = g[gr][ch];
        // Alternate mixed granules with long ones so that the overlap crosses block kinds.
        s.block = (gr + f) % 3 == 2 ? Block::kLong : Block::kMixed;
        const std::vector<Slot> o = s.block == Block::kLong ? StreamOrder(Block::kLong, kLong48, kShort48) : order;
        s.values = RandomValues(o, rng, 0.5, [](const Slot&) { return true; }, 500);
        s.globalGain = 165 + ch;
        s.subblockGain[f % 3] = 2;
        for (int w : Mpeg1SfWidths(s.block, 15)) s.scaleFactors.push_back(static_cast<int>(rng() % (1u << w)));
      }
    const std::vector<uint8_t> frame = BuildMpeg1Frame(mode, modeExt, g, channels);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ExpectMatchesMpg123(stream, frames);
}

TEST(MpegCrafted, MixedBlocksStereo) { RunMpeg1Mixed(0, 0, 2, 21); }
TEST(MpegCrafted, MixedBlocksMono) { RunMpeg1Mixed(3, 0, 1, 22); }
TEST(MpegCrafted, MixedBlocksMidSide) { RunMpeg1Mixed(1, 2, 2, 23); }

// LSF (MPEG-2) intensity stereo: the right channel's scale factors come from the intensity length
// table, with intensity scale bit 0 and 1.
void RunLsfIntensity(Block block, int modeExt, int intensityScale, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<Slot> order = StreamOrder(block, kLong24, kShort24);
  // Left: normal table word n = 80a + 16b + 4c + d with slen 3,3,3,3 (row 0). Right: intensity table
  // n = 36a + 6b + c with slen 3,3,3 (row 3), scalefac_compress = 2n + intensity scale.
  static const int kPartNormal[3][4] = {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}};
  static const int kPartIntensity[3][4] = {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}};
  const int kind = block == Block::kLong ? 0 : block == Block::kShort ? 1 : 2;
  std::vector<int> widths[2];
  for (int p = 0; p < 4; ++p) {
    widths[0].insert(widths[0].end(), kPartNormal[kind][p], 3);
    widths[1].insert(widths[1].end(), kPartIntensity[kind][p], 3);
  }
  std::vector<uint8_t> stream;
  const int frames = 10;
  for (int f = 0; f < frames; ++f) {
    GranuleSpec g[2];
    g[0].block = g[1].block = block;
    g[0].scalefacCompress = 80 * 3 + 16 * 3 + 4 * 3 + 3;
    g[1].scalefacCompress = 2 * (36 * 3 + 6 * 3 + 3) + intensityScale;
    g[0].globalGain = 170;
    g[1].globalGain = 168;
    g[0].values = RandomValues(order, rng, 0.6, [](const Slot&) { return true; }, 560);
    g[1].values = RandomValues(order, rng, 0.6, [&](const Slot& s) {
      if (block == Block::kLong) return s.band < 3;
      if (block == Block::kMixed) return s.window == 3 && s.band < 2;
      return s.window != 2 && s.band < 4;
    });
    for (int ch = 0; ch < 2; ++ch)
      for (size_t i = 0; i < widths[ch].size(); ++i) g[ch].scaleFactors.push_back(static_cast<int>(rng() % 8));
    const std::vector<uint8_t> frame = BuildLsfFrame(1, modeExt, g, 2, widths);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  ExpectMatchesMpg123(stream, frames);
}

TEST(MpegCrafted, LsfIntensityLongScale0) { RunLsfIntensity(Block::kLong, 1, 0, 31); }
TEST(MpegCrafted, LsfIntensityLongScale1MidSide) { RunLsfIntensity(Block::kLong, 3, 1, 32); }
TEST(MpegCrafted, LsfIntensityShortBlocks) { RunLsfIntensity(Block::kShort, 1, 1, 33); }

// ------------------------------------------------------------------------------ damaged frames

// A valid MPEG-1 stereo layer III frame (long blocks), used as the base of damaged ones.
std::vector<uint8_t> GoodFrame(uint32_t seed) {
  std::mt19937 rng(seed);
  const std::vector<Slot> order = StreamOrder(Block::kLong, kLong48, kShort48);
  GranuleSpec g[2][2];
  for (int gr = 0; gr < 2; ++gr)
    for (int ch = 0; ch < 2; ++ch) {
      g[gr][ch].block = Block::kLong;
      g[gr][ch].values = RandomValues(order, rng, 0.5, [](const Slot&) { return true; }, 300);
      for (int w : Mpeg1SfWidths(Block::kLong, 15)) g[gr][ch].scaleFactors.push_back(static_cast<int>(rng() % (1u << w)));
    }
  return BuildMpeg1Frame(0, 0, g, 2);
}

// Bit position of granule field `field` of (gr, ch) in a 48 kHz stereo MPEG-1 frame without CRC.
void PutBits(std::vector<uint8_t>& f, size_t bit, uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i, ++bit) {
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit & 7));
    if ((value >> i) & 1u) f[bit >> 3] |= mask;
    else f[bit >> 3] &= static_cast<uint8_t>(~mask);
  }
}
constexpr size_t kGranuleBits = 59;
size_t GranuleField(int gr, int ch) { return 32 + 9 + 3 + 8 + static_cast<size_t>(gr * 2 + ch) * kGranuleBits; }

struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
};

// Every damaged frame yields 1,152 sample frames of silence with result 19, and decoding goes on: the
// frame after it decodes with result 0.
TEST(MpegHardening, DamagedLayer3FramesYieldSilence) {
  const std::vector<DamageCase> cases = {
      {"big_values 289", [](std::vector<uint8_t>& f) { PutBits(f, GranuleField(1, 1) + 12, 289, 9); }},
      {"window switching with block type 0",
       [](std::vector<uint8_t>& f) {
         const size_t at = GranuleField(0, 0) + 12 + 9 + 8 + 4;
         PutBits(f, at, 1, 1);      // window_switching_flag
         PutBits(f, at + 1, 0, 2);  // block_type 0
       }},
      {"part2_3_length beyond the frame", [](std::vector<uint8_t>& f) { PutBits(f, GranuleField(0, 0), 4095, 12); }},
      {"big values beyond part2_3_length", [](std::vector<uint8_t>& f) { PutBits(f, GranuleField(0, 0), 20, 12); }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    VeskDecoder v(2);
    std::vector<int16_t> out(2304, 0x1234);
    const std::vector<uint8_t> good = GoodFrame(5);
    int32_t bytes = 0;
    ASSERT_EQ(v.decoder.DecodeFrame(good.data(), out.data(), &bytes, kFrame1), 0);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    std::fill(out.begin(), out.end(), 0x1234);
    bytes = 0;
    EXPECT_EQ(v.decoder.DecodeFrame(bad.data(), out.data(), &bytes, kFrame1), kSndMpegBadData);
    EXPECT_EQ(bytes, 4608);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(v.decoder.DecodeFrame(good.data(), out.data(), &bytes, kFrame1), 0);
    EXPECT_EQ(bytes, 4608);
  }
}

TEST(MpegHardening, RegionCountsPastTheLastBandAreAccepted) {
  std::vector<uint8_t> f = GoodFrame(6);
  // region0_count 15 + region1_count 7 + 2 = 24 > 22: region 2 starts at the end (empty).
  PutBits(f, GranuleField(0, 0) + 12 + 9 + 8 + 4 + 1 + 15, 15, 4);
  PutBits(f, GranuleField(0, 0) + 12 + 9 + 8 + 4 + 1 + 15 + 4, 7, 3);
  VeskDecoder v(2);
  std::vector<int16_t> out(2304);
  int32_t bytes = 0;
  EXPECT_EQ(v.decoder.DecodeFrame(f.data(), out.data(), &bytes, kFrame1), 0);
  EXPECT_EQ(bytes, 4608);
}

TEST(MpegHardening, ReservoirReachingBeforeAnyDataIsSound) {
  VeskDecoder v(2);
  std::vector<uint8_t> f = GoodFrame(7);
  PutBits(f, 32, 511, 9);  // main_data_begin 511 on the first frame: decoded from its own data
  std::vector<int16_t> out(2304);
  int32_t bytes = 0;
  EXPECT_EQ(v.decoder.DecodeFrame(f.data(), out.data(), &bytes, kFrame1), 0);
  // Now with a previous frame: 511 bytes back reach into the previous buffer's head room; the frame's
  // data no longer lines up (result 0 or 19), but every byte read lies inside the buffers.
  const int32_t r = v.decoder.DecodeFrame(f.data(), out.data(), &bytes, kFrame1);
  EXPECT_TRUE(r == 0 || r == kSndMpegBadData);
  EXPECT_EQ(bytes, 4608);
}

TEST(MpegHardening, GainIndicesAreClamped) {
  // LSF intensity channel with 5-bit scale factors, global gain 0 and scalefac_scale 1 would index
  // past the gain table; the frame decodes with the last (smallest) gain.
  std::vector<int> widths[2];
  widths[0].assign(21, 0);
  widths[1].assign(21, 5);  // intensity word with slen 5: n = 36a + 6b + c, a = 0, b = 5, c = 5
  GranuleSpec g[2];
  g[0].scalefacCompress = 0;
  g[1].scalefacCompress = 2 * (6 * 5 + 5);
  g[0].globalGain = 0;
  g[1].globalGain = 0;
  const std::vector<Slot> order = StreamOrder(Block::kLong, kLong24, kShort24);
  std::mt19937 rng(9);
  g[0].values = RandomValues(order, rng, 0.5, [](const Slot&) { return true; }, 150);
  g[1].values = RandomValues(order, rng, 0.5, [](const Slot&) { return true; }, 150);
  g[1].scaleFactors.assign(21, 31);
  // widths[1] for row 3 long partitions {7, 7, 7, 0} with slen {0, 5, 5}
  widths[1].clear();
  widths[1].insert(widths[1].end(), 7, 0);
  widths[1].insert(widths[1].end(), 14, 5);
  std::vector<uint8_t> frame = BuildLsfFrame(1, 1, g, 2, widths);
  VeskDecoder v(2);
  std::vector<int16_t> out(1152);
  int32_t bytes = 0;
  const int32_t r = v.decoder.DecodeFrame(frame.data(), out.data(), &bytes, static_cast<int32_t>(frame.size()));
  EXPECT_TRUE(r == 0 || r == kSndMpegBadData);
  EXPECT_EQ(bytes, 2304);
}

// Layer II: MPEG-1 48 kHz stereo 64 kbit/s selects table B.2c (8 sub-bands); joint stereo with mode
// extension 2 or 3 puts the bound (12 or 16) above the limit: the frame is refused with silence.
std::vector<uint8_t> Layer2Frame(int mode, int modeExt) {
  std::vector<uint8_t> f(192, 0);  // 64 kbit/s at 48 kHz: 192 bytes
  BitWriter w;
  w.put(0xFFF, 12);
  w.put(1, 1);
  w.put(2, 2);  // layer II
  w.put(1, 1);
  w.put(4, 4);  // 64 kbit/s
  w.put(1, 2);  // 48 kHz
  w.put(0, 2);
  w.put(static_cast<uint32_t>(mode), 2);
  w.put(static_cast<uint32_t>(modeExt), 2);
  w.put(0, 4);
  std::mt19937 rng(3);
  while (w.bits() < 192 * 8) w.put(rng() & 1, 1);
  std::copy(w.bytes().begin(), w.bytes().begin() + 192, f.begin());
  return f;
}

TEST(MpegHardening, JointStereoBoundAboveSubbandLimitIsRefused) {
  for (int ext = 0; ext < 4; ++ext) {
    SCOPED_TRACE(ext);
    VeskDecoder v(2);
    const std::vector<uint8_t> f = Layer2Frame(1, ext);
    std::vector<int16_t> out(2304, 0x1234);
    int32_t bytes = 0;
    const int32_t r = v.decoder.DecodeFrame(f.data(), out.data(), &bytes, 192);
    EXPECT_EQ(v.state->layer2SubbandLimit, 8);
    EXPECT_EQ(v.state->jointStereoBound, 4 * ext + 4);
    EXPECT_EQ(bytes, 4608);
    if (4 * ext + 4 > 8) {
      EXPECT_EQ(r, kSndMpegBadData);
      for (int16_t s : out) ASSERT_EQ(s, 0);
    } else {
      EXPECT_EQ(r, 0);  // random data, but a well-formed frame
    }
  }
}

TEST(MpegHardening, OversizedAndTruncatedFramesAreRefused) {
  VeskDecoder v(1);
  // MPEG-2.5 layer II at 8 kHz and 160 kbit/s announces a body of 2,876 bytes.
  const uint8_t h[4] = {0xFF, 0xE4, 0xE8, 0xC0};
  int32_t rate, ch, body = -1;
  EXPECT_EQ(v.decoder.DecodeHeader(h, &rate, &ch, &body), kSndMpegBadHeader);
  EXPECT_EQ(v.state->frameBytes, 2876);
  EXPECT_EQ(body, -1);
  // A frame shorter than its header announces.
  std::vector<uint8_t> f = GoodFrame(8);
  VeskDecoder w(2);
  std::vector<int16_t> out(2304);
  int32_t bytes = -5;
  EXPECT_EQ(w.decoder.DecodeFrame(f.data(), out.data(), &bytes, 100), kSndMpegBadHeader);
  EXPECT_EQ(bytes, -5);
  EXPECT_EQ(w.state->pendingFrameBytes, 0);
  EXPECT_EQ(w.decoder.DecodeFrame(f.data(), out.data(), &bytes, kFrame1), 0);
}

// Random and bit-flipped frames through the whole decoder: nothing is read or written outside its
// buffers (run this binary under ASan/UBSan to check), and every result is one of the known codes.
TEST(MpegHardening, RandomAndMutatedFrames) {
  std::mt19937 rng(1234);
  const std::vector<uint8_t> base = GoodFrame(10);
  for (int layer = 2; layer <= 3; ++layer) {
    VeskDecoder v(2);
    std::vector<int16_t> out(2304);
    for (int i = 0; i < 3000; ++i) {
      std::vector<uint8_t> f(1800);
      if (layer == 3 && i % 2) {
        std::copy(base.begin(), base.end(), f.begin());
        for (int k = 0; k < 8; ++k) f[4 + rng() % 380] ^= static_cast<uint8_t>(1u << (rng() % 8));
      } else {
        for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
        f[0] = 0xFF;
        f[1] = static_cast<uint8_t>(0xE0 | (rng() & 0x19) | (layer == 2 ? 0x04 : 0x02));
      }
      v.state->lockedLayer = 0;
      int32_t bytes = 0;
      const int32_t r = v.decoder.DecodeFrame(f.data(), out.data(), &bytes, static_cast<int32_t>(f.size()));
      ASSERT_TRUE(r == 0 || r == kSndMpegBadData || r == kSndMpegBadHeader) << r;
    }
  }
}

}  // namespace
}  // namespace title::sound::test
