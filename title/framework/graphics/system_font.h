// The system font: a font of a named face at a point size.
#pragma once

#include <cstdint>

#include "framework/graphics/font.h"
#include "rex/containers/string.h"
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
  Pad<12> pad20;
};
GUEST_FIELD(SystemFont, font, 0);
GUEST_SIZE(SystemFont, 32);

// (font storage, application, face name, point size, three style flags) -> the font.
TITLE_IMPORT(0x824DD5E0, GuestPtr<SystemFont>, SystemFontConstruct,
             (GuestPtr<SystemFont> font, GuestPtr<app::AppBase> app, GuestPtr<rex::stl::StlString> faceName,
              int32_t size, uint32_t styleFlag1, uint32_t styleFlag2, uint32_t styleFlag3));

}  // namespace title::framework
