// Process-wide tables of the MPEG audio decoder (synthesis, layer II, layer III). Built once by
// InitDecoderTables before the first frame; read-only afterwards.
#pragma once

#include <cstdint>

#include "sound/mpeg/mpeg_decoder.h"

namespace title::sound {

// ---- Synthesis ----
extern float SndMpegDctCos64[16];
extern float SndMpegDctCos32[8];
extern float SndMpegDctCos16[4];
extern float SndMpegDctCos8[2];
extern float SndMpegDctCos4[1];
extern float* const SndMpegDctCosTables[5];
extern float SndMpegSynthWindowTable[544];
extern const float* SndMpegSynthWindow;  // the static pointer through which SynthWindow reads it

// ---- Layer II ----
extern const SndMpegL2AllocEntry* SndMpegL2AllocTables[5];
extern const int32_t SndMpegL2SubbandLimits[5];
extern const uint8_t SndMpegL2TableSelect[6][16];
extern float SndMpegL2Requant[27][64];
extern uint8_t SndMpegL2Ungroup3[27][3];
extern uint8_t SndMpegL2Ungroup5[125][3];
extern uint8_t SndMpegL2Ungroup9[729][3];

// ---- Layer III ----
struct SndMpegL3BandInfoRow {
  int32_t longIdx[23];
  int32_t longDiff[22];
  int32_t shortIdx[14];
  int32_t shortDiff[13];
};
extern const SndMpegL3BandInfoRow SndMpegL3BandInfo[9];
extern const int32_t SndMpegL3WinLen[4];
extern const float SndMpegL3AliasCoef[8];

// First-level lookup of a code table (an addition of this implementation, derived from the nodes at
// set-up): indexed by the next 8 bits, it gives the leaf and its code length when the code is at most
// 8 bits long, else the node at which the tree walk goes on after those 8 bits.
struct SndMpegL3HuffLutEntry {
  int16_t value;   // leaf value, or node index to go on from
  uint8_t length;  // bits consumed
  uint8_t leaf;    // 1 when value is a leaf
};
struct SndMpegL3HuffTable {
  uint32_t linbits;
  const int16_t* nodes;
  const SndMpegL3HuffLutEntry* lut;  // 256 entries
};
extern SndMpegL3HuffTable SndMpegL3HuffTables[34];

extern const uint8_t SndMpegL3Slen1[16];
extern const uint8_t SndMpegL3Slen2[16];
extern const uint8_t SndMpegL3LsfPartitions[3][6][4];
extern const int32_t SndMpegL3Pretab[22];
extern const int32_t SndMpegL3NoPretab[22];

inline constexpr int32_t kSndMpegL3GainPow2Size = 378;
extern float SndMpegL3GainPow2[kSndMpegL3GainPow2Size];
inline constexpr int32_t kSndMpegL3Pow43Size = 8207;
extern float SndMpegL3Pow43[kSndMpegL3Pow43Size];
extern float SndMpegL3AliasCs[8];
extern float SndMpegL3AliasCa[8];
extern float SndMpegL3Win[4][36];
extern float SndMpegL3WinAlt[4][36];
extern float SndMpegL3Twiddle36[9];
extern float SndMpegL3Twiddle12[3];
extern float SndMpegL3CosPi6;
extern float SndMpegL3CosPi3;
extern float SndMpegL3Cos9[3];
extern float SndMpegL3Cos18[3];
extern float SndMpegL3IsRatioL[16];
extern float SndMpegL3IsRatioR[16];
extern float SndMpegL3IsRatioMsL[16];
extern float SndMpegL3IsRatioMsR[16];
extern float SndMpegL3LsfIsL[2][16];
extern float SndMpegL3LsfIsR[2][16];
extern float SndMpegL3LsfIsMsL[2][16];
extern float SndMpegL3LsfIsMsR[2][16];

// Band maps: mixed and short entries are {pairs, start, window, band}; long entries {pairs, band}.
// `pairs` is clipped at set-up so that no entry reaches past value 575 (only the MPEG-2.5 8 kHz mixed
// map would otherwise run past the 576 values); an entry clipped to nothing holds 0 pairs.
extern int32_t SndMpegL3BandMapMixed[9][152];
extern int32_t SndMpegL3BandMapShort[9][156];
extern int32_t SndMpegL3BandMapLong[9][44];
extern const int32_t* SndMpegL3BandMap[9][3];     // [0] mixed, [1] short, [2] long
extern const int32_t* SndMpegL3BandMapEnd[9][3];
extern int32_t SndMpegL3LongLimit[9][23];
extern int32_t SndMpegL3ShortLimit[9][14];
extern int32_t SndMpegL3SfLenIntensity[256];
extern int32_t SndMpegL3SfLenNormal[512];

// The standard's Huffman codes (ISO/IEC 11172-3 Table B.7) as {hlen, hcod} per symbol; the node
// arrays of SndMpegL3HuffTables are built from them. Exposed for the tests.
struct SndMpegL3HuffCodeTable {
  int32_t size;            // x and y run from 0 to size - 1 (16 symbols for the count1 tables)
  const uint8_t* hlen;     // size * size lengths (count1: 16), x major
  const uint16_t* hcod;    // codes, right-aligned
  uint32_t linbits;
};
// Index: table number 0..31, 32 = count1 table A, 33 = count1 table B. Tables 0, 4 and 14 have no codes
// (size 0).
extern const SndMpegL3HuffCodeTable SndMpegL3HuffCodes[34];
// True when every code table built into a complete prefix code (checked at set-up).
bool Layer3HuffmanTablesValid();

}  // namespace title::sound
