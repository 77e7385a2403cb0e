// A rectangle of four signed ints: x, y, width, height.
#pragma once

#include <cstdint>

#include "rex/be.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;

struct Rect {
  be<int32_t> x;
  be<int32_t> y;
  be<int32_t> width;
  be<int32_t> height;

  static constexpr bool kGuestPlainData = true;
};
GUEST_FIELD(Rect, x, 0);
GUEST_FIELD(Rect, y, 4);
GUEST_FIELD(Rect, width, 8);
GUEST_FIELD(Rect, height, 12);
GUEST_SIZE(Rect, 16);

// out = the overlap of a and b; (0, 0, 0, 0) when its width or height would be negative. Returns out.
TITLE_IMPORT(0x821B1448, rex::GuestPtr<Rect>, RectIntersect,
             (rex::GuestPtr<Rect> out, rex::GuestPtr<Rect> a, rex::GuestPtr<Rect> b));

}  // namespace title::framework
