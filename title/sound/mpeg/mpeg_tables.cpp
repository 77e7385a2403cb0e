// Table set-up of the MPEG audio decoder: synthesis, layer II and layer III, with the
// static tables that the standards define.
#include "sound/mpeg/mpeg_tables.h"

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "sound/sound_data.h"

namespace title::sound {

// ======================================================================================= synthesis

float SndMpegDctCos64[16];
float SndMpegDctCos32[8];
float SndMpegDctCos16[4];
float SndMpegDctCos8[2];
float SndMpegDctCos4[1];
float* const SndMpegDctCosTables[5] = {SndMpegDctCos64, SndMpegDctCos32, SndMpegDctCos16, SndMpegDctCos8,
                                       SndMpegDctCos4};
alignas(16) float SndMpegSynthWindowTable[544];
const float* SndMpegSynthWindow = nullptr;

namespace {

// The synthesis window of ISO/IEC 11172-3 (Table 3-B.3, coefficients D[i]) for i = 0 to 256, times
// 65536 (every published coefficient is a multiple of 1/65536), with the sign of the first quarter:
// D[i] = (-1)^(i div 64) * kWindowHalf[j] / 65536 with j = i for i <= 256 and 512 - i above.
constexpr int32_t kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   -213,
    -218,   -222,   -225,   -227,   -228,   -228,   -227,   -224,   -221,   -215,   -208,   -200,   -189,
    -177,   -163,   -146,   -127,   -106,   -83,    -57,    -29,    2,      36,     72,     111,    153,
    197,    244,    294,    347,    401,    459,    519,    581,    645,    711,    779,    848,    919,
    991,    1064,   1137,   1210,   1283,   1356,   1428,   1498,   1567,   1634,   1698,   1759,   1817,
    1870,   1919,   1962,   2001,   2032,   2057,   2075,   2085,   2087,   2080,   2063,   2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  -6574,  -5959,  -5288,
    -4561,  -3776,  -2935,  -2037,  -1082,  -70,    998,    2122,   3300,   4533,   5818,   7154,   8540,
    9975,   11455,  12980,  14548,  16155,  17799,  19478,  21189,  22929,  24694,  26482,  28289,  30112,
    31947,  33791,  35640,  37489,  39336,  41176,  43006,  44821,  46617,  48390,  50137,  51853,  53534,
    55178,  56778,  58333,  59838,  61289,  62684,  64019,  65290,  66494,  67629,  68692,  69679,  70590,
    71420,  72169,  72835,  73415,  73908,  74313,  74630,  74856,  74992,  75038};

}  // namespace

int32_t InitSynthTables() {
  const float pi = static_cast<float>(M_PI);
  for (int t = 0; t < 5; ++t) {
    const int n = 64 >> t;
    const int count = 16 >> t;
    for (int i = 0; i < count; ++i) {
      const float angle = static_cast<float>(2 * i + 1) * pi / static_cast<float>(n);
      const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
      const float twice = 2.0f * c;
      SndMpegDctCosTables[t][i] = 1.0f / twice;
    }
  }
  SndMpegSynthWindow = SndMpegSynthWindowTable;
  const float scale = 1.0f / 65536.0f;
  float sign = -1.0f;
  int p = 0;
  for (int i = 0; i < 512; ++i) {
    const int j = i < 256 ? i : 512 - i;
    if (p < 528) {
      const float v = static_cast<float>(kWindowHalf[j]) * sign * scale;
      SndMpegSynthWindowTable[p] = v;
      SndMpegSynthWindowTable[p + 16] = v;
    }
    if (i % 32 == 31) p -= 1023;
    if (i % 64 == 63) sign = -sign;
    p += 32;
  }
  return 0;
}

// ======================================================================================== layer II

