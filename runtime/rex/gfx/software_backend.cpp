#include "rex/gfx/software_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "rex/be.h"
#include "rex/gfx/vertex_layout.h"
#include "rex/log.h"

namespace rex::gfx {

std::unique_ptr<Backend> CreateSoftwareBackend() { return std::make_unique<SoftwareBackend>(); }

namespace {

Logger GfxLog() {
  static const Logger logger = LogCategory("gfx");
  return logger;
}

// Warns about a condition once per (what, code) for the life of the process.
void WarnOnce(const char* what, uint32_t code) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, uint32_t>> seen;
  {
    std::lock_guard lock(mutex);
    if (!seen.emplace(what, code).second) return;
  }
  GfxLog().warn("software back end: {} ({:#x})", what, code);
}

// Positions are snapped to 1/256 pixel; beyond this many pixels from the origin a primitive is dropped.
constexpr int64_t kSubpixelSteps = 256;
constexpr float kPositionLimit = float(1 << 20);

// Pixel constant registers the roles read.
constexpr uint32_t kAlphaOnlyRegister = 50;
constexpr uint32_t kAdjustRegister = 1;
constexpr uint32_t kTintRegister = 0;
constexpr uint32_t kOffsetRegister = 0;
constexpr uint32_t kTapOffsetRegister = 0;
constexpr uint32_t kTapWeightRegister = 16;
constexpr uint32_t kTapCount = 16;
constexpr uint32_t kSmoothInnerMinRegister = 66;
constexpr uint32_t kSmoothInnerMaxRegister = 67;

constexpr float kLuminanceRed = 0.299f;
constexpr float kLuminanceGreen = 0.587f;
constexpr float kLuminanceBlue = 0.114f;
constexpr float kByteScale = 1.0f / 255.0f;

struct Colour {
  float r, g, b, a;
};

constexpr Colour kOpaqueWhite{1.0f, 1.0f, 1.0f, 1.0f};

inline uint8_t ToByte(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 1.0f) return 255;
  return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

inline Colour FromArgbWord(uint32_t word) {
  return {float((word >> 16) & 0xFF) * kByteScale, float((word >> 8) & 0xFF) * kByteScale,
          float(word & 0xFF) * kByteScale, float(word >> 24) * kByteScale};
}

inline uint32_t ToArgbWord(const Colour& c) {
  return uint32_t{ToByte(c.a)} << 24 | uint32_t{ToByte(c.r)} << 16 | uint32_t{ToByte(c.g)} << 8 | ToByte(c.b);
}

// ---- texels ----------------------------------------------------------------------------------------

template <PixelFormat F>
inline Colour LoadTexel(const uint8_t* row, uint32_t x) {
  if constexpr (F == PixelFormat::kArgb8888) {
    const uint8_t* p = row + size_t{x} * 4;
    return {float(p[1]) * kByteScale, float(p[2]) * kByteScale, float(p[3]) * kByteScale, float(p[0]) * kByteScale};
  } else if constexpr (F == PixelFormat::kHostArgb) {
    uint32_t word;
    std::memcpy(&word, row + size_t{x} * 4, 4);
    return FromArgbWord(word);
  } else if constexpr (F == PixelFormat::kAlpha8) {
    return {1.0f, 1.0f, 1.0f, float(row[x]) * kByteScale};
  } else {
    return {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

template <PixelFormat F>
inline void StoreTexel(uint8_t* row, uint32_t x, const Colour& c) {
  if constexpr (F == PixelFormat::kArgb8888) {
    uint8_t* p = row + size_t{x} * 4;
    p[0] = ToByte(c.a);
    p[1] = ToByte(c.r);
    p[2] = ToByte(c.g);
    p[3] = ToByte(c.b);
  } else if constexpr (F == PixelFormat::kHostArgb) {
    const uint32_t word = ToArgbWord(c);
    std::memcpy(row + size_t{x} * 4, &word, 4);
  } else if constexpr (F == PixelFormat::kAlpha8) {
    row[x] = ToByte(c.a);
  }
}

inline Colour LoadAny(const ImageView& view, uint32_t x, uint32_t y) {
  const uint8_t* row = view.texels + size_t{y} * view.pitch;
  switch (view.format) {
    case PixelFormat::kArgb8888: return LoadTexel<PixelFormat::kArgb8888>(row, x);
    case PixelFormat::kHostArgb: return LoadTexel<PixelFormat::kHostArgb>(row, x);
    case PixelFormat::kAlpha8: return LoadTexel<PixelFormat::kAlpha8>(row, x);
    case PixelFormat::kDepth: break;
  }
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

inline void StoreAny(const ImageView& view, uint32_t x, uint32_t y, const Colour& c) {
  uint8_t* row = view.texels + size_t{y} * view.pitch;
  switch (view.format) {
    case PixelFormat::kArgb8888: StoreTexel<PixelFormat::kArgb8888>(row, x, c); break;
    case PixelFormat::kHostArgb: StoreTexel<PixelFormat::kHostArgb>(row, x, c); break;
    case PixelFormat::kAlpha8: StoreTexel<PixelFormat::kAlpha8>(row, x, c); break;
    case PixelFormat::kDepth: break;
  }
}

uint32_t BytesPerTexel(PixelFormat format) { return format == PixelFormat::kAlpha8 ? 1 : 4; }

// A view the back end can touch: texels present, a size, and rows that hold their texels.
bool Usable(const ImageView& view) {
  return !view.empty() && uint64_t{view.pitch} >= uint64_t{view.width} * BytesPerTexel(view.format);
}

// ---- sampling --------------------------------------------------------------------------------------

inline int Address(int i, int size, AddressMode mode) {
  switch (mode) {
    case AddressMode::kWrap: {
      const int m = i % size;
      return m < 0 ? m + size : m;
    }
    case AddressMode::kMirror: {
      const int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    case AddressMode::kClamp: break;
  }
  return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

inline int FloorToInt(float v) {
  // Texture coordinates far outside the texture still address sensibly without overflow.
  constexpr float kLimit = float(1 << 30);
  if (!(v > -kLimit)) return -(1 << 30);
  if (v > kLimit) return 1 << 30;
  return static_cast<int>(std::floor(v));
}

struct Sampler {
  const uint8_t* texels = nullptr;  // null: nothing bound, reads give opaque white
  uint32_t pitch = 0;
  int width = 0;
  int height = 0;
  float widthf = 0.0f;
  float heightf = 0.0f;
  PixelFormat format = PixelFormat::kArgb8888;
  AddressMode address_u = AddressMode::kClamp;
  AddressMode address_v = AddressMode::kClamp;
  Filter min_filter = Filter::kLinear;
  Filter mag_filter = Filter::kLinear;
  Filter filter = Filter::kLinear;  // the one in force for the current primitive

  const uint8_t* Row(int y) const { return texels + size_t(y) * pitch; }
};

template <PixelFormat F>
inline Colour SamplePoint(const Sampler& s, float u, float v) {
  const int x = Address(FloorToInt(u * s.widthf), s.width, s.address_u);
  const int y = Address(FloorToInt(v * s.heightf), s.height, s.address_v);
  return LoadTexel<F>(s.Row(y), uint32_t(x));
}

template <PixelFormat F>
inline Colour SampleLinear(const Sampler& s, float u, float v) {
  const float tx = u * s.widthf - 0.5f;
  const float ty = v * s.heightf - 0.5f;
  const int x0 = FloorToInt(tx);
  const int y0 = FloorToInt(ty);
  const float fx = tx - float(x0);
  const float fy = ty - float(y0);
  int xa, xb, ya, yb;
  if (x0 >= 0 && x0 + 1 < s.width) {
    xa = x0;
    xb = x0 + 1;
  } else {
    xa = Address(x0, s.width, s.address_u);
    xb = Address(x0 + 1, s.width, s.address_u);
  }
  if (y0 >= 0 && y0 + 1 < s.height) {
    ya = y0;
    yb = y0 + 1;
  } else {
    ya = Address(y0, s.height, s.address_v);
    yb = Address(y0 + 1, s.height, s.address_v);
  }
  const uint8_t* top = s.Row(ya);
  const uint8_t* bottom = s.Row(yb);
  const Colour c00 = LoadTexel<F>(top, uint32_t(xa));
  const Colour c10 = LoadTexel<F>(top, uint32_t(xb));
  const Colour c01 = LoadTexel<F>(bottom, uint32_t(xa));
  const Colour c11 = LoadTexel<F>(bottom, uint32_t(xb));
  const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy), w01 = (1.0f - fx) * fy, w11 = fx * fy;
  return {c00.r * w00 + c10.r * w10 + c01.r * w01 + c11.r * w11,
          c00.g * w00 + c10.g * w10 + c01.g * w01 + c11.g * w11,
          c00.b * w00 + c10.b * w10 + c01.b * w01 + c11.b * w11,
          c00.a * w00 + c10.a * w10 + c01.a * w01 + c11.a * w11};
}

template <PixelFormat F>
inline Colour SampleFormat(const Sampler& s, Filter filter, float u, float v) {
  return filter == Filter::kPoint ? SamplePoint<F>(s, u, v) : SampleLinear<F>(s, u, v);
}

inline Colour Sample(const Sampler& s, Filter filter, float u, float v) {
  if (!s.texels) return kOpaqueWhite;
  switch (s.format) {
    case PixelFormat::kArgb8888: return SampleFormat<PixelFormat::kArgb8888>(s, filter, u, v);
    case PixelFormat::kHostArgb: return SampleFormat<PixelFormat::kHostArgb>(s, filter, u, v);
    case PixelFormat::kAlpha8: return SampleFormat<PixelFormat::kAlpha8>(s, filter, u, v);
    case PixelFormat::kDepth: break;
  }
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

inline Colour Sample(const Sampler& s, float u, float v) { return Sample(s, s.filter, u, v); }

// ---- shading ---------------------------------------------------------------------------------------

// Interpolated attributes at the first pixel of a span and their change from one pixel to the next.
struct Attributes {
  float u, v, r, g, b, a;
};

struct Span {
  Attributes start;
  Attributes step;
  int count;
};

struct Shading {
  const DrawState* state = nullptr;
  Sampler sampler;
  bool alpha_only = false;
};

using ShadeSpan = void (*)(const Shading&, const Span&, Colour*);

inline Colour VertexColour(const Span& span, int i) {
  const float fi = float(i);
  return {span.start.r + span.step.r * fi, span.start.g + span.step.g * fi, span.start.b + span.step.b * fi,
          span.start.a + span.step.a * fi};
}

inline float U(const Span& span, int i) { return span.start.u + span.step.u * float(i); }
inline float V(const Span& span, int i) { return span.start.v + span.step.v * float(i); }

inline Colour Modulate(const Colour& texel, const Colour& colour, bool alpha_only) {
  if (alpha_only) return {colour.r, colour.g, colour.b, texel.a * colour.a};
  return {texel.r * colour.r, texel.g * colour.g, texel.b * colour.b, texel.a * colour.a};
}

void ShadeUntextured(const Shading&, const Span& span, Colour* out) {
  for (int i = 0; i < span.count; ++i) out[i] = VertexColour(span, i);
}

// The common textured draw, specialised by texel format and filter.
template <PixelFormat F, Filter Mode>
void ShadeTexturedTimesColourOf(const Shading& shading, const Span& span, Colour* out) {
  const Sampler& s = shading.sampler;
  const bool alpha_only = shading.alpha_only;
  for (int i = 0; i < span.count; ++i) {
    const Colour texel = Mode == Filter::kPoint ? SamplePoint<F>(s, U(span, i), V(span, i))
                                                : SampleLinear<F>(s, U(span, i), V(span, i));
    out[i] = Modulate(texel, VertexColour(span, i), alpha_only);
  }
}

void ShadeTexturedTimesColour(const Shading& shading, const Span& span, Colour* out) {
  for (int i = 0; i < span.count; ++i) {
    out[i] = Modulate(Sample(shading.sampler, U(span, i), V(span, i)), VertexColour(span, i), shading.alpha_only);
  }
}

ShadeSpan SelectTexturedTimesColour(const Sampler& s) {
  if (!s.texels) return ShadeTexturedTimesColour;
  const bool point = s.filter == Filter::kPoint;
  switch (s.format) {
    case PixelFormat::kArgb8888:
      return point ? ShadeTexturedTimesColourOf<PixelFormat::kArgb8888, Filter::kPoint>
                   : ShadeTexturedTimesColourOf<PixelFormat::kArgb8888, Filter::kLinear>;
    case PixelFormat::kHostArgb:
      return point ? ShadeTexturedTimesColourOf<PixelFormat::kHostArgb, Filter::kPoint>
                   : ShadeTexturedTimesColourOf<PixelFormat::kHostArgb, Filter::kLinear>;
    case PixelFormat::kAlpha8:
      return point ? ShadeTexturedTimesColourOf<PixelFormat::kAlpha8, Filter::kPoint>
                   : ShadeTexturedTimesColourOf<PixelFormat::kAlpha8, Filter::kLinear>;
    case PixelFormat::kDepth: break;
  }
  return ShadeTexturedTimesColour;
}

void ShadeAdjusted(const Shading& shading, const Span& span, Colour* out) {
  const Float4& adjust = shading.state->pixel_constants[kAdjustRegister];
  const float brightness = adjust[0], contrast = adjust[1], saturation = adjust[2];
  for (int i = 0; i < span.count; ++i) {
    Colour c = Modulate(Sample(shading.sampler, U(span, i), V(span, i)), VertexColour(span, i), shading.alpha_only);
    const float luminance = c.r * kLuminanceRed + c.g * kLuminanceGreen + c.b * kLuminanceBlue;
    auto adjust_channel = [&](float channel) {
      const float saturated = luminance + (channel - luminance) * saturation;
      return ((saturated - 0.5f) * contrast + 0.5f) * brightness;
    };
    c.r = adjust_channel(c.r);
    c.g = adjust_channel(c.g);
    c.b = adjust_channel(c.b);
    out[i] = c;
  }
}

void ShadeReduction16(const Shading& shading, const Span& span, Colour* out) {
  const auto& constants = shading.state->pixel_constants;
  for (int i = 0; i < span.count; ++i) {
    const float u = U(span, i), v = V(span, i);
    Colour sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < kTapCount; ++k) {
      const Float4& offset = constants[kTapOffsetRegister + k];
      const Colour c = Sample(shading.sampler, u + offset[0], v + offset[1]);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      sum.a += c.a;
    }
    constexpr float kInverse = 1.0f / float(kTapCount);
    out[i] = {sum.r * kInverse, sum.g * kInverse, sum.b * kInverse, sum.a * kInverse};
  }
}

void ShadeBlur(const Shading& shading, const Span& span, Colour* out) {
  const auto& constants = shading.state->pixel_constants;
  for (int i = 0; i < span.count; ++i) {
    const float u = U(span, i), v = V(span, i);
    Colour sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < kTapCount; ++k) {
      const Float4& offset = constants[kTapOffsetRegister + k];
      const Float4& weight = constants[kTapWeightRegister + k];
      if (weight[0] == 0.0f && weight[1] == 0.0f && weight[2] == 0.0f && weight[3] == 0.0f) continue;
      const Colour c = Sample(shading.sampler, u + offset[0], v + offset[1]);
      sum.r += c.r * weight[0];
      sum.g += c.g * weight[1];
      sum.b += c.b * weight[2];
      sum.a += c.a * weight[3];
    }
    out[i] = sum;
  }
}

// The copy moved by the offset: the pixel at p shows what the copy holds at p − offset.
void ShadeOffset(const Shading& shading, const Span& span, Colour* out) {
  const Float4& offset = shading.state->pixel_constants[kOffsetRegister];
  for (int i = 0; i < span.count; ++i) {
    const Colour texel = Sample(shading.sampler, U(span, i) - offset[0], V(span, i) - offset[1]);
    out[i] = Modulate(texel, VertexColour(span, i), false);
  }
}

// Point-sampled images drawn turned or scaled: filtered bilinearly whatever the sampler says, with the
// coordinates held inside the piece's inner rectangle so that no texel of a neighbouring piece or of the
// widened border bleeds in.
void ShadeSmooth(const Shading& shading, const Span& span, Colour* out) {
  const Float4& low = shading.state->pixel_constants[kSmoothInnerMinRegister];
  const Float4& high = shading.state->pixel_constants[kSmoothInnerMaxRegister];
  const bool clamp_u = high[0] > low[0];
  const bool clamp_v = high[1] > low[1];
  for (int i = 0; i < span.count; ++i) {
    float u = U(span, i), v = V(span, i);
    if (clamp_u) u = std::clamp(u, low[0], high[0]);
    if (clamp_v) v = std::clamp(v, low[1], high[1]);
    out[i] = Modulate(Sample(shading.sampler, Filter::kLinear, u, v), VertexColour(span, i), shading.alpha_only);
  }
}

void ShadeTinted(const Shading& shading, const Span& span, Colour* out) {
  const Float4& tint = shading.state->pixel_constants[kTintRegister];
  for (int i = 0; i < span.count; ++i) {
    const Colour c = Modulate(Sample(shading.sampler, U(span, i), V(span, i)), VertexColour(span, i), false);
    out[i] = {c.r * tint[0], c.g * tint[1], c.b * tint[2], c.a * tint[3]};
  }
}

ShadeSpan SelectShader(PixelShaderRole role, const Sampler& sampler) {
  switch (role) {
    case PixelShaderRole::kTexturedTimesColour:
    case PixelShaderRole::kTexturedFallback: return SelectTexturedTimesColour(sampler);
    case PixelShaderRole::kUntextured: return ShadeUntextured;
    case PixelShaderRole::kAdjusted: return ShadeAdjusted;
    case PixelShaderRole::kReduction16: return ShadeReduction16;
    case PixelShaderRole::kBlur: return ShadeBlur;
    case PixelShaderRole::kOffset: return ShadeOffset;
    case PixelShaderRole::kSmooth: return ShadeSmooth;
    case PixelShaderRole::kTinted: return ShadeTinted;
    case PixelShaderRole::kNone: break;
  }
  return nullptr;
}

// ---- blending --------------------------------------------------------------------------------------

struct Blending {
  bool enabled = false;
  BlendFactor colour_source = BlendFactor::kOne;
  BlendFactor colour_destination = BlendFactor::kZero;
  BlendFactor alpha_source = BlendFactor::kOne;
  BlendFactor alpha_destination = BlendFactor::kZero;
};

BlendFactor DecodeFactor(uint8_t code) {
  switch (code) {
    case 0: return BlendFactor::kZero;
    case 1: return BlendFactor::kOne;
    case 6: return BlendFactor::kSourceAlpha;
    case 7: return BlendFactor::kOneMinusSourceAlpha;
    default: break;
  }
  WarnOnce("unsupported blend factor, read as one", code);
  return BlendFactor::kOne;
}

Blending DecodeBlend(const BlendState& blend) {
  Blending out;
  out.enabled = blend.enabled;
  if (!blend.enabled) return out;
  if (blend.colour_operation != uint8_t(BlendOperation::kAdd)) {
    WarnOnce("unsupported blend operation, read as add", blend.colour_operation);
  }
  out.colour_source = DecodeFactor(blend.colour_source);
  out.colour_destination = DecodeFactor(blend.colour_destination);
  out.alpha_source = blend.separate_alpha ? DecodeFactor(blend.alpha_source) : out.colour_source;
  out.alpha_destination = blend.separate_alpha ? DecodeFactor(blend.alpha_destination) : out.colour_destination;
  return out;
}

inline float Factor(BlendFactor factor, float source_alpha) {
  switch (factor) {
    case BlendFactor::kZero: return 0.0f;
    case BlendFactor::kOne: return 1.0f;
    case BlendFactor::kSourceAlpha: return source_alpha;
    case BlendFactor::kOneMinusSourceAlpha: return 1.0f - source_alpha;
  }
  return 1.0f;
}

inline float Saturate(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

template <PixelFormat F>
void WriteSpan(const Blending& blend, uint8_t* row, int x0, int count, const Colour* source) {
  if (!blend.enabled) {
    for (int i = 0; i < count; ++i) StoreTexel<F>(row, uint32_t(x0 + i), source[i]);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const Colour& s = source[i];
    const uint32_t x = uint32_t(x0 + i);
    const Colour d = LoadTexel<F>(row, x);
    const float sa = Saturate(s.a);
    const float cs = Factor(blend.colour_source, sa), cd = Factor(blend.colour_destination, sa);
    const float as = Factor(blend.alpha_source, sa), ad = Factor(blend.alpha_destination, sa);
    StoreTexel<F>(row, x,
                  {Saturate(s.r) * cs + d.r * cd, Saturate(s.g) * cs + d.g * cd, Saturate(s.b) * cs + d.b * cd,
                   sa * as + d.a * ad});
  }
}

using WriteSpanFunction = void (*)(const Blending&, uint8_t*, int, int, const Colour*);

WriteSpanFunction SelectWriter(PixelFormat format) {
  switch (format) {
    case PixelFormat::kArgb8888: return WriteSpan<PixelFormat::kArgb8888>;
    case PixelFormat::kHostArgb: return WriteSpan<PixelFormat::kHostArgb>;
    case PixelFormat::kAlpha8: return WriteSpan<PixelFormat::kAlpha8>;
    case PixelFormat::kDepth: break;
  }
  return nullptr;
}

// ---- the integer path of the common textured draw -----------------------------------------------
//
// Textured × colour draws from 32-bit textures into 32-bit targets run on packed 8-bit channels: texel
// coordinates step in 16.16 fixed point, bilinear weights have 8 bits, and products are divided by 255
// with rounding, which gives the same bytes as the float path for blending and colour products.

inline uint32_t Div255(uint32_t x) {  // round(x / 255) for x up to 255 × 255
  x += 128;
  return (x + (x >> 8)) >> 8;
}

template <PixelFormat F>
inline uint32_t LoadWord(const uint8_t* row, uint32_t x) {
  uint32_t word;
  std::memcpy(&word, row + size_t{x} * 4, 4);
  if constexpr (F == PixelFormat::kArgb8888) word = __builtin_bswap32(word);
  return word;  // A<<24 | R<<16 | G<<8 | B
}

template <PixelFormat F>
inline void StoreWord(uint8_t* row, uint32_t x, uint32_t word) {
  if constexpr (F == PixelFormat::kArgb8888) word = __builtin_bswap32(word);
  std::memcpy(row + size_t{x} * 4, &word, 4);
}

// (a × (256 − w) + b × w) / 256 on all four channels, rounded.
[[gnu::always_inline]] inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t iw = 256 - w;
  const uint32_t low = (((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
  const uint32_t high = (((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w + 0x00800080) & 0xFF00FF00;
  return low | high;
}

// A factor as base + sign × source alpha, so that a pixel pays no branch for it.
struct IntegerFactor {
  int32_t base, sign;

  static IntegerFactor Of(BlendFactor factor) {
    switch (factor) {
      case BlendFactor::kZero: return {0, 0};
      case BlendFactor::kOne: return {255, 0};
      case BlendFactor::kSourceAlpha: return {0, 1};
      case BlendFactor::kOneMinusSourceAlpha: return {255, -1};
    }
    return {255, 0};
  }
  uint32_t At(uint32_t source_alpha) const { return uint32_t(base + sign * int32_t(source_alpha)); }
};

struct IntegerBlend {
  bool enabled;
  IntegerFactor colour_source, colour_destination, alpha_source, alpha_destination;
};

inline uint32_t BlendChannel(uint32_t s, uint32_t fs, uint32_t d, uint32_t fd) {
  const uint32_t x = s * fs + d * fd;
  return x >= 255 * 255 ? 255 : Div255(x);
}

[[gnu::always_inline]] inline uint32_t BlendWords(const IntegerBlend& blend, uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24;
  const uint32_t cs = blend.colour_source.At(sa), cd = blend.colour_destination.At(sa);
  const uint32_t alpha = BlendChannel(sa, blend.alpha_source.At(sa), d >> 24, blend.alpha_destination.At(sa)) << 24;
  if (cs + cd <= 255) {  // no channel can pass 255: red and blue, then green, two at a time
    uint32_t rb = (s & 0x00FF00FF) * cs + (d & 0x00FF00FF) * cd + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    const uint32_t g = ((s >> 8) & 0xFF) * cs + ((d >> 8) & 0xFF) * cd;
    return alpha | rb | Div255(g) << 8;
  }
  return alpha | BlendChannel((s >> 16) & 0xFF, cs, (d >> 16) & 0xFF, cd) << 16 |
         BlendChannel((s >> 8) & 0xFF, cs, (d >> 8) & 0xFF, cd) << 8 | BlendChannel(s & 0xFF, cs, d & 0xFF, cd);
}

struct IntegerSpanContext {
  const Sampler* sampler;
  bool alpha_only;
  IntegerBlend blend;
};

using IntegerSpanFunction = void (*)(const IntegerSpanContext&, const Span&, uint8_t* row, int x0);

// 16.16 fixed point for texel positions; false when the span's positions do not fit.
inline bool ToFixed(float start, float step, int count, int32_t& fixed_start, int32_t& fixed_step) {
  constexpr float kLimit = 16384.0f;
  const float end = start + step * float(count);
  if (!(std::fabs(start) < kLimit) || !(std::fabs(end) < kLimit)) return false;
  fixed_start = int32_t(std::lround(start * 65536.0f));
  fixed_step = int32_t(std::lround(step * 65536.0f));
  return true;
}

template <PixelFormat Texture, PixelFormat Target, Filter Mode>
void IntegerTexturedSpan(const IntegerSpanContext& context, const Span& span, uint8_t* row, int x0) {
  const Sampler& s = *context.sampler;
  const float bias = Mode == Filter::kLinear ? 0.5f : 0.0f;
  int32_t fu, du, fv, dv;
  if (!ToFixed(span.start.u * s.widthf - bias, span.step.u * s.widthf, span.count, fu, du) ||
      !ToFixed(span.start.v * s.heightf - bias, span.step.v * s.heightf, span.count, fv, dv)) {
    fu = du = fv = dv = 0;  // out of any sensible range: the first texel
  }
  // Whole span inside the texture (both taps of a linear fetch): no addressing per pixel.
  const int margin = Mode == Filter::kLinear ? 1 : 0;
  const int32_t last_u = fu + du * (span.count - 1), last_v = fv + dv * (span.count - 1);
  const bool inside = std::min(fu, last_u) >= 0 && (std::max(fu, last_u) >> 16) + margin < s.width &&
                      std::min(fv, last_v) >= 0 && (std::max(fv, last_v) >> 16) + margin < s.height;
  const bool white = span.step.r == 0.0f && span.step.g == 0.0f && span.step.b == 0.0f && span.step.a == 0.0f &&
                     span.start.r >= 1.0f && span.start.g >= 1.0f && span.start.b >= 1.0f && span.start.a >= 1.0f;
  const bool alpha_only = context.alpha_only;
  for (int i = 0; i < span.count; ++i, fu += du, fv += dv) {
    const int tx = fu >> 16, ty = fv >> 16;
    uint32_t texel;
    if constexpr (Mode == Filter::kPoint) {
      const int x = inside ? tx : Address(tx, s.width, s.address_u);
      const int y = inside ? ty : Address(ty, s.height, s.address_v);
      texel = LoadWord<Texture>(s.Row(y), uint32_t(x));
    } else {
      int xa = tx, xb = tx + 1, ya = ty, yb = ty + 1;
      if (!inside) {
        xa = Address(tx, s.width, s.address_u);
        xb = Address(tx + 1, s.width, s.address_u);
        ya = Address(ty, s.height, s.address_v);
        yb = Address(ty + 1, s.height, s.address_v);
      }
      const uint32_t wx = uint32_t((fu >> 8) & 0xFF), wy = uint32_t((fv >> 8) & 0xFF);
      const uint8_t* top = s.Row(ya);
      const uint8_t* bottom = s.Row(yb);
      // Down, then across (the order of the vector path, which rounds the same way).
      const uint32_t left = Lerp(LoadWord<Texture>(top, uint32_t(xa)), LoadWord<Texture>(bottom, uint32_t(xa)), wy);
      const uint32_t right = Lerp(LoadWord<Texture>(top, uint32_t(xb)), LoadWord<Texture>(bottom, uint32_t(xb)), wy);
      texel = Lerp(left, right, wx);
    }
    uint32_t colour = texel;
    if (!white || alpha_only) {
      const Colour c = VertexColour(span, i);
      const uint32_t r = ToByte(c.r), g = ToByte(c.g), b = ToByte(c.b), a = ToByte(c.a);
      const uint32_t alpha = Div255((texel >> 24) * a);
      colour = alpha_only ? (alpha << 24 | r << 16 | g << 8 | b)
                          : (alpha << 24 | Div255(((texel >> 16) & 0xFF) * r) << 16 |
                             Div255(((texel >> 8) & 0xFF) * g) << 8 | Div255((texel & 0xFF) * b));
    }
    const uint32_t x = uint32_t(x0 + i);
    StoreWord<Target>(row, x, context.blend.enabled ? BlendWords(context.blend, colour, LoadWord<Target>(row, x))
                                                    : colour);
  }
}

#if defined(__SSE2__)
// The linear textured span with texture and target in the same 32-bit layout, four channels at a time in
// 16-bit lanes (the same arithmetic as the scalar path, so the same bytes). Spans that reach past the
// texture's edge address each tap.
template <PixelFormat Format>
void VectorLinearSpan(const IntegerSpanContext& context, const Span& span, uint8_t* row, int x0) {
  const Sampler& s = *context.sampler;
  int32_t fu, du, fv, dv;
  const bool fixed = ToFixed(span.start.u * s.widthf - 0.5f, span.step.u * s.widthf, span.count, fu, du) &&
                     ToFixed(span.start.v * s.heightf - 0.5f, span.step.v * s.heightf, span.count, fv, dv);
  if (!fixed) {
    IntegerTexturedSpan<Format, Format, Filter::kLinear>(context, span, row, x0);
    return;
  }
  // Lane of alpha within a pixel's four (memory order: A R G B big-endian, B G R A in host words).
  constexpr int kAlphaLane = Format == PixelFormat::kArgb8888 ? 0 : 3;
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi16(128);
  auto div255 = [&](__m128i x) {  // round(x / 255) per lane, 255 from 255 × 255 up
    x = _mm_adds_epu16(x, round);
    return _mm_srli_epi16(_mm_adds_epu16(x, _mm_srli_epi16(x, 8)), 8);
  };
  auto lanes = [](int16_t alpha, int16_t colour) {
    return kAlphaLane == 0 ? _mm_setr_epi16(alpha, colour, colour, colour, alpha, colour, colour, colour)
                           : _mm_setr_epi16(colour, colour, colour, alpha, colour, colour, colour, alpha);
  };
  const IntegerBlend& blend = context.blend;
  const __m128i source_base = lanes(int16_t(blend.alpha_source.base), int16_t(blend.colour_source.base));
  const __m128i source_sign = lanes(int16_t(blend.alpha_source.sign), int16_t(blend.colour_source.sign));
  const __m128i destination_base =
      lanes(int16_t(blend.alpha_destination.base), int16_t(blend.colour_destination.base));
  const __m128i destination_sign =
      lanes(int16_t(blend.alpha_destination.sign), int16_t(blend.colour_destination.sign));
  const bool white = span.step.r == 0.0f && span.step.g == 0.0f && span.step.b == 0.0f && span.step.a == 0.0f &&
                     span.start.r >= 1.0f && span.start.g >= 1.0f && span.start.b >= 1.0f && span.start.a >= 1.0f;
  const bool modulate = !white || context.alpha_only;
  // Alpha-only textures keep only their alpha: their colour lanes read as 255.
  const __m128i colour_mask = context.alpha_only ? lanes(0, 255) : zero;

  // Weights stay the same along a span that steps whole texels (axis-aligned, one to one): made once.
  auto vertical = [](int32_t f) { return _mm_set1_epi16(int16_t((f >> 8) & 0xFF)); };
  auto horizontal = [](int32_t f) {
    const int16_t w = int16_t((f >> 8) & 0xFF), iw = int16_t(256 - w);
    return _mm_setr_epi16(iw, iw, iw, iw, w, w, w, w);
  };
  const bool fixed_wy = (dv & 0xFFFF) == 0, fixed_wx = (du & 0xFFFF) == 0;
  __m128i wy = vertical(fv), wx = horizontal(fu);
  const __m128i full = _mm_set1_epi16(256);
  for (int i = 0; i < span.count; ++i, fu += du, fv += dv) {
    const int tx = fu >> 16, ty = fv >> 16;
    if (!fixed_wy) wy = vertical(fv);
    if (!fixed_wx) wx = horizontal(fu);
    __m128i upper, lower;
    if (uint32_t(tx) < uint32_t(s.width - 1) && uint32_t(ty) < uint32_t(s.height - 1)) {
      const uint8_t* top = s.Row(ty) + size_t(tx) * 4;
      upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
      lower = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + s.pitch));
    } else {  // at or past an edge: each tap addressed
      const uint32_t xa = uint32_t(Address(tx, s.width, s.address_u)), xb = uint32_t(Address(tx + 1, s.width, s.address_u));
      const uint8_t* top = s.Row(Address(ty, s.height, s.address_v));
      const uint8_t* bottom = s.Row(Address(ty + 1, s.height, s.address_v));
      upper = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(LoadWord<PixelFormat::kHostArgb>(top, xa))),
                                 _mm_cvtsi32_si128(int(LoadWord<PixelFormat::kHostArgb>(top, xb))));
      lower = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(LoadWord<PixelFormat::kHostArgb>(bottom, xa))),
                                 _mm_cvtsi32_si128(int(LoadWord<PixelFormat::kHostArgb>(bottom, xb))));
    }
    upper = _mm_unpacklo_epi8(upper, zero);
    lower = _mm_unpacklo_epi8(lower, zero);
    // Down, then across: (a × (256 − w) + b × w + 128) / 256.
    __m128i column = _mm_add_epi16(_mm_mullo_epi16(upper, _mm_sub_epi16(full, wy)), _mm_mullo_epi16(lower, wy));
    column = _mm_srli_epi16(_mm_add_epi16(column, round), 8);
    __m128i across = _mm_mullo_epi16(column, wx);
    across = _mm_add_epi16(across, _mm_srli_si128(across, 8));
    __m128i texel = _mm_srli_epi16(_mm_add_epi16(across, round), 8);  // lanes 0..3
    if (modulate) {
      const Colour c = VertexColour(span, i);
      const int16_t r = int16_t(ToByte(c.r)), g = int16_t(ToByte(c.g)), b = int16_t(ToByte(c.b)),
                    a = int16_t(ToByte(c.a));
      const __m128i colour = kAlphaLane == 0 ? _mm_setr_epi16(a, r, g, b, 0, 0, 0, 0)
                                             : _mm_setr_epi16(b, g, r, a, 0, 0, 0, 0);
      texel = div255(_mm_mullo_epi16(_mm_or_si128(texel, colour_mask), colour));
    }
    uint8_t* target = row + size_t(x0 + i) * 4;
    __m128i result = texel;
    if (blend.enabled) {
      const __m128i destination = _mm_unpacklo_epi8(_mm_cvtsi32_si128(LoadWord<PixelFormat::kHostArgb>(target, 0)), zero);
      const __m128i alpha = _mm_shufflelo_epi16(texel, _MM_SHUFFLE(kAlphaLane, kAlphaLane, kAlphaLane, kAlphaLane));
      const __m128i fs = _mm_add_epi16(source_base, _mm_mullo_epi16(source_sign, alpha));
      const __m128i fd = _mm_add_epi16(destination_base, _mm_mullo_epi16(destination_sign, alpha));
      result = div255(_mm_adds_epu16(_mm_mullo_epi16(texel, fs), _mm_mullo_epi16(destination, fd)));
    }
    const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(result, zero)));
    std::memcpy(target, &bytes, 4);
  }
}
#endif

template <PixelFormat Texture, PixelFormat Target>
IntegerSpanFunction SelectIntegerSpanFor(Filter filter) {
#if defined(__SSE2__)
  if constexpr (Texture == Target) {
    if (filter == Filter::kLinear) return VectorLinearSpan<Texture>;
  }
#endif
  return filter == Filter::kPoint ? IntegerTexturedSpan<Texture, Target, Filter::kPoint>
                                  : IntegerTexturedSpan<Texture, Target, Filter::kLinear>;
}

// The integer path when the draw qualifies, null otherwise.
IntegerSpanFunction SelectIntegerSpan(PixelShaderRole role, const Sampler& s, PixelFormat target) {
  if (role != PixelShaderRole::kTexturedTimesColour && role != PixelShaderRole::kTexturedFallback) return nullptr;
  if (!s.texels) return nullptr;
  const bool texture_words = s.format == PixelFormat::kArgb8888 || s.format == PixelFormat::kHostArgb;
  const bool target_words = target == PixelFormat::kArgb8888 || target == PixelFormat::kHostArgb;
  if (!texture_words || !target_words) return nullptr;
  const bool texture_big = s.format == PixelFormat::kArgb8888, target_big = target == PixelFormat::kArgb8888;
  if (texture_big && target_big) return SelectIntegerSpanFor<PixelFormat::kArgb8888, PixelFormat::kArgb8888>(s.filter);
  if (texture_big) return SelectIntegerSpanFor<PixelFormat::kArgb8888, PixelFormat::kHostArgb>(s.filter);
  if (target_big) return SelectIntegerSpanFor<PixelFormat::kHostArgb, PixelFormat::kArgb8888>(s.filter);
  return SelectIntegerSpanFor<PixelFormat::kHostArgb, PixelFormat::kHostArgb>(s.filter);
}

// ---- rasterisation ---------------------------------------------------------------------------------

struct ScreenVertex {
  float x, y;
  Attributes attributes;
};

struct ClipRect {
  int x0, y0, x1, y1;  // half-open
};

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

class Rasteriser {
 public:
  Rasteriser(const DrawState& state, Shading& shading, ClipRect clip)
      : state_(state), shading_(shading), clip_(clip),
        centre_(state.half_pixel_state ? 0.5f : 0.0f),
        writer_(SelectWriter(state.target.format)), blend_(DecodeBlend(state.blend)) {
    integer_context_.sampler = &shading.sampler;
    integer_context_.alpha_only = shading.alpha_only;
    integer_context_.blend = {blend_.enabled, IntegerFactor::Of(blend_.colour_source),
                              IntegerFactor::Of(blend_.colour_destination), IntegerFactor::Of(blend_.alpha_source),
                              IntegerFactor::Of(blend_.alpha_destination)};
  }

  void Triangle(ScreenVertex a, ScreenVertex b, ScreenVertex c);
  void Line(const ScreenVertex& a, const ScreenVertex& b);

 private:
  // Picks the filter of the primitive (minification when a pixel step covers more than one texel) and
  // the span shader that goes with it.
  void Prepare(float texels_per_pixel) {
    Sampler& s = shading_.sampler;
    s.filter = texels_per_pixel > 1.0f ? s.min_filter : s.mag_filter;
    shade_ = SelectShader(state_.pixel_shader, s);
    integer_span_ = SelectIntegerSpan(state_.pixel_shader, s, state_.target.format);
  }
  void Emit(int y, int x0, const Span& span) {
    uint8_t* row = state_.target.texels + size_t(y) * state_.target.pitch;
    if (integer_span_) {
      integer_span_(integer_context_, span, row, x0);
      return;
    }
    if (buffer_.size() < size_t(span.count)) buffer_.resize(size_t(clip_.x1 - clip_.x0));
    shade_(shading_, span, buffer_.data());
    writer_(blend_, row, x0, span.count, buffer_.data());
  }

  const DrawState& state_;
  Shading& shading_;
  ClipRect clip_;
  float centre_;
  WriteSpanFunction writer_;
  Blending blend_;
  ShadeSpan shade_ = nullptr;
  IntegerSpanFunction integer_span_ = nullptr;
  IntegerSpanContext integer_context_{};
  std::vector<Colour> buffer_;  // the float path's colours of one span (made on first use)
};

inline bool InRange(float v) { return v > -kPositionLimit && v < kPositionLimit; }

void Rasteriser::Triangle(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
  if (!InRange(a.x) || !InRange(a.y) || !InRange(b.x) || !InRange(b.y) || !InRange(c.x) || !InRange(c.y)) {
    WarnOnce("primitive outside the drawable range dropped", 0);
    return;
  }
  auto fixed = [](float v) { return int64_t(std::llround(double(v) * kSubpixelSteps)); };
  int64_t x[3] = {fixed(a.x), fixed(b.x), fixed(c.x)};
  int64_t y[3] = {fixed(a.y), fixed(b.y), fixed(c.y)};
  int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return;
  if (area < 0) {  // no culling: both windings draw
    std::swap(b, c);
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
    area = -area;
  }
  const ScreenVertex* v[3] = {&a, &b, &c};

  // Attribute planes over positions in pixels.
  const double px0 = double(x[0]) / kSubpixelSteps, py0 = double(y[0]) / kSubpixelSteps;
  const double ex1 = double(x[1] - x[0]) / kSubpixelSteps, ey1 = double(y[1] - y[0]) / kSubpixelSteps;
  const double ex2 = double(x[2] - x[0]) / kSubpixelSteps, ey2 = double(y[2] - y[0]) / kSubpixelSteps;
  const double area_pixels = ex1 * ey2 - ey1 * ex2;
  auto plane = [&](float Attributes::*field, double& dx, double& dy) {
    const double a0 = v[0]->attributes.*field;
    const double d1 = v[1]->attributes.*field - a0, d2 = v[2]->attributes.*field - a0;
    dx = (d1 * ey2 - d2 * ey1) / area_pixels;
    dy = (d2 * ex1 - d1 * ex2) / area_pixels;
  };
  Attributes ddx{}, ddy{};
  double gx[6], gy[6];
  float Attributes::*fields[6] = {&Attributes::u, &Attributes::v, &Attributes::r,
                                  &Attributes::g, &Attributes::b, &Attributes::a};
  for (int i = 0; i < 6; ++i) {
    plane(fields[i], gx[i], gy[i]);
    ddx.*fields[i] = float(gx[i]);
    ddy.*fields[i] = float(gy[i]);
  }
  const Sampler& s = shading_.sampler;
  const double texels_x = std::hypot(gx[0] * s.widthf, gx[1] * s.heightf);
  const double texels_y = std::hypot(gy[0] * s.widthf, gy[1] * s.heightf);
  Prepare(float(std::max(texels_x, texels_y)));

  // Edge functions E(p) = (xb − xa)(py − ya) − (yb − ya)(px − xa), positive inside; pixels exactly on an
  // edge belong to the triangle when the edge is a top edge (horizontal, going right) or a left edge
  // (going up).
  struct Edge {
    int64_t dx, dy, xa, ya, bias;
  };
  Edge edges[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    Edge& e = edges[i];
    e.dx = x[j] - x[i];
    e.dy = y[j] - y[i];
    e.xa = x[i];
    e.ya = y[i];
    const bool top_left = (e.dy == 0 && e.dx > 0) || e.dy < 0;
    e.bias = top_left ? 0 : -1;
  }
  const int64_t centre = int64_t(centre_ * kSubpixelSteps);
  const int64_t min_y = std::min({y[0], y[1], y[2]}), max_y = std::max({y[0], y[1], y[2]});
  const int64_t row_first = std::max<int64_t>(clip_.y0, FloorDiv(min_y - centre, kSubpixelSteps));
  const int64_t row_last = std::min<int64_t>(clip_.y1 - 1, CeilDiv(max_y - centre, kSubpixelSteps));
  for (int64_t row = row_first; row <= row_last; ++row) {
    const int64_t sy = row * kSubpixelSteps + centre;
    int64_t first = clip_.x0, last = clip_.x1 - 1;
    for (const Edge& e : edges) {
      // E at pixel column px: base + slope × px.
      const int64_t slope = -e.dy * kSubpixelSteps;
      const int64_t base = e.dx * (sy - e.ya) - e.dy * (centre - e.xa) + e.bias;
      if (slope > 0) {
        first = std::max(first, CeilDiv(-base, slope));
      } else if (slope < 0) {
        last = std::min(last, FloorDiv(base, -slope));
      } else if (base < 0) {
        first = last + 1;
      }
    }
    if (first > last) continue;
    const double sample_x = double(first) + centre_ - px0;
    const double sample_y = double(row) + centre_ - py0;
    Span span;
    span.count = int(last - first + 1);
    span.step = ddx;
    for (int i = 0; i < 6; ++i) {
      span.start.*fields[i] = float(double(v[0]->attributes.*fields[i]) + gx[i] * sample_x + gy[i] * sample_y);
    }
    Emit(int(row), int(first), span);
  }
}

void Rasteriser::Line(const ScreenVertex& a, const ScreenVertex& b) {
  if (!InRange(a.x) || !InRange(a.y) || !InRange(b.x) || !InRange(b.y)) {
    WarnOnce("primitive outside the drawable range dropped", 0);
    return;
  }
  const float dx = b.x - a.x, dy = b.y - a.y;
  const int steps = int(std::lround(std::max(std::fabs(dx), std::fabs(dy))));
  if (steps == 0) return;
  const float inverse = 1.0f / float(steps);
  const Sampler& s = shading_.sampler;
  const float du = (b.attributes.u - a.attributes.u) * inverse, dv = (b.attributes.v - a.attributes.v) * inverse;
  Prepare(std::hypot(du * s.widthf, dv * s.heightf));
  for (int k = 0; k < steps; ++k) {  // the last pixel belongs to the next segment
    const float t = float(k) * inverse;
    const int px = int(std::floor(a.x + dx * t - centre_ + 0.5f));
    const int py = int(std::floor(a.y + dy * t - centre_ + 0.5f));
    if (px < clip_.x0 || px >= clip_.x1 || py < clip_.y0 || py >= clip_.y1) continue;
    Span span{};
    span.count = 1;
    const Attributes& p = a.attributes;
    const Attributes& q = b.attributes;
    span.start = {p.u + (q.u - p.u) * t, p.v + (q.v - p.v) * t, p.r + (q.r - p.r) * t,
                  p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
    Emit(py, px, span);
  }
}

// ---- vertices --------------------------------------------------------------------------------------

ScreenVertex DecodeVertex(const DrawState& state, const VertexLayout& layout, const uint8_t* p) {
  ScreenVertex out{};
  float x = LoadBE<float>(p + layout.position), y = LoadBE<float>(p + layout.position + 4);
  float w = layout.position_components == 4 ? LoadBE<float>(p + layout.position + 12) : 1.0f;
  if (state.viewport_transform) {
    const Viewport& vp = state.viewport;
    const float inverse_w = 1.0f / w;
    x = float(vp.x) + (x * inverse_w + 1.0f) * 0.5f * float(vp.width);
    y = float(vp.y) + (1.0f - y * inverse_w) * 0.5f * float(vp.height);
  }
  out.x = x;
  out.y = y;
  const Colour colour = layout.colour >= 0 ? FromArgbWord(LoadBE<uint32_t>(p + layout.colour)) : kOpaqueWhite;
  out.attributes.r = colour.r;
  out.attributes.g = colour.g;
  out.attributes.b = colour.b;
  out.attributes.a = colour.a;
  if (layout.texcoord >= 0) {
    out.attributes.u = LoadBE<float>(p + layout.texcoord);
    out.attributes.v = LoadBE<float>(p + layout.texcoord + 4);
  }
  return out;
}

Sampler MakeSampler(const SamplerState& state) {
  Sampler s;
  s.address_u = state.address_u;
  s.address_v = state.address_v;
  s.min_filter = state.min_filter;
  s.mag_filter = state.mag_filter;
  if (!Usable(state.texture)) return s;
  if (state.texture.format == PixelFormat::kDepth) {
    WarnOnce("depth surface bound as a texture reads as transparent black", 0);
  }
  s.texels = state.texture.texels;
  s.pitch = state.texture.pitch;
  s.width = int(state.texture.width);
  s.height = int(state.texture.height);
  s.widthf = float(s.width);
  s.heightf = float(s.height);
  s.format = state.texture.format;
  return s;
}

}  // namespace

// ---- the back end's operations ---------------------------------------------------------------------

void SoftwareBackend::Clear(const ClearRequest& request) {
  if ((request.flags & kClearColour) && Usable(request.colour)) {
    const ImageView& view = request.colour;
    const Colour c{request.colour_value[0], request.colour_value[1], request.colour_value[2],
                   request.colour_value[3]};
    if (view.format == PixelFormat::kDepth) {
      WarnOnce("colour clear of a depth surface ignored", 0);
    } else {
      for (uint32_t x = 0; x < view.width; ++x) StoreAny(view, x, 0, c);
      const size_t row_bytes = size_t{view.width} * BytesPerTexel(view.format);
      for (uint32_t y = 1; y < view.height; ++y) {
        std::memcpy(view.texels + size_t{y} * view.pitch, view.texels, row_bytes);
      }
    }
  }
  const bool depth = request.flags & kClearDepth, stencil = request.flags & kClearStencil;
  if ((depth || stencil) && Usable(request.depth)) {
    const ImageView& view = request.depth;
    if (view.format != PixelFormat::kDepth) {
      WarnOnce("depth clear of a colour surface ignored", uint32_t(view.format));
      return;
    }
    const double clamped = std::clamp(double(request.depth_value), 0.0, 1.0);
    const uint32_t depth_bits = uint32_t(std::lround(clamped * 0xFFFFFF)) << 8;
    const uint32_t stencil_bits = request.stencil_value & 0xFF;
    const uint32_t keep = (depth ? 0u : 0xFFFFFF00u) | (stencil ? 0u : 0xFFu);
    const uint32_t value = (depth ? depth_bits : 0u) | (stencil ? stencil_bits : 0u);
    for (uint32_t y = 0; y < view.height; ++y) {
      uint8_t* row = view.texels + size_t{y} * view.pitch;
      for (uint32_t x = 0; x < view.width; ++x) {
        uint8_t* p = row + size_t{x} * 4;
        StoreBE<uint32_t>(p, (LoadBE<uint32_t>(p) & keep) | value);
      }
    }
  }
}

void SoftwareBackend::Draw(const DrawState& state, PrimitiveType type, uint32_t count, uint32_t stride,
                           std::span<const uint8_t> vertices) {
  if (count == 0 || !Usable(state.target)) return;
  if (state.vertex_shader == VertexShaderRole::kNone || state.pixel_shader == PixelShaderRole::kNone) return;
  if (state.target.format == PixelFormat::kDepth) {
    WarnOnce("draw into a depth surface ignored", 0);
    return;
  }
  const uint32_t raw_type = uint32_t(type);
  if (raw_type < uint32_t(PrimitiveType::kLineStrip) || raw_type > uint32_t(PrimitiveType::kTriangleStrip)) {
    WarnOnce("unsupported primitive type: nothing drawn", raw_type);
    return;
  }
  if (stride == 0 || uint64_t{count} * stride > vertices.size()) {
    GfxLog().warn("software back end: {} vertices of {} bytes do not fit the {} bytes given: nothing drawn", count,
                  stride, vertices.size());
    return;
  }
  const VertexLayout layout = DecodeVertexLayout(state.declaration, stride);
  if (layout.ignored_elements != 0) WarnOnce("vertex elements ignored", layout.ignored_elements);
  if (!layout.has_position()) {
    WarnOnce("declaration without a usable position: nothing drawn", uint32_t(state.declaration.size()));
    return;
  }

  ClipRect clip{0, 0, int(std::min<uint32_t>(state.target.width, 1u << 30)),
                int(std::min<uint32_t>(state.target.height, 1u << 30))};
  if (state.viewport.width > 0 && state.viewport.height > 0) {
    const int64_t vx1 = int64_t{state.viewport.x} + state.viewport.width;
    const int64_t vy1 = int64_t{state.viewport.y} + state.viewport.height;
    clip.x0 = std::max(clip.x0, state.viewport.x);
    clip.y0 = std::max(clip.y0, state.viewport.y);
    clip.x1 = int(std::min<int64_t>(clip.x1, vx1));
    clip.y1 = int(std::min<int64_t>(clip.y1, vy1));
  }
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;

  std::vector<ScreenVertex> screen(count);
  for (uint32_t i = 0; i < count; ++i) {
    screen[i] = DecodeVertex(state, layout, vertices.data() + size_t{i} * stride);
  }

  Shading shading;
  shading.state = &state;
  shading.sampler = MakeSampler(state.samplers[0]);
  shading.alpha_only = state.pixel_constants[kAlphaOnlyRegister][0] >= 0.5f;
  Rasteriser raster(state, shading, clip);

  switch (type) {
    case PrimitiveType::kLineStrip:
      for (uint32_t i = 0; i + 1 < count; ++i) raster.Line(screen[i], screen[i + 1]);
      break;
    case PrimitiveType::kTriangleList:
      for (uint32_t i = 0; i + 2 < count; i += 3) raster.Triangle(screen[i], screen[i + 1], screen[i + 2]);
      break;
    case PrimitiveType::kTriangleFan:
      for (uint32_t i = 1; i + 1 < count; ++i) raster.Triangle(screen[0], screen[i], screen[i + 1]);
      break;
    case PrimitiveType::kTriangleStrip:
      for (uint32_t i = 0; i + 2 < count; ++i) raster.Triangle(screen[i], screen[i + 1], screen[i + 2]);
      break;
  }
}

void SoftwareBackend::Resolve(const ImageView& source, const ImageView& destination) {
  if (!Usable(source) || !Usable(destination)) return;
  if (source.format == PixelFormat::kDepth || destination.format == PixelFormat::kDepth) {
    WarnOnce("resolve of a depth surface ignored", 0);
    return;
  }
  const uint32_t width = std::min(source.width, destination.width);
  const uint32_t height = std::min(source.height, destination.height);
  if (source.format == destination.format) {
    const size_t row_bytes = size_t{width} * BytesPerTexel(source.format);
    for (uint32_t y = 0; y < height; ++y) {
      std::memmove(destination.texels + size_t{y} * destination.pitch, source.texels + size_t{y} * source.pitch,
                   row_bytes);
    }
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) StoreAny(destination, x, y, LoadAny(source, x, y));
  }
}

}  // namespace rex::gfx
