// Polyphase synthesis filter bank (ISO/IEC 11172-3): matrixing, and windowing with PCM output.
#include <cmath>
#include <cstdint>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <emmintrin.h>
#define SND_MPEG_SSE 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SND_MPEG_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define SND_MPEG_FMA_CLONES
#endif

namespace title::sound {

#if SND_MPEG_SSE
namespace {

inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// (a1, a2, a3, b0): the four values after a[0] in the sequence a, b.
inline __m128 ShiftIn(__m128 a, __m128 b) {
  const __m128 t = _mm_move_ss(a, b);
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
}

// One butterfly stage of block length `len` (8 or more) over the 32 values (eight vectors): the first
// half of each block gets x + y, the second half (x - y) * c, with x from the front and y from the back.
template <int len>
inline void Butterflies(const __m128* src, __m128* dst, const float* c) {
  constexpr int block = len / 4, half = block / 2;
  for (int j = 0; j < 8; j += block) {
    for (int i = 0; i < half; ++i) {
      const __m128 x = src[j + i];
      const __m128 y = Reverse(src[j + block - 1 - i]);
      dst[j + i] = _mm_add_ps(x, y);
      dst[j + half + i] = _mm_mul_ps(_mm_sub_ps(x, y), _mm_loadu_ps(c + 4 * i));
    }
  }
}

// One recombination pass of block length `len` (8 or more): o[2m] = g[m], o[2m + 1] = h[m] + h[m + 1]
// and o[len - 1] = h[half - 1], with g the first and h the second half of the block.
template <int len>
inline void Recombine(const __m128* src, __m128* dst) {
  constexpr int block = len / 4, half = block / 2;
  const __m128 low3 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int j = 0; j < 8; j += block) {
    const __m128* g = src + j;
    const __m128* h = src + j + half;
    for (int m = 0; m < half; ++m) {
      __m128 hs;
      if (m + 1 < half) {
        hs = _mm_add_ps(h[m], ShiftIn(h[m], h[m + 1]));
      } else {  // the last value stays h[half - 1]
        hs = _mm_add_ps(h[m], ShiftIn(h[m], h[m]));
        hs = _mm_or_ps(_mm_and_ps(hs, low3), _mm_andnot_ps(low3, h[m]));
      }
      dst[j + 2 * m] = _mm_unpacklo_ps(g[m], hs);
      dst[j + 2 * m + 1] = _mm_unpackhi_ps(g[m], hs);
    }
  }
}

}  // namespace
#endif

void SndMpegDecoder::SynthMatrix(float* out0, float* out1, const float* samples) {
  const float* const* cosTables = SndMpegDctCosTables;
#if SND_MPEG_SSE
  // The same operations on the same values as the scalar form below, four lanes at a time.
  __m128 a[8], b[8];
  for (int i = 0; i < 8; ++i) a[i] = _mm_loadu_ps(samples + 4 * i);
  Butterflies<32>(a, b, cosTables[0]);
  Butterflies<16>(b, a, cosTables[1]);
  Butterflies<8>(a, b, cosTables[2]);
  {
    // Block length 4: (s0 + s3, s1 + s2, (s0 - s3) c0, (s1 - s2) c1).
    const __m128 c = _mm_set_ps(cosTables[3][1], cosTables[3][0], 1.0f, 1.0f);
    // Block length 2: (s0 + s1, (s0 - s1) c, s2 + s3, (s2 - s3) c).
    const __m128 c2 = _mm_set_ps(cosTables[4][0], 1.0f, cosTables[4][0], 1.0f);
    for (int j = 0; j < 8; ++j) {
      const __m128 v = b[j];
      const __m128 r = Reverse(v);
      const __m128 u = _mm_mul_ps(_mm_movelh_ps(_mm_add_ps(v, r), _mm_sub_ps(v, r)), c);
      const __m128 w = _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1));
      const __m128 sd = _mm_shuffle_ps(_mm_add_ps(u, w), _mm_sub_ps(u, w), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 e = _mm_mul_ps(_mm_shuffle_ps(sd, sd, _MM_SHUFFLE(3, 1, 2, 0)), c2);
      // Recombination of block length 4: (g0, h0 + h1, g1, h1).
      const __m128 hs = _mm_add_ps(e, _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 3, 3, 3)));
      const __m128 t = _mm_shuffle_ps(e, hs, _MM_SHUFFLE(2, 2, 1, 0));
      a[j] = _mm_shuffle_ps(t, e, _MM_SHUFFLE(3, 1, 2, 0));
    }
  }
  Recombine<8>(a, b);
  Recombine<16>(b, a);
  Recombine<32>(a, b);
  alignas(16) float src[32];
  for (int i = 0; i < 8; ++i) _mm_store_ps(src + 4 * i, b[i]);
