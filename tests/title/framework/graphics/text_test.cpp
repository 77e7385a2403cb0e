// Fonts and text through a drawing context: the font base class and the system font, colour-coded
// lines, justification, the limited line form and word-wrapped blocks. A fixed-advance test font
// records what it is asked to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/graphics/font.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/system_font.h"
#include "framework/graphics/text.h"
#include "../framework_test_support.h"
#include "rex/crt.h"
#include "rex/function_table.h"

namespace title::framework::test {
namespace {

using rex::GuestPtr;
using rex::stl::StlWString;
using IntPtr = GuestPtr<rex::be<int32_t>>;

constexpr int32_t kAdvance = 10;  // every character of the test font

// A fixed-advance font: every character is kAdvance wide; drawing is recorded.
struct TestFont {
  using GuestBase = Font;
  Font font;
};

TITLE_FUNCTION(0x837E6000, int32_t, TestFontStringWidth, (GuestPtr<TestFont> font, GuestPtr<StlWString> text));
TITLE_FUNCTION(0x837E6004, void, TestFontDrawString,
               (GuestPtr<TestFont> font, GuestPtr<Graphics> graphics, int32_t x, int32_t y,
                GuestPtr<StlWString> text, GuestPtr<Color> color, GuestPtr<Rect> clip));
// Doubles of the scratch context's life: a zeroed context with the default flags, a font setter and
// the end of the context.
TITLE_FUNCTION(0x837E6008, GuestPtr<Graphics>, TestGraphicsForImage, (GuestPtr<Graphics> graphics, GuestPtr<Image> image));
TITLE_FUNCTION(0x837E600C, void, TestGraphicsSetFont, (GuestPtr<Graphics> graphics, GuestPtr<Font> font));
TITLE_FUNCTION(0x837E6010, void, TestGraphicsDestruct, (GuestPtr<Graphics> graphics));

const rex::image::SyntheticVtable kTestFontVtable(
    "TestFont", FontVt::ImageFor<TestFont>(FontVt::StringWidth.Bind(TestFontStringWidth),
                                           FontVt::DrawString.Bind(TestFontDrawString)));

struct Drawn {
  int32_t x;
  int32_t y;
  std::u16string text;
  uint32_t rgba;  // the colour handed over, 0xRRGGBBAA
  uint32_t clip;  // the clip rectangle's address
  bool operator==(const Drawn&) const = default;
};
std::vector<Drawn>* g_drawn = nullptr;
int g_scratch_ends = 0;

uint32_t Rgba(const Color& c) {
  return (static_cast<uint32_t>(c.red) << 24) | (static_cast<uint32_t>(c.green) << 16) |
         (static_cast<uint32_t>(c.blue) << 8) | static_cast<uint32_t>(c.alpha);
}

int32_t TestFontStringWidthBody(GuestPtr<TestFont>, GuestPtr<StlWString> text) {
  return kAdvance * static_cast<int32_t>(rex::stl::Size(text));
}
TITLE_ENTRY(TestFontStringWidth);
void TestFontDrawStringBody(GuestPtr<TestFont>, GuestPtr<Graphics>, int32_t x, int32_t y, GuestPtr<StlWString> text,
                            GuestPtr<Color> color, GuestPtr<Rect> clip) {
  g_drawn->push_back({x, y, rex::stl::Read(text), Rgba(*color), clip.address()});
}
TITLE_ENTRY(TestFontDrawString);

GuestPtr<Graphics> TestGraphicsForImageBody(GuestPtr<Graphics> g, GuestPtr<Image>) {
  std::memset(g.get(), 0, sizeof(Graphics));
  g->color.alpha = 255;
  g->colorCodes = 1;
  return g;
}
TITLE_ENTRY(TestGraphicsForImage);
void TestGraphicsSetFontBody(GuestPtr<Graphics> graphics, GuestPtr<Font> font) { graphics->font = font; }
TITLE_ENTRY(TestGraphicsSetFont);
void TestGraphicsDestructBody(GuestPtr<Graphics>) { ++g_scratch_ends; }
TITLE_ENTRY(TestGraphicsDestruct);

Drawn At(int32_t x, int32_t y, std::u16string text, uint32_t rgba, uint32_t clip) {
  return {x, y, std::move(text), rgba, clip};
}

class TextTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    g_drawn = &drawn_;
    g_scratch_ends = 0;
    Register(TestFontStringWidth);
    Register(TestFontDrawString);
    rex::FunctionTable::Get().Set(GraphicsForImage.address(), TestGraphicsForImage.entries(), "scratch context");
    rex::FunctionTable::Get().Set(GraphicsSetFont.address(), TestGraphicsSetFont.entries(), "set font");
    rex::FunctionTable::Get().Set(GraphicsDestruct.address(), TestGraphicsDestruct.entries(), "end context");

