// Layer II decoding (ISO/IEC 11172-3, 2.4.3.3).
#include <cstring>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"

namespace title::sound {

namespace {

// Working set of one frame (lives in the DecodeLayer2 call).
struct L2Frame {
  int32_t allocation[32 * 2];
  int32_t scaleFactors[32 * 2 * 3];
};

const uint8_t* UngroupEntry(int32_t levels, uint32_t code) {
  switch (levels) {
    case 3: return code < 27 ? SndMpegL2Ungroup3[code] : nullptr;
    case 5: return code < 125 ? SndMpegL2Ungroup5[code] : nullptr;
    case 9: return code < 729 ? SndMpegL2Ungroup9[code] : nullptr;
    default: return nullptr;
  }
}

}  // namespace

int32_t SndMpegDecoder::ReadLayer2Allocation(int32_t* allocation, int32_t* scaleFactors) {
  const SndMpegStreamState& s = *streamState;
  const int32_t channels = s.channels;
  const int32_t sbLimit = s.layer2SubbandLimit;
  const int32_t bound = s.jointStereoBound;
  const SndMpegL2AllocEntry* row = s.layer2AllocTable;
  // 1./2. Allocation.
  for (int32_t sb = 0; sb < sbLimit; ++sb) {
    const int32_t nbal = row[0].bits;
    if (channels == 1) {
      allocation[sb] = static_cast<int32_t>(GetBits(nbal));
    } else if (sb < bound) {
      allocation[2 * sb] = static_cast<int32_t>(GetBits(nbal));
      allocation[2 * sb + 1] = static_cast<int32_t>(GetBits(nbal));
    } else {
      const int32_t a = static_cast<int32_t>(GetBits(nbal));
      allocation[2 * sb] = a;
      allocation[2 * sb + 1] = a;
    }
    row += 1 << nbal;
  }
  // 3. Scale-factor selection, for allocated pairs only.
  int32_t scfsi[64];
  int32_t count = 0;
  const int32_t pairs = sbLimit * channels;
  for (int32_t i = 0; i < pairs; ++i)
    if (allocation[i]) scfsi[count++] = static_cast<int32_t>(GetBitsFast(2));
  // 4. Scale factors.
  int32_t* sf = scaleFactors;
  for (int32_t i = 0; i < count; ++i) {
    int32_t a, b, c;
    switch (scfsi[i]) {
      case 0:
        a = static_cast<int32_t>(GetBitsFast(6));
        b = static_cast<int32_t>(GetBitsFast(6));
        c = static_cast<int32_t>(GetBitsFast(6));
        break;
      case 1:
        a = static_cast<int32_t>(GetBitsFast(6));
        b = a;
        c = static_cast<int32_t>(GetBitsFast(6));
        break;
      case 2:
        a = static_cast<int32_t>(GetBitsFast(6));
        b = a;
        c = a;
        break;
      default:
        a = static_cast<int32_t>(GetBitsFast(6));
        b = static_cast<int32_t>(GetBitsFast(6));
        c = b;
        break;
    }
    *sf++ = a;
    *sf++ = b;
    *sf++ = c;
  }
  return 0;
}

void SndMpegDecoder::DequantizeLayer2(const int32_t* allocation, float* samples, const int32_t* scaleFactors,
                                      int32_t part) {
  const SndMpegStreamState& s = *streamState;
  const int32_t channels = s.channels;
  const int32_t sbLimit = s.layer2SubbandLimit;
  const int32_t bound = s.jointStereoBound;
  const SndMpegL2AllocEntry* row = s.layer2AllocTable;
  const int32_t* sf = scaleFactors;  // compact: 3 per allocated pair, in reading order
  for (int32_t sb = 0; sb < sbLimit; ++sb) {
    const int32_t nbal = row[0].bits;
    if (sb < bound || channels == 1) {
      for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t a = allocation[sb * channels + ch];
        float* const col = samples + 128 * ch + sb;
        if (a == 0) {
          col[0] = col[32] = col[64] = 0.0f;
          continue;
        }
        const SndMpegL2AllocEntry e = row[a];
        const int32_t f = sf[part];
        sf += 3;
        if (e.d < 0) {
          const float* q = SndMpegL2Requant[e.bits];
          for (int t = 0; t < 3; ++t)
            col[32 * t] = static_cast<float>(static_cast<int32_t>(GetBits(e.bits)) + e.d) * q[f];
        } else {
          const uint8_t* g = UngroupEntry(e.d, GetBits(e.bits));
          if (!g) {  // a group code beyond the levels' cube: no such samples, taken as silence
            col[0] = col[32] = col[64] = 0.0f;
            continue;
          }
          for (int t = 0; t < 3; ++t) col[32 * t] = SndMpegL2Requant[g[t]][f];
        }
      }
    } else {
      const int32_t a = allocation[2 * sb];
      float* const c0 = samples + sb;
      float* const c1 = samples + 128 + sb;
      if (a == 0) {
        c0[0] = c0[32] = c0[64] = 0.0f;
        c1[0] = c1[32] = c1[64] = 0.0f;
        row += 1 << nbal;
        continue;
      }
      const SndMpegL2AllocEntry e = row[a];
      const int32_t f0 = sf[part];
      const int32_t f1 = sf[3 + part];
      sf += 6;
      if (e.d < 0) {
        const float* q = SndMpegL2Requant[e.bits];
        for (int t = 0; t < 3; ++t) {
          const float v = static_cast<float>(static_cast<int32_t>(GetBits(e.bits)) + e.d);
          c0[32 * t] = v * q[f0];
          c1[32 * t] = v * q[f1];
        }
      } else {
        const uint8_t* g = UngroupEntry(e.d, GetBits(e.bits));
        for (int t = 0; t < 3; ++t) {
          c0[32 * t] = g ? SndMpegL2Requant[g[t]][f0] : 0.0f;
          c1[32 * t] = g ? SndMpegL2Requant[g[t]][f1] : 0.0f;
        }
      }
    }
    row += 1 << nbal;
  }
  for (int32_t sb = sbLimit; sb < 32; ++sb)
    for (int32_t ch = 0; ch < channels; ++ch) {
      float* const col = samples + 128 * ch + sb;
      col[0] = col[32] = col[64] = 0.0f;
    }
}

int32_t SndMpegDecoder::DecodeLayer2(int16_t* out, int32_t* outBytes) {
  const SndMpegStreamState& s = *streamState;
  // Hardening: a joint-stereo bound above the sub-band limit (bound 12 or 16 on table B.2c, 16 on
  // B.2d) has no allocation rows between the two; such a frame is refused (silence, result 19).
  if (s.jointStereoBound > s.layer2SubbandLimit || !s.layer2AllocTable || s.channels < 1 || s.channels > 2)
    return kSndMpegBadData;
  L2Frame f;
  ReadLayer2Allocation(f.allocation, f.scaleFactors);
  *outBytes = 0;
  alignas(16) float samples[2 * 128];
  int32_t synthCh, stride, advance;
  OutputLayout(&synthCh, &stride, &advance);
  for (int32_t g = 0; g < 12; ++g) {
    DequantizeLayer2(f.allocation, samples, f.scaleFactors, g / 4);
    for (int t = 0; t < 3; ++t) {
      Synthesize(out, samples + 32 * t, synthCh, stride);
      *outBytes += s.channels * 64;
      if (out) out += advance;
    }
  }
  return 0;
}

}  // namespace title::sound
