// Colour conversion between RGB and the framework's 8-bit HSL form: single values, whole pixel arrays and
// the hue shift of one pixel.
#include <algorithm>
#include <cstdint>

#include "app/app_base.h"
#include "app/app_images.h"
#include "app/image_data.h"
#include "rex/numeric.h"

namespace title::app {

namespace {

// A channel as the packed word holds it.
uint32_t Channel(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

// Hue in 256ths of a sextant, lightness and saturation, unpacked (the hue quotient and the saturation
// reach 256 at the ends of their ranges).
struct Hsl {
  int32_t h, s, l;
};

Hsl ToHsl(int32_t r, int32_t g, int32_t b) {
  const int32_t max = std::max({r, g, b});
  const int32_t min = std::min({r, g, b});
  const int32_t d = max - min;
  const int32_t l = (max + min) / 2;
  if (d == 0) return {0, 0, l};
  const int32_t q = max + min < 258 ? max + min : 512 - (max + min);
  const int32_t s = d * 256 / q;
  int32_t hue;
  if (r == max) {
    hue = g == min ? 1280 + (max - b) * 256 / d : 256 + (g - max) * 256 / d;
  } else if (g == max) {
    hue = b == min ? 256 + (max - r) * 256 / d : 768 + (b - max) * 256 / d;
  } else {
    hue = r != min ? 1280 + (r - max) * 256 / d : 768 + (max - g) * 256 / d;
  }
  return {hue / 6, s, l};
}

}  // namespace

uint32_t RgbToHsl(int32_t r, int32_t g, int32_t b) {
  const Hsl hsl = ToHsl(r, g, b);
  // The hue circle has 256 steps (256 is red again); saturation tops out at 255.
  return 0xFF000000u | Channel(hsl.l) << 16 | Channel(hsl.s) << 8 | (static_cast<uint32_t>(hsl.h) & 0xFF);
}

uint32_t HslToRgb(int32_t h, int32_t s, int32_t l) {
  const int32_t v = l < 128 ? (255 + s) * l / 255 : l + s - l * s / 255;
  const int32_t y = 2 * l - v;
  const int32_t sector = 6 * h / 256;
  const int32_t f = 6 * (h - sector * 256 / 6);
  const double step = static_cast<double>(v - y) * f / data::kHueScale;
  const int32_t x = std::min(rex::TruncateToInt32(y + step), 255);
  const int32_t z = std::max(rex::TruncateToInt32(v - step), 0);
  int32_t r = v, g = x, b = y;  // sector 0, below 0 and 6 or more
  switch (sector) {
    case 1: r = z, g = v, b = y; break;
    case 2: r = y, g = v, b = x; break;
    case 3: r = y, g = z, b = v; break;
    case 4: r = x, g = y, b = v; break;
    case 5: r = v, g = y, b = z; break;
    default: break;
  }
  // Each channel stays in its own byte (out-of-range saturations would otherwise spill into the next).
  return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

namespace detail {
// The hue shift of one pixel, by the same rules (unpacked, so a saturation of 256 is kept).
uint32_t ShiftPixelHue(uint32_t pixel, int32_t delta) {
  Hsl hsl = ToHsl(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
  hsl.h += delta;
  if (hsl.h >= 256) hsl.h -= 256;
  return (pixel & 0xFF000000u) | (HslToRgb(hsl.h, hsl.s, hsl.l) & 0x00FFFFFFu);
}
}  // namespace detail

uint32_t AppBaseRgbToHslBody(GuestPtr<AppBase>, int32_t r, int32_t g, int32_t b) { return RgbToHsl(r, g, b); }
TITLE_ENTRY(AppBaseRgbToHsl);
uint32_t AppBaseHslToRgbBody(GuestPtr<AppBase>, int32_t h, int32_t s, int32_t l) { return HslToRgb(h, s, l); }
TITLE_ENTRY(AppBaseHslToRgb);

void AppBaseRgbToHslArrayBody(GuestPtr<AppBase>, GuestPtr<be<uint32_t>> source, GuestPtr<be<uint32_t>> destination,
                              int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = source.get()[i];
    destination.get()[i] = (p & 0xFF000000u) | (RgbToHsl(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF) & 0x00FFFFFFu);
  }
}
TITLE_ENTRY(AppBaseRgbToHslArray);

void AppBaseHslToRgbArrayBody(GuestPtr<AppBase>, GuestPtr<be<uint32_t>> source, GuestPtr<be<uint32_t>> destination,
                              int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = source.get()[i];
    destination.get()[i] = (p & 0xFF000000u) | (HslToRgb(p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF) & 0x00FFFFFFu);
  }
}
TITLE_ENTRY(AppBaseHslToRgbArray);

}  // namespace title::app
