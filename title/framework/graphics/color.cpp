// The colour record's constructors, readers, comparisons and packing.
#include "framework/graphics/color.h"

#include <algorithm>

#include "rex/image.h"
#include "rex/numeric.h"

namespace title::framework {

namespace {

// Opaque white, the neutral tint of image drawing.
const rex::image::Data kColorWhite{kColorWhiteAddress, rex::image::Words({255, 255, 255, 255}), "Color::White"};
// A fraction of 1 gives full alpha.
const rex::image::Data kColorAlphaScale{kColorAlphaScaleAddress, rex::image::Float(255.0f), "Color alpha scale"};
// The word an out-of-range ColorComponentRef hands out.
const rex::image::SyntheticData kColorSpareComponent{rex::image::Words({0}), "Color spare component"};

int32_t Cap(int32_t value) { return std::min(value, 255); }

GuestPtr<Color> Store(GuestPtr<Color> color, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  color->red = red;
  color->green = green;
  color->blue = blue;
  color->alpha = alpha;
  return color;
}

}  // namespace

GuestPtr<Color> ColorDefaultBody(GuestPtr<Color> color) { return Store(color, 0, 0, 0, 255); }
TITLE_ENTRY(ColorDefault);

GuestPtr<Color> ColorFromArgbRawBody(GuestPtr<Color> color, uint32_t argb) {
  return Store(color, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24);
}
TITLE_ENTRY(ColorFromArgbRaw);

GuestPtr<Color> ColorFromArgbBody(GuestPtr<Color> color, uint32_t argb) {
  ColorFromArgbRawBody(color, argb);
  if (color->alpha == 0) color->alpha = 255;
  return color;
}
TITLE_ENTRY(ColorFromArgb);

GuestPtr<Color> ColorFromRgbAlphaBody(GuestPtr<Color> color, int32_t rgb, int32_t alpha) {
  return Store(color, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, alpha);
}
TITLE_ENTRY(ColorFromRgbAlpha);

GuestPtr<Color> ColorRgbBody(GuestPtr<Color> color, int32_t red, int32_t green, int32_t blue) {
  return Store(color, Cap(red), Cap(green), Cap(blue), 255);
}
TITLE_ENTRY(ColorRgb);

GuestPtr<Color> ColorRgbaBody(GuestPtr<Color> color, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  return Store(color, Cap(red), Cap(green), Cap(blue), Cap(alpha));
}
TITLE_ENTRY(ColorRgba);

GuestPtr<Color> ColorFromBgraBytesBody(GuestPtr<Color> color, GuestPtr<uint8_t> bytes) {
  return Store(color, bytes[2], bytes[1], bytes[0], bytes[3]);
}
TITLE_ENTRY(ColorFromBgraBytes);

GuestPtr<Color> ColorFromRgbBytesBody(GuestPtr<Color> color, GuestPtr<uint8_t> bytes) {
  return Store(color, bytes[0], bytes[1], bytes[2], 255);
}
TITLE_ENTRY(ColorFromRgbBytes);

GuestPtr<Color> ColorOpaqueCopyBody(GuestPtr<Color> color, GuestPtr<Color> other) {
  return Store(color, other->red, other->green, other->blue, 255);
}
TITLE_ENTRY(ColorOpaqueCopy);

GuestPtr<Color> ColorWhiteAlphaBody(GuestPtr<Color> color, float fraction) {
  const float scale = *GuestPtr<be<float>>(kColorAlphaScaleAddress);
  return Store(color, 255, 255, 255, Cap(rex::TruncateToInt32(fraction * scale)));
}
TITLE_ENTRY(ColorWhiteAlpha);

int32_t ColorGetRedBody(GuestPtr<Color> color) { return color->red; }
TITLE_ENTRY(ColorGetRed);
int32_t ColorGetGreenBody(GuestPtr<Color> color) { return color->green; }
TITLE_ENTRY(ColorGetGreen);
int32_t ColorGetBlueBody(GuestPtr<Color> color) { return color->blue; }
TITLE_ENTRY(ColorGetBlue);
int32_t ColorGetAlphaBody(GuestPtr<Color> color) { return color->alpha; }
TITLE_ENTRY(ColorGetAlpha);

GuestPtr<be<int32_t>> ColorComponentRefBody(GuestPtr<Color> color, int32_t index) {
  if (static_cast<uint32_t>(index) > 3) return kColorSpareComponent.As<be<int32_t>>();
  return GuestPtr<be<int32_t>>(color.address() + 4 * static_cast<uint32_t>(index));
}
TITLE_ENTRY(ColorComponentRef);

int32_t ColorComponentValueBody(GuestPtr<Color> color, int32_t index) {
  switch (index) {
    case 0: return color->red;
    case 1: return color->green;
    case 2: return color->blue;
    case 3: return color->alpha;
    default: return 0;
  }
}
TITLE_ENTRY(ColorComponentValue);

uint32_t ColorToArgbBody(GuestPtr<Color> color) {
  return (static_cast<uint32_t>(color->alpha) << 24) | (static_cast<uint32_t>(color->red) << 16) |
         (static_cast<uint32_t>(color->green) << 8) | static_cast<uint32_t>(color->blue);
}
TITLE_ENTRY(ColorToArgb);

GuestPtr<uint8_t> ColorToBgraBytesBody(GuestPtr<uint8_t> out, GuestPtr<Color> color) {
  out[0] = static_cast<uint8_t>(color->blue);
  out[1] = static_cast<uint8_t>(color->green);
  out[2] = static_cast<uint8_t>(color->red);
  out[3] = static_cast<uint8_t>(color->alpha);
  return out;
}
TITLE_ENTRY(ColorToBgraBytes);

uint32_t ColorEqualsBody(GuestPtr<Color> color, GuestPtr<Color> other) {
  return color->red == other->red && color->green == other->green && color->blue == other->blue &&
         color->alpha == other->alpha;
}
TITLE_ENTRY(ColorEquals);

uint32_t ColorDiffersBody(GuestPtr<Color> color, GuestPtr<Color> other) { return !ColorEqualsBody(color, other); }
TITLE_ENTRY(ColorDiffers);

}  // namespace title::framework
