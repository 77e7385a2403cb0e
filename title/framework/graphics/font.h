// The font base class: the layout is complete; its virtual operations are declared as far as the
// application base uses them.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct Font {
  be<uint32_t> vtable;
  Pad<16> pad4;
};
GUEST_FIELD(Font, vtable, 0);
GUEST_SIZE(Font, 20);

inline constexpr uint32_t kFontVtable = 0x8205D74C;

// The font's virtual interface as far as it is used: the deleting destructor (flags bit 0 frees the
// memory), the ascent and the line height in pixels. The table is longer (up to +44 at least); the
// interface ends at the last slot used here.
#define FONT_VIRTUALS(X)                                                                       \
  X(0, DeletingDestructor, GuestPtr<Font>, (GuestPtr<Font> font, uint32_t flags), REX_NO_BASE) \
  X(4, GetAscent, int32_t, (GuestPtr<Font> font), REX_NO_BASE)                                 \
  X(16, GetHeight, int32_t, (GuestPtr<Font> font), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(FontVt, 5, FONT_VIRTUALS);

}  // namespace title::framework
