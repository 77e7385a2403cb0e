// Layer III hybrid filter bank: IMDCT, windowing and overlap-add (ISO/IEC 11172-3).
#include <cmath>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"

// On x86-64 the filter bank is compiled twice, with and without the FMA instructions, and picked at
// load time: the fused multiply-adds of the transforms are exact either way (std::fma), but
// without the instructions each is a library call.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SND_MPEG_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define SND_MPEG_FMA_CLONES
#endif
#define SND_MPEG_INLINE inline __attribute__((always_inline))

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SND_MPEG_SSE 1
#endif

namespace title::sound {

namespace {

// Four lanes of single precision: four subbands side by side, each lane computed with exactly the
// operations of the one-subband form.
typedef float V4 __attribute__((vector_size(16)));

SND_MPEG_INLINE float Fma(float a, float b, float c) { return std::fma(a, b, c); }
SND_MPEG_INLINE V4 Fma(V4 a, V4 b, V4 c) {
  return V4{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1]), std::fma(a[2], b[2], c[2]),
            std::fma(a[3], b[3], c[3])};
}

// out[v] = sum e[k] cos(k (2v + 1) pi / 18), k = 0..8 (the nine-point core of the 36-point IMDCT).
template <typename T>
SND_MPEG_INLINE void NinePoint(const T* e, T* out) {
  const float c1 = SndMpegL3CosPi6;
  const float c2 = SndMpegL3CosPi3;
  const float* c9 = SndMpegL3Cos9;
  const float* c18 = SndMpegL3Cos18;
  T t0, t1, t2, t3, t4, t5, t6, t7;
  t1 = c2 * e[6];
  t2 = c2 * ((e[4] + e[8]) - e[2]);
  t3 = e[0] + t1;
  t4 = (e[0] - t1) - t1;
  t5 = t4 - t2;
  out[4] = Fma(T{} + 2.0f, t2, t4);
  t0 = c9[0] * (e[2] + e[4]);
  t1 = c9[1] * (e[4] - e[8]);
  t2 = c9[2] * (e[2] + e[8]);
  t6 = (t3 - t0) - t2;
  t0 = (t0 + t3) + t1;
  t3 = t3 + (t2 - t1);
  t2 = c18[0] * (e[1] + e[5]);
  t4 = c18[1] * (e[5] - e[7]);
  t7 = c1 * e[3];
  t1 = t2 + (t4 + t7);
  out[0] = t0 + t1;
  out[8] = t0 - t1;
  t1 = c18[2] * (e[1] + e[7]);
  t2 = t2 + (t1 - t7);
  out[3] = t3 + t2;
  out[5] = t3 - t2;
  t0 = c1 * ((e[5] + e[7]) - e[1]);
  t4 = t4 - (t1 + t7);
  out[1] = t5 - t0;
  out[7] = t5 + t0;
  out[2] = t6 + t4;
  out[6] = t6 - t4;
}

SND_MPEG_INLINE void Imdct36Inline(float* x, const float* p, float* n, const float* w, float* o) {
  for (int i = 17; i >= 1; --i) x[i] = x[i] + x[i - 1];
  for (int i = 17; i >= 3; i -= 2) x[i] = x[i] + x[i - 2];
  float ev[9], od[9], E[9], O[9];
  for (int k = 0; k < 9; ++k) {
    ev[k] = x[2 * k];
    od[k] = x[2 * k + 1];
  }
  NinePoint(ev, E);
  NinePoint(od, O);
  for (int v = 0; v < 9; ++v) {
    const float b = O[v] * SndMpegL3Twiddle36[v];
    const float sum = E[v] + b;
    const float diff = E[v] - b;
    n[9 + v] = sum * w[27 + v];
    n[8 - v] = sum * w[26 - v];
    o[32 * (8 - v)] = std::fma(diff, w[8 - v], p[8 - v]);
    o[32 * (9 + v)] = std::fma(diff, w[9 + v], p[9 + v]);
  }
}