#else
  float a[32];
  float b[32];
  // Stage 1: block length 32.
  {
    const float* c = cosTables[0];
    for (int i = 0; i < 16; ++i) {
      const float x = samples[i];
      const float y = samples[31 - i];
      b[i] = x + y;
      b[16 + i] = (x - y) * c[i];
    }
  }
  // Stages 2 to 5: block lengths 16, 8, 4, 2.
  float* src = b;
  float* dst = a;
  for (int t = 1; t < 5; ++t) {
    const int len = 32 >> t;
    const int half = len >> 1;
    const float* c = cosTables[t];
    for (int j = 0; j < 32; j += len) {
      for (int i = 0; i < half; ++i) {
        const float x = src[j + i];
        const float y = src[j + len - 1 - i];
        dst[j + i] = x + y;
        dst[j + half + i] = (x - y) * c[i];
      }
    }
    float* tmp = src;
    src = dst;
    dst = tmp;
  }
  // Recombination passes for block lengths 4, 8, 16, 32.
  for (int len = 4; len <= 32; len <<= 1) {
    const int half = len >> 1;
    for (int j = 0; j < 32; j += len) {
      const float* g = src + j;
      const float* hh = src + j + half;
      float* o = dst + j;
      for (int m = 0; m < half; ++m) o[2 * m] = g[m];
      for (int m = 0; m < half - 1; ++m) o[2 * m + 1] = hh[m] + hh[m + 1];
      o[len - 1] = hh[half - 1];
    }
    float* tmp = src;
    src = dst;
    dst = tmp;
  }
#endif
  for (int r = 0; r <= 16; ++r) out0[16 * r] = src[16 - r];
  for (int r = 0; r < 16; ++r) out1[16 * r] = src[16 + r];
}

namespace {

#if !SND_MPEG_SSE
inline int16_t ToPcm(float sum) {
  const float y = sum * 32768.0f;
  if (!(y == y)) return 0;
  if (y >= 32767.0f) return 32767;
  if (y <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(y));  // truncation toward zero
}
#endif

#if SND_MPEG_SSE
// Sums of four samples' partial-sum vectors v0..v3, one sample per lane: lane i is
// (vi[0] + vi[2]) + (vi[1] + vi[3]).
inline __m128 LaneSums(__m128 v0, __m128 v1, __m128 v2, __m128 v3) {
  _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
  return _mm_add_ps(_mm_add_ps(v0, v2), _mm_add_ps(v1, v3));
}

// ToPcm on four sums.
inline __m128i ToPcm4(__m128 sums) {
  const __m128 y = _mm_mul_ps(sums, _mm_set1_ps(32768.0f));
  const __m128 ordered = _mm_cmpord_ps(y, y);
  // min gives its second operand for a NaN; the NaN lanes are cleared below.
  const __m128 clamped = _mm_max_ps(_mm_min_ps(y, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
  return _mm_and_si128(_mm_cvttps_epi32(clamped), _mm_castps_si128(ordered));
}
#endif

}  // namespace

namespace {

// The 32 sums of one channel's slot, before the conversion to samples. Compiled with and without the
// FMA instructions like the filter bank (the middle sample's fused multiply-adds are exact either way).
SND_MPEG_FMA_CLONES void WindowSums(const float* half, int32_t b, float* sums) {
  const float* const table = SndMpegSynthWindow;
#if SND_MPEG_SSE
  const __m128 firstSigns = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);  // lanes 0..3: +1 -1 +1 -1
  // Samples 0..15: forward read of the window row from column 16 - b. Four samples at a time; each
  // sample's four partial sums are (p0 + p1) + (p2 + p3) lane-wise, then summed across the lanes.
  for (int j0 = 0; j0 < 16; j0 += 4) {
    __m128 acc[4];
    for (int q = 0; q < 4; ++q) {
      const int j = j0 + q;
      const float* row = half + 16 * j;
      const float* win = table + 32 * j + (16 - b);
      const __m128 p0 = _mm_mul_ps(_mm_loadu_ps(row + 0), _mm_loadu_ps(win + 0));
      const __m128 p1 = _mm_mul_ps(_mm_loadu_ps(row + 4), _mm_loadu_ps(win + 4));
      const __m128 p2 = _mm_mul_ps(_mm_loadu_ps(row + 8), _mm_loadu_ps(win + 8));
      const __m128 p3 = _mm_mul_ps(_mm_loadu_ps(row + 12), _mm_loadu_ps(win + 12));
      acc[q] = _mm_mul_ps(_mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3)), firstSigns);
    }
    _mm_store_ps(sums + j0, LaneSums(acc[0], acc[1], acc[2], acc[3]));
  }
  // Samples 17..31: rows 15..1, the window read backwards (columns 15 + b down to b), all taps
  // negated. Tap k pairs row column k with window column 15 + b - k, so the row is reversed against
  // the forward window columns b .. b + 15. Samples 16 + m for m = 1..16 in groups of four (the 32nd
  // lane is computed from row 0 and not used).
  for (int m0 = 1; m0 < 17; m0 += 4) {
    __m128 acc[4];
    for (int q = 0; q < 4; ++q) {
      const int r = (16 - m0 - q) & 15;
      const float* row = half + 16 * r;
      const float* win = table + 32 * r + b;
      const __m128 r0 = _mm_loadu_ps(row + 0), r1 = _mm_loadu_ps(row + 4), r2 = _mm_loadu_ps(row + 8),
                   r3 = _mm_loadu_ps(row + 12);
      // reverse lanes of each row group: row columns 15..12 pair with window columns b..b+3
      const __m128 q0 = _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(0, 1, 2, 3));
      const __m128 q1 = _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(0, 1, 2, 3));
      const __m128 q2 = _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(0, 1, 2, 3));
      const __m128 q3 = _mm_shuffle_ps(r0, r0, _MM_SHUFFLE(0, 1, 2, 3));
      acc[q] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q0, _mm_loadu_ps(win + 0)), _mm_mul_ps(q1, _mm_loadu_ps(win + 4))),
                          _mm_add_ps(_mm_mul_ps(q2, _mm_loadu_ps(win + 8)), _mm_mul_ps(q3, _mm_loadu_ps(win + 12))));
    }
    const __m128 v = LaneSums(acc[0], acc[1], acc[2], acc[3]);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (int q = 0; q < 4 && m0 + q < 16; ++q) sums[16 + m0 + q] = -lanes[q];
  }
