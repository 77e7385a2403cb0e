// The system font: a font of a named face at a point size. This platform keeps only the base data:
// it measures every text as empty and draws nothing.
#pragma once

#include <cstdint>

#include "framework/graphics/font.h"
#include "rex/containers/string.h"
#include "rex/image.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {
struct AppBase;
}

namespace title::framework {

using rex::GuestPtr;

struct SystemFont {
  using GuestBase = Font;
  Font font;
  // Two style bytes the resource manager stores from the font's description; nothing reads them.
  uint8_t resourceStyle[2];
  Pad<10> pad22;
};
GUEST_FIELD(SystemFont, font, 0);
GUEST_FIELD(SystemFont, resourceStyle, 20);
GUEST_SIZE(SystemFont, 32);

// (font storage, application, face name, point size, three style flags) -> the font. The arguments
// after the storage are ignored: the font keeps the base's zero metrics.
TITLE_FUNCTION(0x824DD5E0, GuestPtr<SystemFont>, SystemFontConstruct,
               (GuestPtr<SystemFont> font, GuestPtr<app::AppBase> app, GuestPtr<rex::stl::StlString> faceName,
                int32_t size, uint32_t styleFlag1, uint32_t styleFlag2, uint32_t styleFlag3));

TITLE_FUNCTION_AUTO(GuestPtr<SystemFont>, SystemFontDeletingDestructor, (GuestPtr<SystemFont> font, uint32_t flags));
TITLE_FUNCTION_AUTO(void, SystemFontDestruct, (GuestPtr<SystemFont> font));
TITLE_FUNCTION_AUTO(int32_t, SystemFontStringWidth, (GuestPtr<SystemFont> font, GuestPtr<rex::stl::StlWString> text));
TITLE_FUNCTION_AUTO(int32_t, SystemFontCharWidth, (GuestPtr<SystemFont> font, uint32_t character));
TITLE_FUNCTION_AUTO(int32_t, SystemFontCharWidthKerned,
                    (GuestPtr<SystemFont> font, uint32_t character, uint32_t previous));
TITLE_FUNCTION_AUTO(void, SystemFontDrawString,
                    (GuestPtr<SystemFont> font, GuestPtr<Graphics> graphics, int32_t x, int32_t y,
                     GuestPtr<rex::stl::StlWString> text, GuestPtr<Color> color, GuestPtr<Rect> clip));
// A new heap system font with zero metrics (the style bytes are not copied); null when the heap is
// exhausted.
TITLE_FUNCTION_AUTO(GuestPtr<SystemFont>, SystemFontDuplicate, (GuestPtr<SystemFont> font));

extern const rex::image::SyntheticVtable kSystemFontVtable;

}  // namespace title::framework
