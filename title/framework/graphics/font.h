// The font base class: the layout is complete; its virtual operations are declared as far as the
// application base uses them.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"

namespace title::framework {

using rex::be;
using rex::Pad;

struct Font {
  be<uint32_t> vtable;
  Pad<16> pad4;
};
GUEST_FIELD(Font, vtable, 0);
GUEST_SIZE(Font, 20);

inline constexpr uint32_t kFontVtable = 0x8205D74C;

// Byte offsets of the font's virtual slots.
namespace font_slot {
inline constexpr uint32_t kDeletingDestructor = 0;  // (font, flags): bit 0 frees the memory
inline constexpr uint32_t kGetAscent = 4;           // () -> int32
inline constexpr uint32_t kGetHeight = 16;          // () -> int32
}  // namespace font_slot

}  // namespace title::framework
