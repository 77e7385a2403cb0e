// A rectangle of four signed ints: x, y, width, height.
#pragma once

#include <cstdint>

#include "rex/be.h"
#include "rex/layout.h"

namespace title::framework {

using rex::be;

struct Rect {
  be<int32_t> x;
  be<int32_t> y;
  be<int32_t> width;
  be<int32_t> height;
};
GUEST_FIELD(Rect, x, 0);
GUEST_FIELD(Rect, y, 4);
GUEST_FIELD(Rect, width, 8);
GUEST_FIELD(Rect, height, 12);
GUEST_SIZE(Rect, 16);

}  // namespace title::framework