    font_ = GuestPtr<TestFont>(rex::crt::Malloc(sizeof(TestFont)));
    FontConstruct(font_);
    font_->font.vtable = kTestFontVtable.address();
    font_->font.ascent = 10;
    font_->font.ascentOverhang = 2;
    font_->font.height = 14;
    font_->font.extraLineSpacing = 2;  // line spacing 16, descent 4

    graphics_ = GuestPtr<Graphics>(rex::crt::Malloc(sizeof(Graphics)));
    std::memset(graphics_.get(), 0, sizeof(Graphics));
    graphics_->font = font_;
    SetColor(10, 20, 30, 200);
    graphics_->clipRect = Rect{0, 0, 640, 480};
    graphics_->colorCodes = 1;
  }
  void TearDown() override {
    for (auto s : strings_) rex::stl::Destroy(s);
    g_drawn = nullptr;
    FrameworkTest::TearDown();
  }

  void SetColor(int32_t r, int32_t g, int32_t b, int32_t a) { graphics_->color = Color{r, g, b, a}; }
  uint32_t CurrentRgba() const { return Rgba(graphics_->color); }
  uint32_t Clip() const { return GuestPtr<Rect>::FromHost(&graphics_->clipRect).address(); }

  GuestPtr<StlWString> Text(const std::u16string& text) {
    GuestPtr<StlWString> s(rex::crt::Malloc(sizeof(StlWString)));
    rex::stl::Construct(s);
    rex::stl::Assign(s, text);
    strings_.push_back(s);
    return s;
  }
  IntPtr Int(int32_t value) {
    IntPtr p(rex::crt::Malloc(4));
    *p = value;
    return p;
  }
  GuestPtr<Rect> RectAt(int32_t x, int32_t y, int32_t width) {
    GuestPtr<Rect> r(rex::crt::Malloc(sizeof(Rect)));
    *r = Rect{x, y, width, 0};
    return r;
  }
  int32_t Line(const std::u16string& text, bool draw, uint32_t initial = kCurrentColor, int32_t start = 0,
               int32_t count = -1, int32_t justification = -1, int32_t width = -1) {
    return GraphicsWriteColorCodedLine(graphics_, Text(text), 100, 50, width, justification, draw, start, count,
                                       initial);
  }

  std::vector<Drawn> drawn_;
  std::vector<GuestPtr<StlWString>> strings_;
  GuestPtr<TestFont> font_;
  GuestPtr<Graphics> graphics_;
};

// --- the font base class and the system font ---

TEST_F(TextTest, FontBaseMetricsAndMeasures) {
  GuestPtr<Font> base(rex::crt::Malloc(sizeof(Font)));
  FontConstruct(base);
  EXPECT_EQ(base->vtable, 0x8205D74Cu);
  for (uint32_t slot : {FontVt::kGetAscent, FontVt::kGetAscentOverhang, FontVt::kGetDescent, FontVt::kGetHeight,
                        FontVt::kGetExtraLineSpacing, FontVt::kGetLineSpacing}) {
    EXPECT_EQ(rex::CallIndirect<int32_t>(rex::Load<uint32_t>(base->vtable + slot), base), 0) << slot;
  }
  EXPECT_EQ(FontVt::StringWidth(base, Text(u"abc")), 0);
  EXPECT_EQ(FontVt::CharWidth(base, u'a'), 0);
  graphics_->font = base;
  GraphicsDrawString(graphics_, Text(u"abc"), 1, 2);
  EXPECT_TRUE(drawn_.empty());

  // ascent 10, height 14, extra 2: descent 4 and line spacing 16; the copy takes the metrics.
  GuestPtr<Font> copy(rex::crt::Malloc(sizeof(Font)));
  FontConstructCopy(copy, font_);
  EXPECT_EQ(copy->vtable, 0x8205D74Cu);
  EXPECT_EQ(FontVt::GetAscent(copy), 10);
  EXPECT_EQ(FontVt::GetAscentOverhang(copy), 2);
  EXPECT_EQ(FontVt::GetDescent(copy), 4);
  EXPECT_EQ(FontVt::GetHeight(copy), 14);
  EXPECT_EQ(FontVt::GetExtraLineSpacing(copy), 2);
  EXPECT_EQ(FontVt::GetLineSpacing(copy), 16);

  // A font that only measures strings gives its character widths through that measure.
  EXPECT_EQ(FontVt::CharWidth(font_, u'x'), kAdvance);
  EXPECT_EQ(FontVt::CharWidthKerned(font_, u'x', u'A'), kAdvance);
  EXPECT_EQ(FontVt::CharWidthKerned(font_, u'x', 0), kAdvance);
  EXPECT_EQ(FontVt::DeletingDestructor(copy, 1), copy);
}