SND_MPEG_INLINE void Imdct12Inline(float* x, const float* p, float* n, const float* w, float* o) {
  float y[3][12];
  for (int j = 0; j < 3; ++j) {
    const float* a0 = x + j;
    const float a[6] = {a0[0], a0[3], a0[6], a0[9], a0[12], a0[15]};
    float i5 = a[5] + a[4], i4 = a[4] + a[3], i3 = a[3] + a[2], i2 = a[2] + a[1], i1 = a[1] + a[0], i0 = a[0];
    i5 = i5 + i3;
    i3 = i3 + i1;
    i2 = i2 * SndMpegL3CosPi6;
    i3 = i3 * SndMpegL3CosPi6;
    const float u = i0 - i4;
    const float r = (i1 - i5) * SndMpegL3Twiddle12[1];
    const float q0 = u + r;
    const float q1 = u - r;
    i0 = std::fma(i4, SndMpegL3CosPi3, i0);
    i4 = i0 + i2;
    i0 = i0 - i2;
    i1 = std::fma(i5, SndMpegL3CosPi3, i1);
    i5 = (i1 + i3) * SndMpegL3Twiddle12[0];
    i1 = (i1 - i3) * SndMpegL3Twiddle12[2];
    i3 = i4 + i5;
    i4 = i4 - i5;
    i2 = i0 + i1;
    i0 = i0 - i1;
    const float t[12] = {i0, q1, i4, i4, q1, i0, i2, q0, i3, i3, q0, i2};
    for (int k = 0; k < 12; ++k) y[j][k] = t[k];
  }
  // Window 0 at output positions 6..17, window 1 at 12..17 and overlap 0..5, window 2 at overlap 0..11.
  for (int i = 0; i < 6; ++i) o[32 * i] = p[i];
  for (int k = 0; k < 12; ++k) o[32 * (6 + k)] = std::fma(y[0][k], w[k], p[6 + k]);
  for (int k = 0; k < 6; ++k) o[32 * (12 + k)] = std::fma(y[1][k], w[k], o[32 * (12 + k)]);
  for (int k = 6; k < 12; ++k) n[k - 6] = y[1][k] * w[k];
  for (int k = 0; k < 6; ++k) n[k] = std::fma(y[2][k], w[k], n[k]);
  for (int k = 6; k < 12; ++k) n[k] = y[2][k] * w[k];
  for (int k = 12; k < 18; ++k) n[k] = 0.0f;
}

// Value k of four consecutive subbands' 18 values (subband l at base + 18 l) as lane l, k = 0..17.
SND_MPEG_INLINE void Gather4(const float* base, V4* v) {
  int k = 0;
#if SND_MPEG_SSE
  for (; k < 16; k += 4) {
    __m128 r0 = _mm_loadu_ps(base + k), r1 = _mm_loadu_ps(base + 18 + k), r2 = _mm_loadu_ps(base + 36 + k),
           r3 = _mm_loadu_ps(base + 54 + k);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    v[k] = (V4)r0;
    v[k + 1] = (V4)r1;
    v[k + 2] = (V4)r2;
    v[k + 3] = (V4)r3;
  }
#endif
  for (; k < 18; ++k) v[k] = V4{base[k], base[18 + k], base[36 + k], base[54 + k]};
}

