// The framework's colour value: four integer channels, copied by value as 16 bytes, with the operations
// that build, read, compare and pack it.
#pragma once

#include <cstdint>

#include "rex/be.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

// red, green, blue, alpha (0..255 each; wider values where an operation allows them).
struct Color {
  be<int32_t> red;
  be<int32_t> green;
  be<int32_t> blue;
  be<int32_t> alpha;

  static constexpr bool kGuestPlainData = true;
};
GUEST_FIELD(Color, red, 0);
GUEST_FIELD(Color, green, 4);
GUEST_FIELD(Color, blue, 8);
GUEST_FIELD(Color, alpha, 12);
GUEST_SIZE(Color, 16);

// The constant opaque white of the title's data: the neutral tint of untinted image drawing.
inline constexpr uint32_t kColorWhiteAddress = 0x827D2D34;
inline GuestPtr<Color> ColorWhite() { return GuestPtr<Color>(kColorWhiteAddress); }
// The float that turns a fraction into an alpha value (ColorWhiteAlpha).
inline constexpr uint32_t kColorAlphaScaleAddress = 0x82000A8C;

// Constructors: the record first, returned again.
// Red, green and blue 0, alpha 255.
TITLE_FUNCTION(0x82491858, GuestPtr<Color>, ColorDefault, (GuestPtr<Color> color));
// From 0xAARRGGBB; an alpha of 0 becomes 255.
TITLE_FUNCTION(0x82491878, GuestPtr<Color>, ColorFromArgb, (GuestPtr<Color> color, uint32_t argb));
// From 0x..RRGGBB and a separate alpha stored as given.
TITLE_FUNCTION(0x824918B8, GuestPtr<Color>, ColorFromRgbAlpha, (GuestPtr<Color> color, int32_t rgb, int32_t alpha));
// Channels above 255 become 255; alpha 255.
TITLE_FUNCTION(0x824918E0, GuestPtr<Color>, ColorRgb,
               (GuestPtr<Color> color, int32_t red, int32_t green, int32_t blue));
// Each of the four above 255 becomes 255.
TITLE_FUNCTION(0x82491928, GuestPtr<Color>, ColorRgba,
               (GuestPtr<Color> color, int32_t red, int32_t green, int32_t blue, int32_t alpha));
// From the bytes blue, green, red, alpha.
TITLE_FUNCTION(0x82491978, GuestPtr<Color>, ColorFromBgraBytes, (GuestPtr<Color> color, GuestPtr<uint8_t> bytes));
// From the bytes red, green, blue; alpha 255.
TITLE_FUNCTION(0x824919A0, GuestPtr<Color>, ColorFromRgbBytes, (GuestPtr<Color> color, GuestPtr<uint8_t> bytes));
// Red, green and blue of the other; alpha 255.
TITLE_FUNCTION(0x824919C8, GuestPtr<Color>, ColorOpaqueCopy, (GuestPtr<Color> color, GuestPtr<Color> other));
// From 0xAARRGGBB with alpha as it stands.
TITLE_FUNCTION(0x82491B88, GuestPtr<Color>, ColorFromArgbRaw, (GuestPtr<Color> color, uint32_t argb));
// White with alpha = fraction x the alpha scale, capped at 255.
TITLE_FUNCTION(0x82491BE8, GuestPtr<Color>, ColorWhiteAlpha, (GuestPtr<Color> color, float fraction));

// Readers.
TITLE_FUNCTION(0x824919F0, int32_t, ColorGetRed, (GuestPtr<Color> color));
TITLE_FUNCTION(0x824919F8, int32_t, ColorGetGreen, (GuestPtr<Color> color));
TITLE_FUNCTION(0x82491A00, int32_t, ColorGetBlue, (GuestPtr<Color> color));
TITLE_FUNCTION(0x82491A08, int32_t, ColorGetAlpha, (GuestPtr<Color> color));
// The channel by index 0..3; any other index gives one shared word that belongs to no colour.
TITLE_FUNCTION(0x82491A10, GuestPtr<be<int32_t>>, ColorComponentRef, (GuestPtr<Color> color, int32_t index));
// The channel by index 0..3; any other index gives 0.
TITLE_FUNCTION(0x82491A50, int32_t, ColorComponentValue, (GuestPtr<Color> color, int32_t index));
// (alpha << 24) | (red << 16) | (green << 8) | blue, unmasked.
TITLE_FUNCTION(0x82491A90, uint32_t, ColorToArgb, (GuestPtr<Color> color));
// The four low bytes blue, green, red, alpha written at out (the record result of the call).
TITLE_FUNCTION(0x82491AC0, GuestPtr<uint8_t>, ColorToBgraBytes, (GuestPtr<uint8_t> out, GuestPtr<Color> color));
TITLE_FUNCTION(0x82491AE8, uint32_t, ColorEquals, (GuestPtr<Color> color, GuestPtr<Color> other));
TITLE_FUNCTION(0x82491B38, uint32_t, ColorDiffers, (GuestPtr<Color> color, GuestPtr<Color> other));

}  // namespace title::framework