#else
  for (int j = 0; j < 16; ++j) {
    const float* row = half + 16 * j;
    const float* win = table + 32 * j + (16 - b);
    float part[4];
    for (int g = 0; g < 4; ++g) {
      float s = 0.0f;
      for (int k = 4 * g; k < 4 * g + 4; ++k) s += (k & 1 ? -1.0f : 1.0f) * row[k] * win[k];
      part[g] = s;
    }
    sums[j] = (part[0] + part[1]) + (part[2] + part[3]);
  }
  for (int m = 1; m < 16; ++m) {
    const int r = 16 - m;
    const float* row = half + 16 * r;
    const float* win = table + 32 * r;
    float part[4];
    for (int g = 0; g < 4; ++g) {
      float s = 0.0f;
      for (int k = 4 * g; k < 4 * g + 4; ++k) s += row[k] * win[15 + b - k];
      part[g] = s;
    }
    sums[16 + m] = -((part[0] + part[1]) + (part[2] + part[3]));
  }
#endif
  // Sample 16: row 16, even taps only.
  {
    const float* row = half + 16 * 16;
    const float* win = table + 32 * 16 + (16 - b);
    float s = row[0] * win[0];
    for (int k = 2; k < 16; k += 2) s = std::fma(row[k], win[k], s);
    sums[16] = s;
  }
}

#if SND_MPEG_SSE
// The 32 samples of one channel's slot, eight per vector.
inline void WindowPcm(const float* half, int32_t column, __m128i* pcm) {
  alignas(16) float sums[32];
  WindowSums(half, column & 15, sums);
  for (int g = 0; g < 4; ++g)
    pcm[g] = _mm_packs_epi32(ToPcm4(_mm_load_ps(sums + 8 * g)), ToPcm4(_mm_load_ps(sums + 8 * g + 4)));
}
#endif

}  // namespace

void SndMpegDecoder::SynthWindow(const float* half, int32_t column, int32_t stride, int16_t* out) {
#if SND_MPEG_SSE
  __m128i pcm[4];
  WindowPcm(half, column, pcm);
  if (stride == 1) {
    for (int g = 0; g < 4; ++g) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g), pcm[g]);
  } else {
    alignas(16) int16_t samples[32];
    for (int g = 0; g < 4; ++g) _mm_store_si128(reinterpret_cast<__m128i*>(samples + 8 * g), pcm[g]);
    for (int n = 0; n < 32; ++n) out[n * stride] = samples[n];
  }
#else
  float sums[32];
  WindowSums(half, column & 15, sums);
  if (stride == 1) {
    for (int n = 0; n < 32; ++n) out[n] = ToPcm(sums[n]);
  } else {
    for (int n = 0; n < 32; ++n) out[n * stride] = ToPcm(sums[n]);
  }
#endif
}

void SndMpegDecoder::SynthWindowPair(const float* half0, const float* half1, int32_t column, int16_t* out) {
#if SND_MPEG_SSE
  __m128i pcm0[4], pcm1[4];
  WindowPcm(half0, column, pcm0);
  WindowPcm(half1, column, pcm1);
  for (int g = 0; g < 4; ++g) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), _mm_unpacklo_epi16(pcm0[g], pcm1[g]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g + 8), _mm_unpackhi_epi16(pcm0[g], pcm1[g]));
  }
#else
  SynthWindow(half0, column, 2, out);
  SynthWindow(half1, column, 2, out + 1);
#endif
}

}  // namespace title::sound
