// What other code reads by fixed address: the opaque white and the font base class's vtable.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/graphics/font.h"
#include "framework/graphics/text.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "graphics/recording_image.h"

namespace title::framework::test {
namespace {

using TitleDataTest = DrawingTest;

TEST_F(TitleDataTest, TheTitleImageHoldsOpaqueWhite) {
  const GuestPtr<Color> white = ColorWhite();
  EXPECT_EQ(white.address(), 0x827D2D34u);
  EXPECT_EQ(int32_t(white->red), 255);
  EXPECT_EQ(int32_t(white->green), 255);
  EXPECT_EQ(int32_t(white->blue), 255);
  EXPECT_EQ(int32_t(white->alpha), 255);
}

TEST_F(TitleDataTest, TheFontBaseVtableHoldsTheBaseBodiesInSlotOrder) {
  const GuestPtr<be<uint32_t>> vtable(kFontVtableAddress);
  ASSERT_EQ(kFontVtableAddress, 0x8205D74Cu);
  const struct {
    uint32_t offset;
    uint32_t body;
  } slots[] = {
      {0, FontDeletingDestructor.address()},   {4, FontGetAscent.address()},
      {8, FontGetAscentOverhang.address()},    {12, FontGetDescent.address()},
      {16, FontGetHeight.address()},           {20, FontGetExtraLineSpacing.address()},
      {24, FontGetLineSpacing.address()},      {28, FontStringWidth.address()},
      {32, FontCharWidth.address()},           {36, FontCharWidthKerned.address()},
      {40, FontDrawString.address()},
  };
  for (const auto& slot : slots) {
    EXPECT_EQ(uint32_t(vtable[slot.offset / 4]), slot.body) << "slot +" << slot.offset;
  }
  // The copy operation has no base body: its slot holds a word that is no base body, and not 0.
  const uint32_t duplicate = vtable[44 / 4];
  EXPECT_NE(duplicate, 0u);
  for (const auto& slot : slots) EXPECT_NE(duplicate, slot.body);
}

TEST_F(TitleDataTest, FontMetricsAreReadThroughTheBaseVtable) {
  const GuestPtr<Font> font(rex::crt::OperatorNew(sizeof(Font)));
  FontConstruct(font);
  EXPECT_EQ(uint32_t(font->vtable), kFontVtableAddress);
  font->ascent = 11;
  font->ascentOverhang = 3;
  font->height = 14;
  font->extraLineSpacing = 2;
  EXPECT_EQ(FontVt::GetAscent(font), 11);
  EXPECT_EQ(FontVt::GetAscentOverhang(font), 3);
  EXPECT_EQ(FontVt::GetHeight(font), 14);
  EXPECT_EQ(FontVt::GetDescent(font), 3);
  EXPECT_EQ(FontVt::GetLineSpacing(font), 16);
}

TEST_F(TitleDataTest, WithoutAFontTextMeasuresZeroAndDrawsNothing) {
  const GuestPtr<Graphics> g = NewContext(nullptr, true);
  ASSERT_FALSE(GraphicsGetFont(g));
  const GuestPtr<rex::stl::StlWString> text(rex::crt::Malloc(sizeof(rex::stl::StlWString)));
  rex::stl::Construct(text);
  rex::stl::Assign(text, std::u16string(u"abc def"));
  EXPECT_EQ(GraphicsStringWidth(g, text), 0);
  GraphicsDrawString(g, text, 10, 20);
  EXPECT_TRUE(Take().empty());
  rex::stl::Destroy(text);
}

}  // namespace
}  // namespace title::framework::test