namespace {

// One run of sub-bands of an allocation table: `count` sub-bands with an allocation field of `nbal`
// bits whose allocation values 1 .. 2^nbal - 1 select the listed numbers of quantisation levels
// (ISO/IEC 11172-3 Tables B.2a to B.2d, ISO/IEC 13818-3 Table B.1).
struct L2Run {
  int count;
  int nbal;
  std::array<int, 15> levels;
};

// The level lists of the runs, named by the tables and sub-bands they serve: B.2a and B.2b serve the
// higher bit rates per channel, B.2c and B.2d the lower ones, 13818-3 B.1 the lower sampling frequencies.
constexpr std::array<int, 15> kLevelsHighRateLow = {3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr std::array<int, 15> kLevelsHighRateMid = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr std::array<int, 15> kLevelsHighRateHigh = {3, 5, 7, 9, 15, 31, 65535};
constexpr std::array<int, 15> kLevelsHighRateTop = {3, 5, 65535};
constexpr std::array<int, 15> kLevelsLowRateLow = {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr std::array<int, 15> kLevelsLowRateHigh = {3, 5, 9, 15, 31, 63, 127};  // also the middle of 13818-3 B.1
constexpr std::array<int, 15> kLevelsLsfLow = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr std::array<int, 15> kLevelsLsfHigh = {3, 5, 9};

const std::vector<L2Run> kL2Tables[5] = {
    {{3, 4, kLevelsHighRateLow}, {8, 4, kLevelsHighRateMid}, {12, 3, kLevelsHighRateHigh}, {4, 2, kLevelsHighRateTop}},  // B.2a, 27
    {{3, 4, kLevelsHighRateLow}, {8, 4, kLevelsHighRateMid}, {12, 3, kLevelsHighRateHigh}, {7, 2, kLevelsHighRateTop}},  // B.2b, 30
    {{2, 4, kLevelsLowRateLow}, {6, 3, kLevelsLowRateHigh}},                                                            // B.2c, 8
    {{2, 4, kLevelsLowRateLow}, {10, 3, kLevelsLowRateHigh}},                                                           // B.2d, 12
    {{4, 4, kLevelsLsfLow}, {7, 3, kLevelsLowRateHigh}, {19, 2, kLevelsLsfHigh}},                                       // 13818-3 B.1, 30
};

SndMpegL2AllocEntry gL2AllocPool[1024];

}  // namespace

const SndMpegL2AllocEntry* SndMpegL2AllocTables[5];
const int32_t SndMpegL2SubbandLimits[5] = {27, 30, 8, 12, 30};
const uint8_t SndMpegL2TableSelect[6][16] = {
    {0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0},  // 44.1 kHz, 2 channels
    {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},  // 44.1 kHz, 1 channel
    {0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 48 kHz, 2 channels
    {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 48 kHz, 1 channel
    {0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0},  // 32 kHz, 2 channels
    {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},  // 32 kHz, 1 channel
};
float SndMpegL2Requant[27][64];
uint8_t SndMpegL2Ungroup3[27][3];
uint8_t SndMpegL2Ungroup5[125][3];
uint8_t SndMpegL2Ungroup9[729][3];

int32_t InitLayer2Tables() {
  // Allocation tables.
  int pos = 0;
  for (int t = 0; t < 5; ++t) {
    SndMpegL2AllocTables[t] = &gL2AllocPool[pos];
    for (const L2Run& run : kL2Tables[t]) {
      for (int sb = 0; sb < run.count; ++sb) {
        const int entries = 1 << run.nbal;
        gL2AllocPool[pos] = {static_cast<int16_t>(run.nbal), 0};
        for (int a = 1; a < entries; ++a) {
          const int levels = run.levels[a - 1];
          SndMpegL2AllocEntry e{};
          if (levels == 3) e = {5, 3};
          else if (levels == 5) e = {7, 5};
          else if (levels == 9) e = {10, 9};
          else {
            int b = 0;
            while ((1 << b) - 1 < levels) ++b;
            e = {static_cast<int16_t>(b), static_cast<int16_t>(-((1 << (b - 1)) - 1))};
          }
          gL2AllocPool[pos + a] = e;
        }
        pos += entries;
      }
    }
  }
  // Requantisation: class multipliers m_k.
  double m[27];
  m[0] = 0.0;
  m[1] = -2.0 / 3.0;
  m[2] = 2.0 / 3.0;
  for (int k = 3; k <= 16; ++k) m[k] = 2.0 / (std::ldexp(1.0, k) - 1.0);
  const double five[4] = {-4.0 / 5.0, -2.0 / 5.0, 2.0 / 5.0, 4.0 / 5.0};
  for (int k = 0; k < 4; ++k) m[17 + k] = five[k];
  const double nine[6] = {-8.0 / 9.0, -4.0 / 9.0, -2.0 / 9.0, 2.0 / 9.0, 4.0 / 9.0, 8.0 / 9.0};
  for (int k = 0; k < 6; ++k) m[21 + k] = nine[k];
  for (int k = 0; k < 27; ++k) {
    const float mk = static_cast<float>(m[k]);
    for (int i = 0; i < 63; ++i) {
      const float e = static_cast<float>(3 - i) * (1.0f / 3.0f);
      const float p = static_cast<float>(std::pow(2.0, static_cast<double>(e)));
      SndMpegL2Requant[k][i] = p * mk;
    }
    SndMpegL2Requant[k][63] = 0.0f;
  }
  // Ungrouping.
  static const uint8_t map3[3] = {1, 0, 2};
  static const uint8_t map5[5] = {17, 18, 0, 19, 20};
  static const uint8_t map9[9] = {21, 1, 22, 23, 0, 24, 25, 2, 26};
  for (int c = 0; c < 27; ++c) {
    SndMpegL2Ungroup3[c][0] = map3[c % 3];
    SndMpegL2Ungroup3[c][1] = map3[(c / 3) % 3];
    SndMpegL2Ungroup3[c][2] = map3[c / 9];
  }
  for (int c = 0; c < 125; ++c) {
    SndMpegL2Ungroup5[c][0] = map5[c % 5];
    SndMpegL2Ungroup5[c][1] = map5[(c / 5) % 5];
    SndMpegL2Ungroup5[c][2] = map5[c / 25];
  }
  for (int c = 0; c < 729; ++c) {
    SndMpegL2Ungroup9[c][0] = map9[c % 9];
    SndMpegL2Ungroup9[c][1] = map9[(c / 9) % 9];
    SndMpegL2Ungroup9[c][2] = map9[c / 81];
  }
  return 0;
}

// ======================================================================================= layer III

namespace {

// Scale-factor band widths, ISO/IEC 11172-3 Table B.8 (rows 0-2), ISO/IEC 13818-3 Table B.2 (rows 3-5)
// and the MPEG-2.5 extension (rows 6-8: 11.025 and 12 kHz use the 16 kHz partition, 8 kHz its own).
struct BandWidths {
  int32_t longWidths[22];
  int32_t shortWidths[13];
};
constexpr BandWidths kBandWidths[9] = {
    {{4, 4, 4, 4, 4, 4, 6, 6, 8, 8, 10, 12, 16, 20, 24, 28, 34, 42, 50, 54, 76, 158},
     {4, 4, 4, 4, 6, 8, 10, 12, 14, 18, 22, 30, 56}},  // 44.1 kHz
    {{4, 4, 4, 4, 4, 4, 6, 6, 6, 8, 10, 12, 16, 18, 22, 28, 34, 40, 46, 54, 54, 192},
     {4, 4, 4, 4, 6, 6, 10, 12, 14, 16, 20, 26, 66}},  // 48 kHz
    {{4, 4, 4, 4, 4, 4, 6, 6, 8, 10, 12, 16, 20, 24, 30, 38, 46, 56, 68, 84, 102, 26},
     {4, 4, 4, 4, 6, 8, 12, 16, 20, 26, 34, 42, 12}},  // 32 kHz
    {{6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
     {4, 4, 4, 6, 6, 8, 10, 14, 18, 26, 32, 42, 18}},  // 22.05 kHz
    {{6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 18, 22, 26, 32, 38, 46, 54, 62, 70, 76, 36},
     {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 32, 44, 12}},  // 24 kHz
    {{6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
     {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}},  // 16 kHz
    {{6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
     {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}},  // 11.025 kHz
    {{6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
     {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}},  // 12 kHz
    {{12, 12, 12, 12, 12, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 76, 90, 2, 2, 2, 2, 2},
     {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26}},  // 8 kHz
};

constexpr SndMpegL3BandInfoRow MakeBandRow(const BandWidths& w) {
  SndMpegL3BandInfoRow r{};
  int32_t pos = 0;
  for (int b = 0; b < 22; ++b) {
    r.longIdx[b] = pos;
    r.longDiff[b] = w.longWidths[b];
    pos += w.longWidths[b];
  }
  r.longIdx[22] = pos;
  pos = 0;
  for (int b = 0; b < 13; ++b) {
    r.shortIdx[b] = 3 * pos;
    r.shortDiff[b] = w.shortWidths[b];
    pos += w.shortWidths[b];
  }
  r.shortIdx[13] = 3 * pos;
  return r;
}

constexpr bool BandRowsValid() {
  for (const BandWidths& w : kBandWidths) {
    const SndMpegL3BandInfoRow r = MakeBandRow(w);
    if (r.longIdx[22] != 576 || r.shortIdx[13] != 576) return false;
  }
  return true;
}
static_assert(BandRowsValid(), "every scale-factor band partition covers 576 lines");

}  // namespace

const SndMpegL3BandInfoRow SndMpegL3BandInfo[9] = {
    MakeBandRow(kBandWidths[0]), MakeBandRow(kBandWidths[1]), MakeBandRow(kBandWidths[2]),
    MakeBandRow(kBandWidths[3]), MakeBandRow(kBandWidths[4]), MakeBandRow(kBandWidths[5]),
    MakeBandRow(kBandWidths[6]), MakeBandRow(kBandWidths[7]), MakeBandRow(kBandWidths[8]),
};
const int32_t SndMpegL3WinLen[4] = {36, 36, 12, 36};
// ISO/IEC 11172-3 Table B.9, coefficients ci of the aliasing-reduction butterflies.
const float SndMpegL3AliasCoef[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};

const uint8_t SndMpegL3Slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const uint8_t SndMpegL3Slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
// ISO/IEC 13818-3, number of scale-factor bands per partition: [block kind][row][partition].
const uint8_t SndMpegL3LsfPartitions[3][6][4] = {
    {{6, 5, 5, 5}, {6, 5, 7, 3}, {11, 10, 0, 0}, {7, 7, 7, 0}, {6, 6, 6, 3}, {8, 8, 5, 0}},            // long
    {{9, 9, 9, 9}, {9, 9, 12, 6}, {18, 18, 0, 0}, {12, 12, 12, 0}, {12, 9, 9, 6}, {15, 12, 9, 0}},     // short
    {{6, 9, 9, 9}, {6, 9, 12, 6}, {15, 18, 0, 0}, {6, 15, 12, 0}, {6, 12, 9, 6}, {6, 18, 9, 0}},       // mixed
};
// ISO/IEC 11172-3 Table B.6 (bands 0 to 20); band 21 carries no pre-emphasis.
const int32_t SndMpegL3Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const int32_t SndMpegL3NoPretab[22] = {};

SndMpegL3HuffTable SndMpegL3HuffTables[34];

float SndMpegL3GainPow2[kSndMpegL3GainPow2Size];
float SndMpegL3Pow43[kSndMpegL3Pow43Size];
float SndMpegL3AliasCs[8];
float SndMpegL3AliasCa[8];
float SndMpegL3Win[4][36];
float SndMpegL3WinAlt[4][36];
float SndMpegL3Twiddle36[9];
float SndMpegL3Twiddle12[3];
float SndMpegL3CosPi6;
float SndMpegL3CosPi3;
float SndMpegL3Cos9[3];
float SndMpegL3Cos18[3];
float SndMpegL3IsRatioL[16];
float SndMpegL3IsRatioR[16];
float SndMpegL3IsRatioMsL[16];
float SndMpegL3IsRatioMsR[16];
float SndMpegL3LsfIsL[2][16];
float SndMpegL3LsfIsR[2][16];
float SndMpegL3LsfIsMsL[2][16];
float SndMpegL3LsfIsMsR[2][16];
int32_t SndMpegL3BandMapMixed[9][152];
int32_t SndMpegL3BandMapShort[9][156];
int32_t SndMpegL3BandMapLong[9][44];
const int32_t* SndMpegL3BandMap[9][3];
const int32_t* SndMpegL3BandMapEnd[9][3];
int32_t SndMpegL3LongLimit[9][23];
int32_t SndMpegL3ShortLimit[9][14];
int32_t SndMpegL3SfLenIntensity[256];
int32_t SndMpegL3SfLenNormal[512];

namespace {

int16_t gHuffNodes[4096];
int gHuffNodeCount = 0;
bool gHuffValid = false;
SndMpegL3HuffLutEntry gHuffLuts[34][256];

void BuildLut(const int16_t* nodes, SndMpegL3HuffLutEntry* lut) {
  for (int pattern = 0; pattern < 256; ++pattern) {
    int n = 0;
    int used = 0;
    while (nodes[n] < 0 && used < 8) {
      const int bit = (pattern >> (7 - used)) & 1;
      n += bit ? 1 - nodes[n] : 1;
      ++used;
    }
    if (nodes[n] >= 0) lut[pattern] = {nodes[n], static_cast<uint8_t>(used), 1};
    else lut[pattern] = {static_cast<int16_t>(n), 8, 0};
  }
}

// Builds the node array of one code table: a binary tree from the codes, laid out depth first with
// the bit-0 branch first; an inner node stores -(size of its bit-0 branch).
bool BuildHuffNodes(const SndMpegL3HuffCodeTable& code, bool count1, const int16_t** nodesOut) {
  const int16_t* start = &gHuffNodes[gHuffNodeCount];
  *nodesOut = start;
  if (code.size == 0) {  // tables 0, 4, 14: a single leaf (0, 0)
    gHuffNodes[gHuffNodeCount++] = 0;
    return true;
  }
  struct Node {
    int child[2] = {-1, -1};
    int leaf = -1;
  };
  std::vector<Node> tree(1);
  const int symbols = count1 ? 16 : code.size * code.size;
  bool ok = true;
  for (int i = 0; i < symbols; ++i) {
    const int len = code.hlen[i];
    const uint32_t bits = code.hcod[i];
    int leafValue = count1 ? i : ((i / code.size) << 4) | (i % code.size);
    int n = 0;
    for (int k = len - 1; k >= 0; --k) {
      if (tree[n].leaf >= 0) ok = false;  // a code is the prefix of another
      const int bit = static_cast<int>((bits >> k) & 1u);
      if (tree[n].child[bit] < 0) {
        tree[n].child[bit] = static_cast<int>(tree.size());
        tree.emplace_back();
      }
      n = tree[n].child[bit];
    }
    if (tree[n].leaf >= 0 || tree[n].child[0] >= 0 || tree[n].child[1] >= 0) ok = false;
    tree[n].leaf = leafValue;
  }
  // Serialise.
  struct Emit {
    std::vector<Node>& t;
    bool& ok;
    void operator()(int n) {
      const Node& node = t[n];
      if (node.leaf >= 0) {
        gHuffNodes[gHuffNodeCount++] = static_cast<int16_t>(node.leaf);
        return;
      }
      if (node.child[0] < 0 || node.child[1] < 0) {  // incomplete code: keep the layout valid
        ok = false;
        gHuffNodes[gHuffNodeCount++] = 0;
        return;
      }
      const int at = gHuffNodeCount++;
      (*this)(node.child[0]);
      gHuffNodes[at] = static_cast<int16_t>(-(gHuffNodeCount - at - 1));
      (*this)(node.child[1]);
    }
  };
  Emit emit{tree, ok};
  emit(0);
  return ok;
}

void BuildHuffmanTables() {
  gHuffNodeCount = 0;
  bool ok = true;
  const int16_t* shared16 = nullptr;
  const int16_t* shared24 = nullptr;
  for (int t = 0; t < 34; ++t) {
    const SndMpegL3HuffCodeTable& code = SndMpegL3HuffCodes[t];
    const int16_t* nodes = nullptr;
    if (t > 16 && t < 24 && shared16) nodes = shared16;
    else if (t > 24 && t < 32 && shared24) nodes = shared24;
    else ok = BuildHuffNodes(code, t >= 32, &nodes) && ok;
    if (t == 16) shared16 = nodes;
    if (t == 24) shared24 = nodes;
    BuildLut(nodes, gHuffLuts[t]);
    SndMpegL3HuffTables[t] = {code.linbits, nodes, gHuffLuts[t]};
  }
  gHuffValid = ok;
}

}  // namespace

bool Layer3HuffmanTablesValid() { return gHuffValid; }

int32_t InitLayer3Tables(int32_t subbandLimit) {
  BuildHuffmanTables();
  // 1. Gain powers.
  for (int i = -256; i < 122; ++i) {
    const float e = static_cast<float>(i + 210) * -0.25f;
    SndMpegL3GainPow2[i + 256] = static_cast<float>(std::pow(2.0, static_cast<double>(e)));
  }
  // 2. Requantisation powers.
  for (int i = 0; i < kSndMpegL3Pow43Size; ++i)
    SndMpegL3Pow43[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
  // 3. Alias butterflies.
  for (int i = 0; i < 8; ++i) {
    const float c = SndMpegL3AliasCoef[i];
    const float q = std::fma(c, c, 1.0f);
    const float s = std::sqrt(q);
    SndMpegL3AliasCs[i] = 1.0f / s;
    SndMpegL3AliasCa[i] = (1.0f / s) * c;
  }
  // 4./5. Windows.
  const float cs = static_cast<float>(M_PI / 72.0);
  const float ss = static_cast<float>(M_PI / 24.0);
  const float h = 0.5f;
  auto fsin = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
  auto fcos = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
  for (auto& row : SndMpegL3Win)
    for (float& v : row) v = 0.0f;
  for (int i = 0; i < 18; ++i) {
    const float v = h * fsin(static_cast<float>(2 * i + 1) * cs) / fcos(static_cast<float>(2 * i + 19) * cs);
    SndMpegL3Win[0][i] = v;
    SndMpegL3Win[1][i] = v;
  }
  for (int i = 18; i < 36; ++i) {
    const float v = h * fsin(static_cast<float>(2 * i + 1) * cs) / fcos(static_cast<float>(2 * i + 19) * cs);
    SndMpegL3Win[0][i] = v;
    SndMpegL3Win[3][i] = v;
  }
  for (int i = 18; i < 24; ++i) SndMpegL3Win[1][i] = h / fcos(static_cast<float>(2 * i + 19) * cs);
  for (int i = 24; i < 30; ++i)
    SndMpegL3Win[1][i] =
        h * fsin(static_cast<float>(2 * (i - 24) + 13) * ss) / fcos(static_cast<float>(2 * i + 19) * cs);
  for (int i = 30; i < 36; ++i) SndMpegL3Win[1][i] = 0.0f;
  for (int i = 0; i < 6; ++i) SndMpegL3Win[3][i] = 0.0f;
  for (int i = 6; i < 12; ++i)
    SndMpegL3Win[3][i] =
        h * fsin(static_cast<float>(2 * (i - 6) + 1) * ss) / fcos(static_cast<float>(2 * i + 19) * cs);
  for (int i = 12; i < 18; ++i) SndMpegL3Win[3][i] = h / fcos(static_cast<float>(2 * i + 19) * cs);
  for (int i = 0; i < 12; ++i)
    SndMpegL3Win[2][i] = h * fsin(static_cast<float>(2 * i + 1) * ss) / fcos(static_cast<float>(2 * i + 7) * ss);
  // 6. Twiddles.
  for (int v = 0; v < 9; ++v)
    SndMpegL3Twiddle36[v] = 0.5f / fcos(static_cast<float>(2 * v + 1) * static_cast<float>(M_PI / 36.0));
  for (int v = 0; v < 3; ++v)
    SndMpegL3Twiddle12[v] = 0.5f / fcos(static_cast<float>(2 * v + 1) * static_cast<float>(M_PI / 12.0));
  // 7. The eight cosines.
  SndMpegL3CosPi6 = static_cast<float>(std::cos(M_PI / 6.0));
  SndMpegL3CosPi3 = static_cast<float>(std::cos(M_PI / 3.0));
  SndMpegL3Cos9[0] = static_cast<float>(std::cos(M_PI / 9.0));
  SndMpegL3Cos9[1] = static_cast<float>(std::cos(5.0 * M_PI / 9.0));
  SndMpegL3Cos9[2] = static_cast<float>(std::cos(7.0 * M_PI / 9.0));
  SndMpegL3Cos18[0] = static_cast<float>(std::cos(M_PI / 18.0));
  SndMpegL3Cos18[1] = static_cast<float>(std::cos(11.0 * M_PI / 18.0));
  SndMpegL3Cos18[2] = static_cast<float>(std::cos(13.0 * M_PI / 18.0));
  // 8. Alternate windows.
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 36; ++i)
      SndMpegL3WinAlt[t][i] = i < SndMpegL3WinLen[t] ? ((i & 1) ? -SndMpegL3Win[t][i] : SndMpegL3Win[t][i]) : 0.0f;
  // 9./10. Intensity factors; where 1 + t is zero the chosen stand-ins take the place of the ratios.
  const float sqrt2 = static_cast<float>(M_SQRT2);
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>(i) * static_cast<float>(M_PI / 12.0);
    const float t = static_cast<float>(std::tan(static_cast<double>(a)));
    const float d = 1.0f + t;
    if (d != 0.0f) {
      SndMpegL3IsRatioL[i] = t / d;
      SndMpegL3IsRatioR[i] = 1.0f / d;
      SndMpegL3IsRatioMsL[i] = (t * sqrt2) / d;
      SndMpegL3IsRatioMsR[i] = sqrt2 / d;
    } else {
      SndMpegL3IsRatioL[i] = t * data::kIntensityInverseAtPole;
      SndMpegL3IsRatioR[i] = data::kIntensityInverseAtPole;
      SndMpegL3IsRatioMsL[i] = (t * data::kIntensityInverseAtPole) * sqrt2;
      SndMpegL3IsRatioMsR[i] = data::kIntensityMidSideInverseAtPole;
    }
    for (int s = 0; s < 2; ++s) {
      const float base = static_cast<float>(std::pow(2.0, static_cast<double>(static_cast<float>(s + 1) * -0.25f)));
      float p1 = 1.0f, p2 = 1.0f;
      if (i > 0) {
        if (i & 1) p1 = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>((i + 1) / 2)));
        else p2 = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(i / 2)));
      }
      SndMpegL3LsfIsL[s][i] = p1;
      SndMpegL3LsfIsR[s][i] = p2;
      SndMpegL3LsfIsMsL[s][i] = p1 * sqrt2;
      SndMpegL3LsfIsMsR[s][i] = p2 * sqrt2;
    }
  }
  // 11. Band maps. Entries are clipped to the 576 values (see mpeg_tables.h).
  auto clipPairs = [](int32_t pairs, int32_t start, int32_t stride) {
    // values start, start + stride, ..., start + (2 pairs - 1) stride must stay below 576
    if (pairs <= 0) return 0;
    if (start >= 576) return 0;
    const int32_t maxValues = (575 - start) / stride + 1;
    return pairs * 2 <= maxValues ? pairs : maxValues / 2;
  };
  for (int r = 0; r < 9; ++r) {
    const SndMpegL3BandInfoRow& bi = SndMpegL3BandInfo[r];
    int32_t* m = SndMpegL3BandMapMixed[r];
    int32_t pos = 0;
    for (int b = 0; b < 8; ++b) {
      *m++ = clipPairs(bi.longDiff[b] >> 1, pos, 1);
      *m++ = pos;
      *m++ = 3;
      *m++ = b;
      pos += bi.longDiff[b];
    }
    for (int b = 3; b < 13; ++b) {
      const int32_t p = bi.shortDiff[b] >> 1;
      for (int w = 0; w < 3; ++w) {
        *m++ = clipPairs(p, pos + w, 3);
        *m++ = pos + w;
        *m++ = w;
        *m++ = b;
      }
      pos += 6 * p;
    }
    int32_t* s = SndMpegL3BandMapShort[r];
    pos = 0;
    for (int b = 0; b < 13; ++b) {
      const int32_t p = bi.shortDiff[b] >> 1;
      for (int w = 0; w < 3; ++w) {
        *s++ = clipPairs(p, pos + w, 3);
        *s++ = pos + w;
        *s++ = w;
        *s++ = b;
      }
      pos += 6 * p;
    }
    int32_t* l = SndMpegL3BandMapLong[r];
    for (int b = 0; b < 22; ++b) {
      *l++ = bi.longDiff[b] >> 1;
      *l++ = b;
    }
    SndMpegL3BandMap[r][0] = SndMpegL3BandMapMixed[r];
    SndMpegL3BandMapEnd[r][0] = SndMpegL3BandMapMixed[r] + 152;
    SndMpegL3BandMap[r][1] = SndMpegL3BandMapShort[r];
    SndMpegL3BandMapEnd[r][1] = SndMpegL3BandMapShort[r] + 156;
    SndMpegL3BandMap[r][2] = SndMpegL3BandMapLong[r];
    SndMpegL3BandMapEnd[r][2] = SndMpegL3BandMapLong[r] + 44;
    // 12. Band limits.
    for (int b = 0; b < 23; ++b) {
      const int32_t v = (bi.longIdx[b] + 7) / 18 + 1;
      SndMpegL3LongLimit[r][b] = v < subbandLimit ? v : subbandLimit;
    }
    for (int b = 0; b < 14; ++b) {
      const int32_t v = (bi.shortIdx[b] - 1) / 18 + 1;
      SndMpegL3ShortLimit[r][b] = v < subbandLimit ? v : subbandLimit;
    }
  }
  // 13. Intensity-case length words.
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 6; ++b)
      for (int c = 0; c < 6; ++c) SndMpegL3SfLenIntensity[36 * a + 6 * b + c] = a | b << 3 | c << 6 | 3 << 12;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) SndMpegL3SfLenIntensity[180 + 16 * a + 4 * b + c] = a | b << 3 | c << 6 | 4 << 12;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 3; ++b) SndMpegL3SfLenIntensity[244 + 3 * a + b] = a | b << 3 | 5 << 12;
  // 14. Normal-case length words.
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 4; ++d) SndMpegL3SfLenNormal[80 * a + 16 * b + 4 * c + d] = a | b << 3 | c << 6 | d << 9;
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      for (int c = 0; c < 4; ++c) SndMpegL3SfLenNormal[400 + 20 * a + 4 * b + c] = a | b << 3 | c << 6 | 1 << 12;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 3; ++b) SndMpegL3SfLenNormal[500 + 3 * a + b] = a | b << 3 | 2 << 12 | 1 << 15;
  return 0;
}

void InitDecoderTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    InitSynthTables();
    if (InitLayer2Tables() == 0) InitLayer3Tables(32);
  });
}

}  // namespace title::sound
