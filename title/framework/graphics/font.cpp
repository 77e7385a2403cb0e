#include "framework/graphics/font.h"

#include "framework/graphics/system_font.h"
#include "rex/crt.h"
#include "rex/crt/exceptions.h"

namespace title::framework {

const rex::image::Vtable kFontVtable{kFontVtableAddress, "Font", FontVt::Image()};
const rex::image::SyntheticVtable kSystemFontVtable{
    "SystemFont",
    FontVt::ImageFor<SystemFont>(FontVt::DeletingDestructor.Bind(SystemFontDeletingDestructor),
                                 FontVt::StringWidth.Bind(SystemFontStringWidth),
                                 FontVt::CharWidth.Bind(SystemFontCharWidth),
                                 FontVt::CharWidthKerned.Bind(SystemFontCharWidthKerned),
                                 FontVt::DrawString.Bind(SystemFontDrawString),
                                 FontVt::Duplicate.Bind(SystemFontDuplicate))};

GuestPtr<Font> FontConstructBody(GuestPtr<Font> font) {
  font->vtable = kFontVtable.address();
  font->ascent = 0;
  font->ascentOverhang = 0;
  font->height = 0;
  font->extraLineSpacing = 0;
  return font;
}
TITLE_ENTRY(FontConstruct);

GuestPtr<Font> FontConstructCopyBody(GuestPtr<Font> font, GuestPtr<Font> other) {
  font->vtable = kFontVtable.address();
  font->ascent = other->ascent;
  font->ascentOverhang = other->ascentOverhang;
  font->height = other->height;
  font->extraLineSpacing = other->extraLineSpacing;
  return font;
}
TITLE_ENTRY(FontConstructCopy);

void FontDestructBody(GuestPtr<Font> font) { font->vtable = kFontVtable.address(); }
TITLE_ENTRY(FontDestruct);

GuestPtr<Font> FontDeletingDestructorBody(GuestPtr<Font> font, uint32_t flags) {
  FontDestruct(font);
  if (flags & 1) rex::crt::OperatorDelete(font.address());
  return font;
}
TITLE_ENTRY(FontDeletingDestructor);

int32_t FontGetAscentBody(GuestPtr<Font> font) { return font->ascent; }
TITLE_ENTRY(FontGetAscent);
int32_t FontGetAscentOverhangBody(GuestPtr<Font> font) { return font->ascentOverhang; }
TITLE_ENTRY(FontGetAscentOverhang);
int32_t FontGetDescentBody(GuestPtr<Font> font) {
  return static_cast<int32_t>(static_cast<uint32_t>(font->height) - static_cast<uint32_t>(font->ascent));
}
TITLE_ENTRY(FontGetDescent);
int32_t FontGetHeightBody(GuestPtr<Font> font) { return font->height; }
TITLE_ENTRY(FontGetHeight);
int32_t FontGetExtraLineSpacingBody(GuestPtr<Font> font) { return font->extraLineSpacing; }
TITLE_ENTRY(FontGetExtraLineSpacing);
int32_t FontGetLineSpacingBody(GuestPtr<Font> font) {
  return static_cast<int32_t>(static_cast<uint32_t>(font->height) + static_cast<uint32_t>(font->extraLineSpacing));
}
TITLE_ENTRY(FontGetLineSpacing);

int32_t FontStringWidthBody(GuestPtr<Font>, GuestPtr<rex::stl::StlWString>) { return 0; }
TITLE_ENTRY(FontStringWidth);

// The width of a one-character string through the font's own string measure.
int32_t FontCharWidthBody(GuestPtr<Font> font, uint32_t character) {
  rex::GuestFrame frame(rex::CallingContext());
  auto text = frame.Allocate<rex::stl::StlWString>();
  rex::stl::Construct(text);
  const char16_t one = static_cast<char16_t>(character & 0xFFFF);
  rex::stl::Assign(text, std::u16string_view(&one, 1));
  const int32_t width = FontVt::StringWidth(font, text);
  rex::stl::Destroy(text);
  return width;
}
TITLE_ENTRY(FontCharWidth);

int32_t FontCharWidthKernedBody(GuestPtr<Font> font, uint32_t character, uint32_t) {
  return FontVt::CharWidth(font, character);
}
TITLE_ENTRY(FontCharWidthKerned);

void FontDrawStringBody(GuestPtr<Font>, GuestPtr<Graphics>, int32_t, int32_t, GuestPtr<rex::stl::StlWString>,
                        GuestPtr<Color>, GuestPtr<Rect>) {}
TITLE_ENTRY(FontDrawString);

GuestPtr<SystemFont> SystemFontConstructBody(GuestPtr<SystemFont> font, GuestPtr<app::AppBase>,
                                             GuestPtr<rex::stl::StlString>, int32_t, uint32_t, uint32_t, uint32_t) {
  FontConstruct(font);
  font->font.vtable = kSystemFontVtable.address();
  return font;
}
TITLE_ENTRY(SystemFontConstruct);

void SystemFontDestructBody(GuestPtr<SystemFont> font) { FontDestruct(font); }
TITLE_ENTRY(SystemFontDestruct);

GuestPtr<SystemFont> SystemFontDeletingDestructorBody(GuestPtr<SystemFont> font, uint32_t flags) {
  SystemFontDestruct(font);
  if (flags & 1) rex::crt::OperatorDelete(font.address());
  return font;
}
TITLE_ENTRY(SystemFontDeletingDestructor);

int32_t SystemFontStringWidthBody(GuestPtr<SystemFont>, GuestPtr<rex::stl::StlWString>) { return 0; }
TITLE_ENTRY(SystemFontStringWidth);
int32_t SystemFontCharWidthBody(GuestPtr<SystemFont>, uint32_t) { return 0; }
TITLE_ENTRY(SystemFontCharWidth);
int32_t SystemFontCharWidthKernedBody(GuestPtr<SystemFont>, uint32_t, uint32_t) { return 0; }
TITLE_ENTRY(SystemFontCharWidthKerned);
void SystemFontDrawStringBody(GuestPtr<SystemFont>, GuestPtr<Graphics>, int32_t, int32_t,
                              GuestPtr<rex::stl::StlWString>, GuestPtr<Color>, GuestPtr<Rect>) {}
TITLE_ENTRY(SystemFontDrawString);

GuestPtr<SystemFont> SystemFontDuplicateBody(GuestPtr<SystemFont>) {
  uint32_t storage = 0;
  try {
    storage = rex::crt::OperatorNew(sizeof(SystemFont));
  } catch (const rex::crt::GuestBadAlloc&) {
    return GuestPtr<SystemFont>();
  }
  GuestPtr<SystemFont> copy(storage);
  FontConstruct(copy);
  copy->font.vtable = kSystemFontVtable.address();
  return copy;
}
TITLE_ENTRY(SystemFontDuplicate);

}  // namespace title::framework
