// Polyphase synthesis filter bank (ISO/IEC 11172-3): matrixing, and windowing with PCM output.
#include <cmath>
#include <cstdint>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SND_MPEG_SSE 1
#endif

namespace title::sound {

void SndMpegDecoder::SynthMatrix(float* out0, float* out1, const float* samples) {
  const float* const* cosTables = SndMpegDctCosTables;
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
  for (int r = 0; r <= 16; ++r) out0[16 * r] = src[16 - r];
  for (int r = 0; r < 16; ++r) out1[16 * r] = src[16 + r];
}

namespace {

inline int16_t ToPcm(float sum) {
  const float y = sum * 32768.0f;
  if (!(y == y)) return 0;
  if (y >= 32767.0f) return 32767;
  if (y <= -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int32_t>(y));  // truncation toward zero
}

#if SND_MPEG_SSE
inline float HorizontalSum(__m128 v) {
  const __m128 hi = _mm_movehl_ps(v, v);
  const __m128 s = _mm_add_ps(v, hi);
  const __m128 t = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
  return _mm_cvtss_f32(t);
}
#endif

}  // namespace

void SndMpegDecoder::SynthWindow(const float* half, int32_t column, int32_t stride, int16_t* out) {
  const float* const table = SndMpegSynthWindow;
  const int32_t b = column & 15;
  float sums[32];
#if SND_MPEG_SSE
  const __m128 firstSigns = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);  // lanes 0..3: +1 -1 +1 -1
  // Samples 0..15: forward read of the window row from column 16 - b.
  for (int j = 0; j < 16; ++j) {
    const float* row = half + 16 * j;
    const float* win = table + 32 * j + (16 - b);
    __m128 p0 = _mm_mul_ps(_mm_loadu_ps(row + 0), _mm_loadu_ps(win + 0));
    __m128 p1 = _mm_mul_ps(_mm_loadu_ps(row + 4), _mm_loadu_ps(win + 4));
    __m128 p2 = _mm_mul_ps(_mm_loadu_ps(row + 8), _mm_loadu_ps(win + 8));
    __m128 p3 = _mm_mul_ps(_mm_loadu_ps(row + 12), _mm_loadu_ps(win + 12));
    const __m128 acc = _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3));
    sums[j] = HorizontalSum(_mm_mul_ps(acc, firstSigns));
  }
  // Samples 17..31: rows 15..1, the window read backwards (columns 15 + b down to b), all taps
  // negated. Tap k pairs row column k with window column 15 + b - k, so the row is reversed against
  // the forward window columns b .. b + 15.
  for (int m = 1; m < 16; ++m) {
    const int r = 16 - m;
    const float* row = half + 16 * r;
    const float* win = table + 32 * r + b;
    // window column b + q pairs with row column 15 - q
    const __m128 w0 = _mm_loadu_ps(win + 0), w1 = _mm_loadu_ps(win + 4), w2 = _mm_loadu_ps(win + 8),
                 w3 = _mm_loadu_ps(win + 12);
    const __m128 r0 = _mm_loadu_ps(row + 0), r1 = _mm_loadu_ps(row + 4), r2 = _mm_loadu_ps(row + 8),
                 r3 = _mm_loadu_ps(row + 12);
    // reverse lanes of each row group: row columns 15..12 pair with window columns b..b+3
    const __m128 q0 = _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 q1 = _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 q2 = _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 q3 = _mm_shuffle_ps(r0, r0, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 acc = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q0, w0), _mm_mul_ps(q1, w1)),
                                  _mm_add_ps(_mm_mul_ps(q2, w2), _mm_mul_ps(q3, w3)));
    sums[16 + m] = -HorizontalSum(acc);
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
  if (stride == 1) {
    for (int n = 0; n < 32; ++n) out[n] = ToPcm(sums[n]);
  } else {
    for (int n = 0; n < 32; ++n) out[n * stride] = ToPcm(sums[n]);
  }
}

}  // namespace title::sound
