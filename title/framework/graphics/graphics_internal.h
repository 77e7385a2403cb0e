// Shared helpers of the drawing context's source files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/graphics/graphics.h"
#include "rex/calls.h"
#include "rex/numeric.h"
#include "rex/ppc_context.h"

namespace title::framework::detail {

// x' of a destination coordinate: the int in float plus the translation in float, truncated toward
// zero with saturation.
inline int32_t Translated(int32_t value, float translation) {
  return rex::TruncateToInt32(static_cast<float>(static_cast<float>(value) + translation));
}

inline GuestPtr<Rect> ClipOf(GuestPtr<Graphics> g) {
  return GuestPtr<Rect>(g.address() + offsetof(Graphics, clipRect));
}
inline GuestPtr<Color> ColorOf(GuestPtr<Graphics> g) {
  return GuestPtr<Color>(g.address() + offsetof(Graphics, color));
}
// The tint of image drawing: the colour when images are tinted, else the neutral white.
inline GuestPtr<Color> TintOf(GuestPtr<Graphics> g) { return g->colorizeImages ? ColorOf(g) : ColorWhite(); }

// Temporary guest records of one drawing call, on the guest stack of the calling thread.
class Scratch {
 public:
  Scratch() : frame_(rex::CallingContext()) {}
  GuestPtr<Rect> NewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const GuestPtr<Rect> r = frame_.Allocate<Rect>();
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
    return r;
  }
  GuestPtr<FRect> NewFRect(float x, float y, float width, float height) {
    const GuestPtr<FRect> r = frame_.Allocate<FRect>();
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
    return r;
  }
  template <typename T>
  GuestPtr<T> New() {
    return frame_.Allocate<T>();
  }
  // The overlap of r and the context's clip rectangle, in a new record.
  GuestPtr<Rect> Clipped(GuestPtr<Graphics> g, GuestPtr<Rect> r) {
    const GuestPtr<Rect> out = frame_.Allocate<Rect>();
    RectIntersect(out, r, ClipOf(g));
    return out;
  }

 private:
  rex::GuestFrame frame_;
};

}  // namespace title::framework::detail
