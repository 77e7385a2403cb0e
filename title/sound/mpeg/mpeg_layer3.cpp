// Layer III frame driver and side information, scale factors, intensity stereo and alias reduction
// (ISO/IEC 11172-3, 2.4.3.4; ISO/IEC 13818-3 for the lower sampling frequencies).
#include <cmath>
#include <cstring>

#include "sound/mpeg/mpeg_bounded_read.h"
#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"

namespace title::sound {

namespace {

// Reads the granule fields shared by both side-information readers.
int32_t ReadGranule(SndMpegDecoder& d, SndMpegL3GranuleInfo* gi, bool lsf, int32_t ms, int32_t row) {
  gi->part23Length = d.GetBits(12);
  gi->bigValues = d.GetBitsFast(9);
  if (gi->bigValues > 288) return kSndMpegBadData;
  const int32_t globalGain = static_cast<int32_t>(d.GetBitsFast(8));
  gi->gainEntry = 256 - globalGain + (ms ? 2 : 0);
  gi->scalefacCompress = lsf ? d.GetBits(9) : d.GetBitsFast(4);
  const uint32_t windowSwitching = d.GetBitsFast(1);
  if (windowSwitching) {
    gi->blockType = d.GetBitsFast(2);
    gi->mixedBlockFlag = d.GetBitsFast(1);
    gi->tableSelect[0] = d.GetBitsFast(5);
    gi->tableSelect[1] = d.GetBitsFast(5);
    gi->tableSelect[2] = 0;
    for (int w = 0; w < 3; ++w) gi->windowGainEntry[w] = gi->gainEntry + 8 * static_cast<int32_t>(d.GetBitsFast(3));
    if (gi->blockType == 0) return kSndMpegBadData;
    gi->region2Start = 288;
    if (!lsf) {
      gi->region1Start = 18;
    } else if (row >= 6) {
      // MPEG-2.5: region 0 ends at long band 6 (short blocks) or 8 (the others), taken from the band
      // table of the sampling frequency. A fixed 18 pairs (36 lines) would be wrong at 8 kHz with
      // short blocks: it cuts the first short bands (24 lines each) in the wrong place. 8 kHz streams
      // put the boundary at line 72 (36 pairs), and decoding them with 18 garbles every short-block
      // granule.
      const int32_t r0 = (gi->blockType == 2 && !gi->mixedBlockFlag) ? 5 : 7;
      gi->region1Start = static_cast<uint32_t>(SndMpegL3BandInfo[row].longIdx[r0 + 1] >> 1);
    } else {
      gi->region1Start = gi->blockType == 2 ? 18 : 27;
    }
  } else {
    for (int r = 0; r < 3; ++r) gi->tableSelect[r] = d.GetBitsFast(5);
    const int32_t region0 = static_cast<int32_t>(d.GetBitsFast(4));
    const int32_t region1 = static_cast<int32_t>(d.GetBitsFast(3));
    const SndMpegL3BandInfoRow& bi = SndMpegL3BandInfo[row];
    gi->region1Start = static_cast<uint32_t>(bi.longIdx[region0 + 1] >> 1);
    // region0_count + region1_count + 2 can exceed the last band boundary (22) in a damaged stream:
    // region 2 then starts at the end of the spectrum (it is empty).
    const int32_t end2 = region0 + region1 + 2;
    gi->region2Start = end2 <= 22 ? static_cast<uint32_t>(bi.longIdx[end2] >> 1) : 288u;
    gi->blockType = 0;
    gi->mixedBlockFlag = 0;
  }
  if (!lsf) gi->preflag = d.GetBitsFast(1);
  gi->scalefacScale = d.GetBitsFast(1);
  gi->count1TableSelect = d.GetBitsFast(1);
  return 0;
}

}  // namespace

int32_t SndMpegDecoder::ReadSideInfoMpeg1(SndMpegL3SideInfo* si, int32_t channels, int32_t msStereo,
                                          int32_t sampleRateRow) {
  si->mainDataBegin = static_cast<int32_t>(GetBits(9));
  si->privateBits = static_cast<int32_t>(GetBitsFast(channels == 1 ? 5 : 3));
  for (int32_t ch = 0; ch < channels; ++ch) {
    si->granule[ch][1].scfsi = static_cast<int32_t>(GetBitsFast(4));
    si->granule[ch][0].scfsi = -1;
  }
  for (int gr = 0; gr < 2; ++gr)
    for (int32_t ch = 0; ch < channels; ++ch) {
      const int32_t r = ReadGranule(*this, &si->granule[ch][gr], false, msStereo, sampleRateRow);
      if (r) return r;
    }
  return 0;
}

int32_t SndMpegDecoder::ReadSideInfoLsf(SndMpegL3SideInfo* si, int32_t channels, int32_t msStereo,
                                        int32_t sampleRateRow) {
  si->mainDataBegin = static_cast<int32_t>(GetBits(8));
  si->privateBits = static_cast<int32_t>(channels == 1 ? GetBitsFast(1) : GetBitsFast(2));
  for (int32_t ch = 0; ch < channels; ++ch) {
    const int32_t r = ReadGranule(*this, &si->granule[ch][0], true, msStereo, sampleRateRow);
    if (r) return r;
  }
  return 0;
}

void SndMpegDecoder::ReadScaleFactorsMpeg1(int32_t* sf, SndMpegL3GranuleInfo* gi, int32_t* bitsOut) {
  const int32_t slen1 = SndMpegL3Slen1[gi->scalefacCompress & 15];
  const int32_t slen2 = SndMpegL3Slen2[gi->scalefacCompress & 15];
  int32_t bits = 0;
  if (gi->blockType == 2) {
    bits = 18 * (slen1 + slen2);
    int32_t* p = sf;
    if (gi->mixedBlockFlag) {
      for (int i = 0; i < 8; ++i) *p++ = static_cast<int32_t>(GetBitsFast(slen1));
      bits -= slen1;
      for (int i = 0; i < 9; ++i) *p++ = static_cast<int32_t>(GetBitsFast(slen1));
    } else {
      for (int i = 0; i < 18; ++i) *p++ = static_cast<int32_t>(GetBitsFast(slen1));
    }
    for (int i = 0; i < 18; ++i) *p++ = static_cast<int32_t>(GetBitsFast(slen2));
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
  } else if (gi->scfsi < 0) {
    for (int i = 0; i < 11; ++i) sf[i] = static_cast<int32_t>(GetBitsFast(slen1));
    for (int i = 11; i < 21; ++i) sf[i] = static_cast<int32_t>(GetBitsFast(slen2));
    sf[21] = 0;
    bits = 11 * slen1 + 10 * slen2;
  } else {
    struct Group {
      int first, count, bit;
      bool second;
    };
    static const Group kGroups[4] = {{0, 6, 8, false}, {6, 5, 4, false}, {11, 5, 2, true}, {16, 5, 1, true}};
    for (const Group& g : kGroups) {
      if (gi->scfsi & g.bit) continue;
      const int32_t len = g.second ? slen2 : slen1;
      for (int i = g.first; i < g.first + g.count; ++i) sf[i] = static_cast<int32_t>(GetBitsFast(len));
      bits += g.count * len;
    }
    sf[21] = 0;
  }
  *bitsOut = bits;
}

void SndMpegDecoder::ReadScaleFactorsLsf(int32_t* sf, SndMpegL3GranuleInfo* gi, int32_t intensityChannel,
                                         int32_t* bitsOut) {
  int32_t bits = 0;
  const int32_t word = intensityChannel ? SndMpegL3SfLenIntensity[(gi->scalefacCompress >> 1) & 255]
                                        : SndMpegL3SfLenNormal[gi->scalefacCompress & 511];
  gi->preflag = static_cast<uint32_t>((word >> 15) & 1);
  const int32_t kind = gi->blockType != 2 ? 0 : (gi->mixedBlockFlag ? 2 : 1);
  int32_t row = (word >> 12) & 7;
  if (row > 5) row = 5;
  int32_t* p = sf;
  for (int part = 0; part < 4; ++part) {
    const int32_t slen = (word >> (3 * part)) & 7;
    const int32_t count = SndMpegL3LsfPartitions[kind][row][part];
    if (slen) {
      for (int32_t i = 0; i < count; ++i) *p++ = static_cast<int32_t>(GetBitsFast(slen));
      bits += count * slen;
    } else {
      for (int32_t i = 0; i < count; ++i) *p++ = 0;
    }
  }
  for (int32_t i = 0; i < 2 * kind + 1; ++i) *p++ = 0;
  *bitsOut = bits;
}

void SndMpegDecoder::IntensityStereo(float* values, const int32_t* sf, const SndMpegL3GranuleInfo* gi,
                                     int32_t row, int32_t msStereo, int32_t lsf) {
  const float* kl;
  const float* kr;
  if (lsf) {
    const int s = static_cast<int>(gi->scalefacCompress & 1);
    kl = msStereo ? SndMpegL3LsfIsMsL[s] : SndMpegL3LsfIsL[s];
    kr = msStereo ? SndMpegL3LsfIsMsR[s] : SndMpegL3LsfIsR[s];
  } else {
    kl = msStereo ? SndMpegL3IsRatioMsL : SndMpegL3IsRatioL;
    kr = msStereo ? SndMpegL3IsRatioMsR : SndMpegL3IsRatioR;
  }
  float* const left = values;
  float* const right = values + 576;
  const SndMpegL3BandInfoRow& bi = SndMpegL3BandInfo[row];
  // A position of 7 leaves the band alone; so does one beyond the 16 positions of a factor row (LSF
  // intensity scale factors can have 5 bits).
  auto apply = [&](int32_t p, int32_t start, int32_t count, int32_t step) {
    if (p == 7 || p < 0 || p > 15) return;
    const float fl = kl[p];
    const float fr = kr[p];
    for (int32_t n = 0, i = start; n < count && i < 576; ++n, i += step) {
      const float v = left[i];
      left[i] = v * fl;
      right[i] = v * fr;
    }
  };
  if (gi->blockType == 2) {
    const int32_t mixed = gi->mixedBlockFlag ? 1 : 0;
    bool doLong = mixed != 0;
    for (int w = 0; w < 3; ++w) {
      int32_t b = static_cast<int32_t>(gi->shortBandEnd[w]);
      if (b > 3) doLong = false;
      if (mixed && b < 3) b = 3;  // a mixed block's short scale factors start at band 3
      for (; b < 12; ++b) apply(sf[3 * b + w - mixed], bi.shortIdx[b] + w, bi.shortDiff[b], 3);
      apply(sf[33 + w - mixed], bi.shortIdx[12] + w, bi.shortDiff[12], 3);
    }
    if (doLong) {
      const int32_t first = static_cast<int32_t>(gi->longBandEnd);
      if (first <= 22) {
        int32_t i = bi.longIdx[first];
        for (int32_t b = first; b < 8; ++b) {
          apply(sf[b], i, bi.longDiff[b], 1);
          i += bi.longDiff[b];
        }
      }
    }
  } else {
    const int32_t first = static_cast<int32_t>(gi->longBandEnd);
    if (first > 22) return;
    int32_t i = bi.longIdx[first];
    for (int32_t b = first; b < 21; ++b) {
      apply(sf[b], i, bi.longDiff[b], 1);
      i += bi.longDiff[b];
    }
    if (i < 576) apply(sf[20], i, bi.longDiff[21], 1);
  }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("fma", "default")))
