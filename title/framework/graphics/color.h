// The framework's colour value: four integer channels, copied by value as 16 bytes.
#pragma once

#include <cstdint>

#include "rex/be.h"
#include "rex/layout.h"

namespace title::framework {

using rex::be;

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

// Opaque white: the colour image draws pass when they are not tinted.
inline constexpr uint32_t kColorWhiteAddress = 0x827D2D34;

}  // namespace title::framework