TEST_F(TextTest, SystemFontMeasuresNothingAndDrawsNothing) {
  GuestPtr<SystemFont> font(rex::crt::Malloc(sizeof(SystemFont)));
  std::memset(font.get(), 0xCD, sizeof(SystemFont));
  SystemFontConstruct(font, GuestPtr<app::AppBase>(), GuestPtr<rex::stl::StlString>(), 10, 1, 0, 1);
  EXPECT_EQ(font->font.vtable, kSystemFontVtable.address());
  EXPECT_EQ(FontVt::GetLineSpacing(font), 0);
  EXPECT_EQ(FontVt::StringWidth(font, Text(u"wide text")), 0);
  EXPECT_EQ(FontVt::CharWidth(font, u'W'), 0);
  EXPECT_EQ(FontVt::CharWidthKerned(font, u'W', u'A'), 0);

  graphics_->font = GuestPtr<Font>(font.address());
  const uint32_t before = CurrentRgba();
  EXPECT_EQ(GraphicsWriteString(graphics_, RectAt(0, 0, 100), Text(u"^FF0000;some words"), -1, -1, IntPtr(), -1,
                                IntPtr(), false),
            0);
  EXPECT_EQ(CurrentRgba(), before);
  EXPECT_EQ(GraphicsDrawColorCodedString(graphics_, Text(u"ab^FF0000;cd"), 0, 0, kCurrentColor), 0);
  EXPECT_TRUE(drawn_.empty());

  font->resourceStyle[0] = 1;
  const GuestPtr<Font> dup = FontVt::Duplicate(font);
  ASSERT_TRUE(dup);
  EXPECT_NE(dup.address(), font.address());
  EXPECT_EQ(dup->vtable, kSystemFontVtable.address());
  EXPECT_EQ(FontVt::GetHeight(dup), 0);
  FontVt::DeletingDestructor(dup, 1);
}

TEST_F(TextTest, MissingFontMeasuresZeroAndDrawsNothing) {
  graphics_->font = GuestPtr<Font>();
  GraphicsDrawString(graphics_, Text(u"abc"), 0, 0);
  EXPECT_EQ(Line(u"abc^FF0000;d", true), 0);
  EXPECT_EQ(GraphicsWriteString(graphics_, RectAt(0, 0, 10), Text(u"ab cd\nef"), -1, -1, IntPtr(), -1, IntPtr(),
                                false),
            0);
  EXPECT_TRUE(drawn_.empty());
}

// --- single lines ---

TEST_F(TextTest, DrawStringHandsOverColourAndClip) {
  GraphicsDrawString(graphics_, Text(u"a^^b^FF0000;"), 7, 9);
  EXPECT_EQ(drawn_, (std::vector<Drawn>{At(7, 9, u"a^^b^FF0000;", 0x0A141EC8, Clip())}));
}