SND_MPEG_INLINE void Scatter4(const V4* v, float* base) {
  int k = 0;
#if SND_MPEG_SSE
  for (; k < 16; k += 4) {
    __m128 r0 = (__m128)v[k], r1 = (__m128)v[k + 1], r2 = (__m128)v[k + 2], r3 = (__m128)v[k + 3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(base + k, r0);
    _mm_storeu_ps(base + 18 + k, r1);
    _mm_storeu_ps(base + 36 + k, r2);
    _mm_storeu_ps(base + 54 + k, r3);
  }
#endif
  for (; k < 18; ++k) {
    base[k] = v[k][0];
    base[18 + k] = v[k][1];
    base[36 + k] = v[k][2];
    base[54 + k] = v[k][3];
  }
}

// Imdct36Inline on four consecutive subbands (the first one even): windows w, alt, w, alt.
SND_MPEG_INLINE void Imdct36x4(const float* in, const float* p, float* n, const float* w, const float* alt, float* o) {
  V4 x[18];
  Gather4(in, x);
  for (int i = 17; i >= 1; --i) x[i] = x[i] + x[i - 1];
  for (int i = 17; i >= 3; i -= 2) x[i] = x[i] + x[i - 2];
  V4 ev[9], od[9], E[9], O[9];
  for (int k = 0; k < 9; ++k) {
    ev[k] = x[2 * k];
    od[k] = x[2 * k + 1];
  }
  NinePoint(ev, E);
  NinePoint(od, O);
  V4 prev[18], next[18];
  Gather4(p, prev);
  for (int v = 0; v < 9; ++v) {
    const V4 b = O[v] * SndMpegL3Twiddle36[v];
    const V4 sum = E[v] + b;
    const V4 diff = E[v] - b;
    const V4 w27 = {w[27 + v], alt[27 + v], w[27 + v], alt[27 + v]};
    const V4 w26 = {w[26 - v], alt[26 - v], w[26 - v], alt[26 - v]};
    const V4 w8 = {w[8 - v], alt[8 - v], w[8 - v], alt[8 - v]};
    const V4 w9 = {w[9 + v], alt[9 + v], w[9 + v], alt[9 + v]};
    next[9 + v] = sum * w27;
    next[8 - v] = sum * w26;
    const V4 lo = Fma(diff, w8, prev[8 - v]);
    const V4 hi = Fma(diff, w9, prev[9 + v]);
    __builtin_memcpy(o + 32 * (8 - v), &lo, sizeof lo);
    __builtin_memcpy(o + 32 * (9 + v), &hi, sizeof hi);
  }
  Scatter4(next, n);
}

SND_MPEG_FMA_CLONES void HybridFilterCloned(SndMpegStreamState& s, float* input, float* output, int32_t channel,
                                         const SndMpegL3GranuleInfo* gi) {
  const int32_t c = channel & 1;
  const int32_t sel = s.l3OverlapSelect[c] & 1;
  const float* const previous = s.l3Overlap[sel][c];
  float* const next = s.l3Overlap[1 - sel][c];
  s.l3OverlapSelect[c] = 1 - sel;
  int32_t sb = 0;
  const uint32_t type = gi->blockType & 3;
  if (gi->mixedBlockFlag) {
    Imdct36Inline(input, previous, next, SndMpegL3Win[0], output);
    Imdct36Inline(input + 18, previous + 18, next + 18, SndMpegL3WinAlt[0], output + 1);
    sb = 2;
  }
  uint32_t active = gi->activeSubbands > 32 ? 32 : gi->activeSubbands;
  for (; static_cast<uint32_t>(sb) < active && sb < 32; sb += 2) {
    if (type == 2) {
      Imdct12Inline(input + 18 * sb, previous + 18 * sb, next + 18 * sb, SndMpegL3Win[2], output + sb);
      Imdct12Inline(input + 18 * sb + 18, previous + 18 * sb + 18, next + 18 * sb + 18, SndMpegL3WinAlt[2],
                       output + sb + 1);
    } else if (static_cast<uint32_t>(sb) + 4 <= active) {
      Imdct36x4(input + 18 * sb, previous + 18 * sb, next + 18 * sb, SndMpegL3Win[type], SndMpegL3WinAlt[type],
                output + sb);
      sb += 2;
    } else {
      Imdct36Inline(input + 18 * sb, previous + 18 * sb, next + 18 * sb, SndMpegL3Win[type], output + sb);
      Imdct36Inline(input + 18 * sb + 18, previous + 18 * sb + 18, next + 18 * sb + 18, SndMpegL3WinAlt[type],
                       output + sb + 1);
    }
  }
  for (; sb < 32; ++sb) {
    for (int i = 0; i < 18; ++i) {
      output[32 * i + sb] = previous[18 * sb + i];
      next[18 * sb + i] = 0.0f;
    }
  }
}

}  // namespace

void Imdct36(float* x, const float* p, float* n, const float* w, float* o) { Imdct36Inline(x, p, n, w, o); }
void Imdct12(float* x, const float* p, float* n, const float* w, float* o) { Imdct12Inline(x, p, n, w, o); }

void SndMpegDecoder::HybridFilter(float* input, float* output, int32_t channel, const SndMpegL3GranuleInfo* gi) {
  HybridFilterCloned(*streamState, input, output, channel, gi);
}

}  // namespace title::sound