#endif
void AliasButterflies(float* x, int32_t n) {
  for (int32_t j = 1; j <= n; ++j) {
    float* const up = x + 18 * j - 1;
    float* const dn = x + 18 * j;
    for (int i = 0; i < 8; ++i) {
      const float bu = up[-i];
      const float bd = dn[i];
      const float cs = SndMpegL3AliasCs[i];
      const float ca = SndMpegL3AliasCa[i];
      up[-i] = std::fma(bu, cs, -(bd * ca));
      dn[i] = std::fma(bd, cs, bu * ca);
    }
  }
}

}  // namespace

int32_t SndMpegDecoder::AliasReduce(float* x, const SndMpegL3GranuleInfo* gi) {
  int32_t n;
  if (gi->blockType == 2) n = gi->mixedBlockFlag ? 1 : 0;
  else n = static_cast<int32_t>(gi->activeSubbands) - 1;
  if (n > 31) n = 31;
  if (n > 0) AliasButterflies(x, n);
  return 0;
}

int32_t SndMpegDecoder::DecodeLayer3(int16_t* out, int32_t* outBytes) {
  SndMpegStreamState& s = *streamState;
  alignas(16) float spectrum[2][576];
  alignas(16) float hybrid[2][576];
  SndMpegL3SideInfo si;
  int32_t scaleFactors[2][39] = {};
  int32_t sfBits[2] = {0, 0};
  // 1.
  std::memset(spectrum, 0, sizeof spectrum);
  std::memset(&si, 0, sizeof si);
  *outBytes = 0;
  const int32_t channels = s.channels == 1 ? 1 : 2;
  const int32_t row = s.sampleRateIndex >= 0 && s.sampleRateIndex < 9 ? s.sampleRateIndex : 0;
  // 2. Joint-stereo flags.
  int32_t intensity = 0, ms = 0;
  if (s.mode == 1) {
    intensity = s.modeExtension & 1;
    ms = (s.modeExtension >> 1) & 1;
  }
  // 3. Side information.
  const int32_t granules = s.lsf ? 1 : 2;
  int32_t r = s.lsf ? ReadSideInfoLsf(&si, channels, ms, row) : ReadSideInfoMpeg1(&si, channels, ms, row);
  if (r) return r;
  if (detail::ReadPastFrameEnd(s)) return kSndMpegBadData;  // side information beyond the body
  // 4. Bit reservoir.
  if (!(s.previousBodyBytes < 0 && si.mainDataBegin != 0)) {
    const int32_t back = si.mainDataBegin;
    if (back) {
      // The previous body's tail (and, when back exceeds it, the previous buffer's head room) lies
      // inside the previous buffer: back <= 511 and previousBodyBytes >= 16.
      const int32_t prev = s.previousBodyBytes < 0 ? 0 : s.previousBodyBytes;
      const int32_t srcOff = kSndMpegHeadRoom + prev - back;
      uint8_t* const dst = s.readPtr - back;
      if (srcOff < 0 || dst < s.readBase) return kSndMpegBadData;
      std::memcpy(dst, s.bitBuffer[s.bufferSelect] + srcOff, static_cast<size_t>(back));
      s.readPtr = dst;
    }
    s.bitIndex = 0;
  }
  // 5. Granules.
  int32_t synthCh, stride, advance;
  OutputLayout(&synthCh, &stride, &advance);
  int16_t* pos = out;
  for (int32_t g = 0; g < granules; ++g) {
    SndMpegL3GranuleInfo* const gi0 = &si.granule[0][g];
    if (s.lsf) ReadScaleFactorsLsf(scaleFactors[0], gi0, 0, &sfBits[0]);
    else ReadScaleFactorsMpeg1(scaleFactors[0], gi0, &sfBits[0]);
    r = DecodeSpectrum(spectrum[0], scaleFactors[0], gi0, row, sfBits[0]);
    if (r) return r;
    if (detail::ReadPastFrameEnd(s)) return kSndMpegBadData;  // main data beyond the frame's bytes
    if (channels == 2) {
      SndMpegL3GranuleInfo* const gi1 = &si.granule[1][g];
      if (s.lsf) ReadScaleFactorsLsf(scaleFactors[1], gi1, intensity, &sfBits[1]);
      else ReadScaleFactorsMpeg1(scaleFactors[1], gi1, &sfBits[1]);
      if (ms) DecodeSpectrumMidSide(spectrum[0], scaleFactors[1], gi1, row, sfBits[1]);
      else DecodeSpectrum(spectrum[1], scaleFactors[1], gi1, row, sfBits[1]);
      if (detail::ReadPastFrameEnd(s)) return kSndMpegBadData;
      if (intensity) IntensityStereo(spectrum[0], scaleFactors[1], gi1, row, ms, s.lsf);
      if (ms || intensity) {
        const uint32_t m = gi0->activeSubbands > gi1->activeSubbands ? gi0->activeSubbands : gi1->activeSubbands;
        gi0->activeSubbands = m;
        gi1->activeSubbands = m;
      }
    }
    for (int32_t c = 0; c < channels; ++c) {
      AliasReduce(spectrum[c], &si.granule[c][g]);
      HybridFilter(spectrum[c], hybrid[c], c, &si.granule[c][g]);
    }
    for (int t = 0; t < 18; ++t) {
      Synthesize(pos, hybrid[0] + 32 * t, synthCh, stride);
      if (pos) pos += advance;
    }
  }
  // 6.
  *outBytes = granules * channels * 1152;
  return 0;
}

}  // namespace title::sound