TEST_F(TextTest, ColorCodes) {
  const uint32_t current = 0x0A141EC8;  // (10, 20, 30, 200)
  struct Case {
    const char* name;
    std::u16string text;
    bool codes;
    uint32_t initial;
    int32_t width;
    std::vector<Drawn> drawn;
    uint32_t after;
  };
  const uint32_t clip = Clip();
  const std::vector<Case> cases = {
      {"literal caret pair", u"A^^B", true, kCurrentColor, 30, {At(100, 50, u"A^B", current, clip)}, current},
      {"colour switch", u"AB^FF0000^CD", true, kCurrentColor, 40,
       {At(100, 50, u"AB", current, clip), At(120, 50, u"CD", 0xFF0000C8, clip)}, 0xFF0000C8},
      {"short code dropped", u"AB^FF00", true, kCurrentColor, 20, {At(100, 50, u"AB", current, clip)}, current},
      {"last caret dropped", u"AB^", true, kCurrentColor, 20, {At(100, 50, u"AB", current, clip)}, current},
      {"pair at the end", u"AB^^", true, kCurrentColor, 30, {At(100, 50, u"AB^", current, clip)}, current},
      {"codes off", u"AB^FF0000^CD", false, kCurrentColor, 120, {At(100, 50, u"AB^FF0000^CD", current, clip)},
       current},
      {"invalid digits count 0", u"^zz0000^X", true, kCurrentColor, 10,
       {At(100, 50, u"", current, clip), At(100, 50, u"X", 0x000000C8, clip)}, 0x000000C8},
      {"lower-case digits", u"^00ff80;X", true, kCurrentColor, 10,
       {At(100, 50, u"", current, clip), At(100, 50, u"X", 0x00FF80C8, clip)}, 0x00FF80C8},
      {"restore to the current colour", u"^112233;A^oldclr;B", true, kCurrentColor, 20,
       {At(100, 50, u"", current, clip), At(100, 50, u"A", 0x112233C8, clip), At(110, 50, u"B", current, clip)},
       current},
      {"restore to a given colour", u"^112233;A^oldclr;B", true, 0x00445566, 20,
       {At(100, 50, u"", current, clip), At(100, 50, u"A", 0x112233C8, clip), At(110, 50, u"B", 0x445566C8, clip)},
       0x445566C8},
      {"unknown word after o gives black", u"^oldxyz;B", true, kCurrentColor, 10,
       {At(100, 50, u"", current, clip), At(100, 50, u"B", 0x000000C8, clip)}, 0x000000C8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetColor(10, 20, 30, 200);
    graphics_->colorCodes = c.codes;
    drawn_.clear();
    // Measuring gives the same width, draws nothing and leaves the colour.
    EXPECT_EQ(Line(c.text, false, c.initial), c.width);
    EXPECT_TRUE(drawn_.empty());
    EXPECT_EQ(CurrentRgba(), current);
    EXPECT_EQ(Line(c.text, true, c.initial), c.width);
    EXPECT_EQ(drawn_, c.drawn);
    EXPECT_EQ(CurrentRgba(), c.after);
  }
}

TEST_F(TextTest, RangesOfTheLine) {
  const uint32_t current = CurrentRgba();
  // Characters 2..4 of the text; a count past the end is cut; a start past the end draws one empty run.
  EXPECT_EQ(Line(u"abcdefg", true, kCurrentColor, 2, 3), 30);
  EXPECT_EQ(Line(u"abcdefg", true, kCurrentColor, 5, 10), 20);
  EXPECT_EQ(Line(u"abc", true, kCurrentColor, 7, 2), 0);
  // A code is cut by the range's end like by the text's.
  EXPECT_EQ(Line(u"ab^FF0000;cd", true, kCurrentColor, 0, 8), 20);
  EXPECT_EQ(drawn_, (std::vector<Drawn>{At(100, 50, u"cde", current, Clip()), At(100, 50, u"fg", current, Clip()),
                                        At(100, 50, u"", current, Clip()), At(100, 50, u"ab", current, Clip())}));
}

TEST_F(TextTest, Justification) {
  struct Case {
    int32_t justification;
    int32_t width;
    int32_t x;
  };
  // A 50-pixel line ("abcde") placed within the width.
  for (const Case& c : std::vector<Case>{{0, 101, 125}, {0, -1, 75}, {1, 101, 151}, {-1, 101, 100}, {2, 101, 100}}) {
    SCOPED_TRACE(testing::Message() << c.justification << " in " << c.width);
    drawn_.clear();
    EXPECT_EQ(Line(u"ab^00FF00;cde", true, kCurrentColor, 0, -1, c.justification, c.width), 50);
    ASSERT_EQ(drawn_.size(), 2u);
    EXPECT_EQ(drawn_[0].x, c.x);
    EXPECT_EQ(drawn_[1].x, c.x + 20);
    // Measuring ignores the justification.
    EXPECT_EQ(Line(u"abcde", false, kCurrentColor, 0, -1, c.justification, c.width), 50);
  }
}

TEST_F(TextTest, LimitedForm) {
  const auto limited = [&](int32_t start, int32_t count, int32_t limit) {
    return GraphicsWriteColorCodedLineLimited(graphics_, Text(u"0123456789abcdefghij"), 0, 0, -1, -1, true, start,
                                              count, kCurrentColor, limit);
  };
  EXPECT_EQ(limited(10, 5, 12), 20);
  EXPECT_EQ(drawn_.back().text, u"ab");
  EXPECT_EQ(limited(10, 5, 10), -1);
  EXPECT_EQ(limited(10, 5, 3), -1);
  EXPECT_EQ(limited(10, 5, 15), 50);
  EXPECT_EQ(limited(15, -1, 100), 50);  // a negative count not reduced: to the end
  EXPECT_EQ(drawn_.size(), 3u);
}

// --- word-wrapped blocks ---

struct Wrapped {
  int32_t height;
  int32_t maxWidth;
  int32_t lastWidth;
  std::vector<Drawn> drawn;
};

class WriteStringTest : public TextTest {
 protected:
  // The block at rect (5, 20, width); lastWidth starts at lastIn.
  Wrapped Write(const std::u16string& text, int32_t width, int32_t maxChars = -1, bool keepWords = false,
                int32_t lastIn = -7) {
    drawn_.clear();
    IntPtr maxWidth = Int(-9);
    IntPtr last = Int(lastIn);
    const int32_t height =
        GraphicsWriteString(graphics_, RectAt(5, 20, width), Text(text), -1, -1, maxWidth, maxChars,
                            lastIn == -7 ? IntPtr() : last, keepWords);
    return {height, *maxWidth, *last, drawn_};
  }
  std::vector<Drawn> Lines(std::vector<std::pair<int32_t, std::u16string>> lines, int32_t x = 5) {
    std::vector<Drawn> out;
    for (auto& [y, text] : lines) out.push_back(At(x, y, text, CurrentRgba(), Clip()));
    return out;
  }
};

// Ascent 10, overhang 2, descent 4, line spacing 16: the first baseline is 8 below the top (y 28), a
// block of n lines is 12 + 16 (n - 1) high.
TEST_F(WriteStringTest, BreaksAndHeights) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t width;
    int32_t maxChars;
    bool keepWords;
    int32_t height;
    int32_t maxWidth;
    std::vector<std::pair<int32_t, std::u16string>> lines;
  };
  const std::vector<Case> cases = {
      {"empty text", u"", 80, -1, false, -4, 0, {}},
      {"one short line", u"hi", 80, -1, false, 12, 20, {{28, u"hi"}}},
      // The width of a line broken at a space counts the character that overflowed.
      {"break at a space", u"hello world", 80, -1, false, 28, 90, {{28, u"hello"}, {44, u"world"}}},
      {"ends in a newline", u"ab\n", 80, -1, false, 28, 91, {{28, u"ab"}}},
      {"newline first", u"\nab", 80, -1, false, 28, 91, {{44, u"ab"}}},
      {"word cut where it overflows", u"abcdefghij", 35, -1, false, 60, 30,
       {{28, u"abc"}, {44, u"def"}, {60, u"ghi"}, {76, u"j"}}},
      {"a character wider than the width", u"ab", 5, -1, false, 28, 10, {{28, u"a"}, {44, u"b"}}},
      {"words kept whole", u"abcdef gh", 35, -1, true, 28, 70, {{28, u"abcdef"}, {44, u"gh"}}},
      {"spaces at a wrap swallowed", u"ab   cd", 35, -1, false, 28, 40, {{28, u"ab "}, {44, u"cd"}}},
      {"spaces after a newline kept", u"ab\n  cd", 100, -1, false, 28, 111, {{28, u"ab"}, {44, u"  cd"}}},
      // Lines wholly past the limit are not written but still move down; a forced break past it ends.
      {"limit inside the first line", u"hello world again", 80, 5, false, 28, 90, {{28, u"hello"}}},
      {"forced break past the limit ends", u"abcdefghij", 35, 2, false, 12, 20, {{28, u"ab"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Wrapped w = Write(c.text, c.width, c.maxChars, c.keepWords);
    EXPECT_EQ(w.height, c.height);
    EXPECT_EQ(w.maxWidth, c.maxWidth);
    EXPECT_EQ(w.drawn, Lines(c.lines));
  }
}

TEST_F(WriteStringTest, LastWidth) {
  EXPECT_EQ(Write(u"", 80, -1, false, 33).lastWidth, 33);  // nothing written: left as it was
  EXPECT_EQ(Write(u"hello world", 80, -1, false, 0).lastWidth, 50);
  EXPECT_EQ(Write(u"ab\n", 80, -1, false, 0).lastWidth, 0);
  EXPECT_EQ(Write(u"abcdefghij", 35, 2, false, 0).lastWidth, 20);  // set by the forced break

  // An indent of 40 moves the first line right and takes 40 pixels of its width; the reported
  // width of that line counts the indent twice.
  const Wrapped w = Write(u"ab cd", 60, -1, false, 40);
  EXPECT_EQ(w.drawn, (std::vector<Drawn>{At(45, 28, u"ab", CurrentRgba(), Clip()),
                                          At(5, 44, u"cd", CurrentRgba(), Clip())}));
  EXPECT_EQ(w.maxWidth, 110);
  EXPECT_EQ(w.lastWidth, 20);
}

TEST_F(WriteStringTest, ColourCarriesAcrossLinesAndIsRestored) {
  SetColor(255, 255, 255, 255);
  const Wrapped w = Write(u"^FF0000;ab cd ^oldclr;ef", 25);
  const uint32_t white = 0xFFFFFFFF;
  const uint32_t red = 0xFF0000FF;
  EXPECT_EQ(w.drawn, (std::vector<Drawn>{At(5, 28, u"", white, Clip()), At(5, 28, u"ab", red, Clip()),
                                          At(5, 44, u"cd", red, Clip()), At(5, 60, u"", red, Clip()),
                                          At(5, 60, u"ef", white, Clip())}));
  EXPECT_EQ(CurrentRgba(), white);
}

TEST_F(WriteStringTest, LinesOutsideTheClipAreSkipped) {
  // Baselines 28, 44, 60, 76; the clip reaches y 30, widened by one line spacing to 46. Lines that
  // end at a space are tested; the last line is always written.
  graphics_->clipRect = Rect{0, 0, 640, 30};
  EXPECT_EQ(Write(u"aa bb cc dd", 25).drawn, Lines({{28, u"aa"}, {44, u"bb"}, {76, u"dd"}}));
  graphics_->clipRect = Rect{0, 40, 640, 30};
  graphics_->transY = 20.0f;  // baselines 48, 64, ...: the first is now inside
  EXPECT_EQ(Write(u"aa bb cc dd", 25).drawn, Lines({{28, u"aa"}, {44, u"bb"}, {60, u"cc"}, {76, u"dd"}}));
}

TEST_F(WriteStringTest, AtBaselineAndMeasured) {
  IntPtr maxWidth = Int(0);
  EXPECT_EQ(GraphicsWriteStringAtBaseline(graphics_, Text(u"ab cd"), 3, 100, 25, 20, 1, maxWidth, false), 32);
  EXPECT_EQ(drawn_, (std::vector<Drawn>{At(8, 100, u"ab", CurrentRgba(), Clip()),
                                        At(8, 120, u"cd", CurrentRgba(), Clip())}));
  EXPECT_EQ(*maxWidth, 30);

  // Measured on a scratch context, which reads colour codes whatever this context says.
  drawn_.clear();
  graphics_->colorCodes = 0;
  EXPECT_EQ(GraphicsMeasureWrapped(graphics_, 100, Text(u"^FF0000;ab cd"), -1, maxWidth, false), 12);
  EXPECT_EQ(*maxWidth, 50);
  EXPECT_EQ(g_scratch_ends, 1);
  ASSERT_EQ(drawn_.size(), 2u);
  EXPECT_NE(drawn_[0].clip, Clip());
}

}  // namespace
}  // namespace title::framework::test
