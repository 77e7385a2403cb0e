// Layer III Huffman decoding and requantisation (ISO/IEC 11172-3, ISO/IEC 13818-3).
//
// Both entry points share one implementation. Every bit comes through a 64-bit cache filled with
// whole bytes (the M/S entry's bit-by-bit reads give the same bits and positions); the two entries
// differ only in the kMidSide branches below.
//
// Long band 21 has no transmitted scale factor: DecodeSpectrum decodes it with scale factor 0 and no
// pre-emphasis, as ISO/IEC 11172-3 requires and as the M/S entry does, rather than forcing its values
// to zero. Zeroing band 21 (above about 16 kHz at 44.1 kHz) would drop audible content and make the
// output differ from other conforming decoders. data::kZeroLongBand21 switches to zeroing the band.
//
// Hardening: the values are cleared (or, for the M/S entry, set to right = mid) before decoding, so
// the values past the last decoded one need no separate fill; band-map entries are clipped to the 576
// values (mpeg_tables.h) and a walk past the map's end stops decoding with result 19; gain indices
// are clamped to the gain table; every byte read goes through the bounded fetch of the stream state.
#include <bit>
#include <cstring>

#include "sound/mpeg/mpeg_bounded_read.h"
#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"
#include "sound/sound_data.h"

namespace title::sound {

namespace {

inline float GainAt(int32_t entry, int32_t j) {
  int32_t i = entry + j;
  if (i < 0) i = 0;
  if (i >= kSndMpegL3GainPow2Size) i = kSndMpegL3GainPow2Size - 1;
  return SndMpegL3GainPow2[i];
}

template <bool kMidSide>
int32_t DecodeGranuleSpectrum(SndMpegDecoder& d, float* values, const int32_t* sf, SndMpegL3GranuleInfo* gi,
                           int32_t row, int32_t part2Bits) {
  SndMpegStreamState& s = *d.streamState;
  float* const mid = values;           // M/S: channel 0, mid in, left out
  float* const out = kMidSide ? values + 576 : values;  // the values this call decodes
  if (row < 0 || row > 8) row = 0;

  // Bit cache, 64 bits, the next bit at the top and zeros below the valid ones. Start: the bits left
  // in the current byte.
  const int32_t a = (-s.bitIndex) & 7;
  uint64_t cache = a ? static_cast<uint64_t>(d.GetBits(a)) << (64 - a) : 0u;
  int32_t valid = a;
  int32_t remaining0 = static_cast<int32_t>(gi->part23Length) - part2Bits;
  int32_t unloaded = remaining0 - a;
  const uint8_t* p = s.readPtr;  // byte aligned now, bitIndex 0
  // Below 40 valid bits, loads whole bytes up to 56 or more valid bits: eight bytes at once when
  // they all lie in the readable region, else byte by byte (zeros outside it).
  auto refill = [&] {
    if (valid >= 40) return;
    const int n = (63 - valid) >> 3;
    const uintptr_t off = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(s.readBase);
    const uintptr_t len = reinterpret_cast<uintptr_t>(s.readLimit) - reinterpret_cast<uintptr_t>(s.readBase);
    if (off < len && len - off >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      word = __builtin_bswap64(word);
      const int filled = valid + 8 * n;
      cache |= (word >> valid) & ~(~uint64_t{0} >> filled);
    } else {
      for (int i = 0; i < n; ++i)
        cache |= static_cast<uint64_t>(detail::BoundedByte(s, p + i)) << (56 - valid - 8 * i);
    }
    p += n;
    valid += 8 * n;
    unloaded -= 8 * n;
  };
  auto take = [&](int n) {
    const uint32_t v = static_cast<uint32_t>(cache >> (64 - n));
    cache <<= n;
    valid -= n;
    return v;
  };
  auto takeBit = [&] {
    const uint32_t v = static_cast<uint32_t>(cache >> 63);
    cache <<= 1;
    --valid;
    return v;
  };
  // Codeword: an 8-bit first-level lookup, then the tree walk for longer codes (at least 40 bits are
  // valid after a refill and codes are at most 19 bits long).
  auto decode = [&](const SndMpegL3HuffTable& table) {
    const SndMpegL3HuffLutEntry e = table.lut[cache >> 56];
    cache <<= e.length;
    valid -= e.length;
    if (e.leaf) return static_cast<int32_t>(e.value);
    const int16_t* node = table.nodes + e.value;
    int32_t v = *node;
    while (v < 0) {
      node += (cache >> 63) ? 1 - v : 1;
      cache <<= 1;
      --valid;
      v = *node;
    }
    return v;
  };

  const int32_t r1 = static_cast<int32_t>(gi->region1Start);
  const int32_t r2 = static_cast<int32_t>(gi->region2Start);
  if (r1 > r2) return kSndMpegBadData;  // both entries: regions out of order

  if (kMidSide) std::memcpy(out, mid, 576 * sizeof(float));  // right = mid wherever nothing is decoded
  else std::memset(out, 0, 576 * sizeof(float));

  const int32_t bigValues = static_cast<int32_t>(gi->bigValues > 288 ? 288 : gi->bigValues);
  const int32_t count1Limit = (288 - bigValues) >> 1;
  int32_t region[3];
  if (r1 < bigValues) {
    region[0] = r1;
    if (r2 < bigValues) {
      region[1] = r2 - r1;
      region[2] = bigValues - r2;
    } else {
      region[1] = bigValues - r1;
      region[2] = 0;
    }
  } else {
    region[0] = bigValues;
    region[1] = region[2] = 0;
  }
  for (int32_t& n : region)
    if (n < 0) n = 0;

  const bool shortBlock = gi->blockType == 2;
  const bool mixed = shortBlock && gi->mixedBlockFlag;
  const int32_t* map = SndMpegL3BandMap[row][shortBlock ? (mixed ? 0 : 1) : 2];
  const int32_t* const mapEnd = SndMpegL3BandMapEnd[row][shortBlock ? (mixed ? 0 : 1) : 2];
  int32_t record[4] = {-1, -1, -1, -1};
  if (mixed) record[0] = record[1] = record[2] = 2;
  const int32_t* const pretab = (!shortBlock && gi->preflag) ? SndMpegL3Pretab : SndMpegL3NoPretab;
  const int32_t shift = 1 + static_cast<int32_t>(gi->scalefacScale & 1);

  int32_t pairsLeft = 0;
  int32_t pos = 0;
  int32_t stride = 1;
  int32_t window = 3;
  int32_t band = 0;
  int32_t cursor = 0;  // scale-factor (and pre-emphasis) cursor
  float gain = 0.0f;
  bool exhausted = false;
  // The last band with a non-zero value in the current window, kept in a register; record[] holds it
  // for the other windows.
  int32_t lastBand = record[window];
  // Takes the next band-map entry with values; false when the map is used up.
  auto nextEntry = [&]() -> bool {
    record[window] = lastBand;
    for (;;) {
      if (map >= mapEnd) return false;
      if (shortBlock) {
        pairsLeft = map[0];
        pos = map[1];
        window = map[2];
        band = map[3];
        map += 4;
        const int32_t f = cursor < 39 ? sf[cursor] : 0;
        ++cursor;
        if (window == 3) {
          stride = 1;
          gain = GainAt(gi->gainEntry, f << shift);
        } else {
          stride = 3;
          gain = GainAt(gi->windowGainEntry[window], f << shift);
        }
      } else {
        pairsLeft = map[0];
        band = map[1];
        map += 2;
        stride = 1;
        window = 3;
        if (data::kZeroLongBand21 && !kMidSide && band == 21) {
          gain = 0.0f;
        } else {
          const int32_t f = sf[band] + pretab[band];
          gain = GainAt(gi->gainEntry, f << shift);
        }
        cursor = band + 1;
      }
      if (pairsLeft > 0) {
        lastBand = record[window];
        return true;
      }
    }
  };
  auto walk = [&]() -> bool {
    if (pairsLeft == 0 && !nextEntry()) return false;
    --pairsLeft;
    return true;
  };

  // Big-values region.
  const int32_t regions = shortBlock ? 2 : 3;
  for (int32_t rg = 0; rg < regions && !exhausted; ++rg) {
    const int32_t count = region[rg];
    if (count == 0) continue;
    const SndMpegL3HuffTable& table = SndMpegL3HuffTables[gi->tableSelect[rg] & 31];
    const int32_t linbits = static_cast<int32_t>(table.linbits);
    for (int32_t n = 0; n < count; ++n) {
      if (!walk()) {
        exhausted = true;
        break;
      }
      refill();
      const int32_t leaf = decode(table);
      int32_t m[2] = {leaf >> 4, leaf & 15};
      float v[2];
      for (int k = 0; k < 2; ++k) {
        if (m[k] == 15 && linbits) {
          refill();
          m[k] += static_cast<int32_t>(take(linbits));
        }
        // Without branches on the data: a zero value reads no sign bit and gives 0 * gain = +0 (the
        // table's entry 0 is 0 and the gain is finite and positive); the sign bit flips the sign.
        const uint32_t nonZero = m[k] != 0;
        const uint32_t sign = static_cast<uint32_t>(cache >> 63) & nonZero;
        cache <<= nonZero;
        valid -= static_cast<int32_t>(nonZero);
        v[k] = std::bit_cast<float>(std::bit_cast<uint32_t>(SndMpegL3Pow43[m[k]] * gain) ^ (sign << 31));
        lastBand = nonZero ? band : lastBand;
      }
      const int32_t i0 = pos, i1 = pos + stride;
      if (kMidSide) {
        if (m[0]) {
          const float md = mid[i0];
          out[i0] = md - v[0];
          mid[i0] = md + v[0];
        }
        if (m[1]) {
          const float md = mid[i1];
          out[i1] = md - v[1];
          mid[i1] = md + v[1];
        }
      } else {
        out[i0] = v[0];
        out[i1] = v[1];
      }
      pos += 2 * stride;
    }
  }

  // Count1 region.
  bool cutOff = false;  // M/S: a codeword or sign bit cut off by the end of the granule's bits
  if (!exhausted) {
    const SndMpegL3HuffTable& table = SndMpegL3HuffTables[32 + (gi->count1TableSelect & 1)];
    for (int32_t q = 0; q < count1Limit; ++q) {
      if (unloaded + valid <= 0) break;
      if (!kMidSide && shortBlock && pos >= 581) return kSndMpegBadData;
      refill();
      int32_t leaf = decode(table);
      if (unloaded + valid <= 0) {
        if (!kMidSide) {  // dropped; the stream position ends exactly at the granule's end
          valid = -unloaded;
          break;
        }
        if (unloaded + valid < 0) {  // the codeword needed bits beyond the end: four zeros
          valid = -unloaded;
          leaf = 0;
          cutOff = true;
        }
      }
      bool stop = false;
      for (int k = 0; k < 4; ++k) {
        if ((k == 0 || k == 2) && !walk()) {
          exhausted = true;
          stop = true;
          break;
        }
        const int32_t mag = (leaf >> (3 - k)) & 1;
        if (!kMidSide) {
          // Without branches on the data: a zero value reads no sign bit and leaves the cleared +0.
          lastBand = mag ? band : lastBand;
          if (mag & (unloaded + valid <= 0)) {
            stop = true;
            break;
          }
          const uint32_t nonZero = static_cast<uint32_t>(mag);
          const uint32_t sign = static_cast<uint32_t>(cache >> 63) & nonZero;
          cache <<= nonZero;
          valid -= mag;
          out[pos] = std::bit_cast<float>((std::bit_cast<uint32_t>(gain) ^ (sign << 31)) & (0u - nonZero));
        } else if (mag) {
          lastBand = band;
          if (unloaded + valid <= 0) {
            cutOff = true;
            stop = true;
            break;
          }
          const float g = std::bit_cast<float>(std::bit_cast<uint32_t>(gain) ^ (takeBit() << 31));
          const float md = mid[pos];
          out[pos] = md - g;
          mid[pos] = md + g;
        }
        pos += stride;
      }
      if (stop || cutOff) break;
    }
  }

  // Ending: end fields.
  record[window] = lastBand;
  if (shortBlock) {
    for (int w = 0; w < 3; ++w) gi->shortBandEnd[w] = static_cast<uint32_t>(record[w] + 1);
    gi->longBandEnd = static_cast<uint32_t>(record[3] + 1);
    int32_t m = record[0];
    if (record[1] > m) m = record[1];
    if (record[2] > m) m = record[2];
    m += 1;
    gi->activeSubbands = static_cast<uint32_t>(m ? SndMpegL3ShortLimit[row][m] : SndMpegL3LongLimit[row][record[3] + 1]);
  } else {
    gi->longBandEnd = static_cast<uint32_t>(record[3] + 1);
    gi->activeSubbands = static_cast<uint32_t>(SndMpegL3LongLimit[row][record[3] + 1]);
  }
  // Give back the unconsumed cache bits.
  {
    const int32_t bi = 0 - valid;
    s.readPtr = const_cast<uint8_t*>(p) + (bi >> 3);
    s.bitIndex = bi & 7;
  }
  if (exhausted) return kSndMpegBadData;
  if (cutOff) return kSndMpegBadData;  // the M/S entry's count1 data cut off: position at the end, 19
  // Bits left over.
  int32_t r = unloaded + valid;
  while (r > 16) {
    d.GetBits(16);
    r -= 16;
  }
  if (r > 0) {
    d.GetBits(r);
    return 0;
  }
  return r == 0 ? 0 : kSndMpegBadData;
}

}  // namespace

int32_t SndMpegDecoder::DecodeSpectrum(float* values, const int32_t* scaleFactors, SndMpegL3GranuleInfo* gi,
                                       int32_t sampleRateRow, int32_t part2Bits) {
  return DecodeGranuleSpectrum<false>(*this, values, scaleFactors, gi, sampleRateRow, part2Bits);
}

int32_t SndMpegDecoder::DecodeSpectrumMidSide(float* values, const int32_t* scaleFactors, SndMpegL3GranuleInfo* gi,
                                              int32_t sampleRateRow, int32_t part2Bits) {
  return DecodeGranuleSpectrum<true>(*this, values, scaleFactors, gi, sampleRateRow, part2Bits);
}

}  // namespace title::sound
