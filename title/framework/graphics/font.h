// The font base class: four vertical metrics and the virtual operations that all text measuring and
// drawing goes through. The base measures every text as empty and draws nothing; derived fonts supply
// the glyph work.
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/widgets/rect.h"
#include "rex/containers/string.h"
#include "rex/image.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct Graphics;

struct Font {
  be<uint32_t> vtable;
  be<int32_t> ascent;            // pixels from the top of the glyph cell to the baseline
  be<int32_t> ascentOverhang;    // part of the ascent a wrapped block's first line may reach above its top
  be<int32_t> height;            // height of the glyph cell (ascent + descent)
  be<int32_t> extraLineSpacing;  // added to the height to give the distance between baselines
};
GUEST_FIELD(Font, vtable, 0);
GUEST_FIELD(Font, ascent, 4);
GUEST_FIELD(Font, ascentOverhang, 8);
GUEST_FIELD(Font, height, 12);
GUEST_FIELD(Font, extraLineSpacing, 16);
GUEST_SIZE(Font, 20);

inline constexpr uint32_t kFontVtableAddress = 0x8205D74C;

// Construction: the base vtable and all four metrics 0; the copy takes the other font's metrics.
TITLE_FUNCTION(0x82474628, GuestPtr<Font>, FontConstruct, (GuestPtr<Font> font));
TITLE_FUNCTION(0x82474650, GuestPtr<Font>, FontConstructCopy, (GuestPtr<Font> font, GuestPtr<Font> other));
// Releases nothing; puts the base vtable back.
TITLE_FUNCTION(0x82474680, void, FontDestruct, (GuestPtr<Font> font));

// The base class's operations.
TITLE_FUNCTION_AUTO(GuestPtr<Font>, FontDeletingDestructor, (GuestPtr<Font> font, uint32_t flags));
TITLE_FUNCTION_AUTO(int32_t, FontGetAscent, (GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(int32_t, FontGetAscentOverhang, (GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(int32_t, FontGetDescent, (GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(int32_t, FontGetHeight, (GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(int32_t, FontGetExtraLineSpacing, (GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(int32_t, FontGetLineSpacing, (GuestPtr<Font> font));
TITLE_FUNCTION_AUTO(int32_t, FontStringWidth, (GuestPtr<Font> font, GuestPtr<rex::stl::StlWString> text));
TITLE_FUNCTION_AUTO(int32_t, FontCharWidth, (GuestPtr<Font> font, uint32_t character));
TITLE_FUNCTION_AUTO(int32_t, FontCharWidthKerned, (GuestPtr<Font> font, uint32_t character, uint32_t previous));
TITLE_FUNCTION_AUTO(void, FontDrawString,
                    (GuestPtr<Font> font, GuestPtr<Graphics> graphics, int32_t x, int32_t y,
                     GuestPtr<rex::stl::StlWString> text, GuestPtr<Color> color, GuestPtr<Rect> clip));

// The font's virtual interface. A y handed to DrawString is the baseline; characters are 16-bit
// code units passed in a word (0 for no previous character). Duplicate has no base body: each
// concrete font returns a new heap copy of itself (null when the heap is exhausted).
#define FONT_VIRTUALS(X)                                                                                     \
  X(0, DeletingDestructor, GuestPtr<Font>, (GuestPtr<Font> font, uint32_t flags), FontDeletingDestructor)    \
  X(4, GetAscent, int32_t, (GuestPtr<Font> font), FontGetAscent)                                            \
  X(8, GetAscentOverhang, int32_t, (GuestPtr<Font> font), FontGetAscentOverhang)                            \
  X(12, GetDescent, int32_t, (GuestPtr<Font> font), FontGetDescent)                                         \
  X(16, GetHeight, int32_t, (GuestPtr<Font> font), FontGetHeight)                                           \
  X(20, GetExtraLineSpacing, int32_t, (GuestPtr<Font> font), FontGetExtraLineSpacing)                       \
  X(24, GetLineSpacing, int32_t, (GuestPtr<Font> font), FontGetLineSpacing)                                 \
  X(28, StringWidth, int32_t, (GuestPtr<Font> font, GuestPtr<rex::stl::StlWString> text), FontStringWidth) \
  X(32, CharWidth, int32_t, (GuestPtr<Font> font, uint32_t character), FontCharWidth)                       \
  X(36, CharWidthKerned, int32_t, (GuestPtr<Font> font, uint32_t character, uint32_t previous),            \
    FontCharWidthKerned)                                                                                     \
  X(40, DrawString, void,                                                                                    \
    (GuestPtr<Font> font, GuestPtr<Graphics> graphics, int32_t x, int32_t y,                                 \
     GuestPtr<rex::stl::StlWString> text, GuestPtr<Color> color, GuestPtr<Rect> clip),                       \
    FontDrawString)                                                                                          \
  X(44, Duplicate, GuestPtr<Font>, (GuestPtr<Font> font), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(FontVt, 12, FONT_VIRTUALS);

extern const rex::image::Vtable kFontVtable;

}  // namespace title::framework
