// The drawing context: construction, copies, the state stack, translation, scale and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "graphics/recording_image.h"
#include "rex/crt.h"
#include "rex/override.h"

namespace title::framework::test {
namespace {

using ContextTest = DrawingTest;

std::array<int32_t, 4> Of(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

TEST_F(ContextTest, NewContextOnAnImage) {
  const GuestPtr<Image> image = NewImage(640, 480);
  MarkGpuDrawn(image);
  const GuestPtr<Graphics> g = NewContext(image);
  EXPECT_EQ(g->destImage, image);
  EXPECT_EQ(Of(g->clipRect), (std::array<int32_t, 4>{0, 0, 640, 480}));
  EXPECT_EQ(Of(g->parentClipRect), (std::array<int32_t, 4>{0, 0, 640, 480}));
  EXPECT_EQ(Of(g->clipBaseRect), (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(float{g->transX}, 0.0f);
  EXPECT_EQ(float{g->scaleX}, 1.0f);
  EXPECT_EQ(float{g->scaleY}, 1.0f);
  EXPECT_EQ((std::array<int32_t, 4>{g->color.red, g->color.green, g->color.blue, g->color.alpha}),
            (std::array<int32_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(int32_t{g->drawMode}, 0);
  EXPECT_EQ(g->colorCodes, 1);
  EXPECT_EQ(g->colorizeImages + g->fastStretch + g->linearBlend + g->useClipBase, 0);
  EXPECT_EQ(g->gpuDestination, 1);
  EXPECT_FALSE(GraphicsGetFont(g));
  EXPECT_EQ(g->stateStack.size(), 0u);
  EXPECT_NE(g->vtable, 0u);

  const GuestPtr<Graphics> plain = NewContext(NewImage(8, 8));
  EXPECT_EQ(plain->gpuDestination, 0);
}

TEST_F(ContextTest, NullImageDrawsOnTheSharedEmptyImage) {
  const GuestPtr<Graphics> g = NewContext(nullptr, true);
  const GuestPtr<Graphics> h = NewContext(nullptr, true);
  EXPECT_TRUE(g->destImage);
  EXPECT_EQ(g->destImage, h->destImage);
  EXPECT_EQ(Of(g->clipRect), (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(g->gpuDestination, 0);
  GraphicsFillRect(g, 0, 0, 10, 10);
  EXPECT_EQ(Take(), (std::vector<std::string>{"FillRect 0,0,0,0 0,0,0,255 m0"}));
}

TEST_F(ContextTest, ClipRules) {
  const GuestPtr<Graphics> g = NewContext(NewImage(100, 100));
  struct Case {
    const char* what;
    std::function<void()> act;
    std::array<int32_t, 4> clip;
  };
  const Case cases[] = {
      {"touching the edge keeps a zero width", [&] { GraphicsClipRect(g, 100, 0, 10, 10); }, {100, 0, 0, 10}},
      {"a clip of nothing stays nothing", [&] { GraphicsClipRect(g, 0, 0, 50, 50); }, {0, 0, 0, 0}},
      {"clear returns to the image", [&] { GraphicsClearClipRect(g); }, {0, 0, 100, 100}},
      {"wholly outside", [&] { GraphicsClipRect(g, 200, 200, 5, 5); }, {0, 0, 0, 0}},
      {"set gives an area again", [&] { GraphicsSetClipRect(g, 10, 10, 50, 50); }, {10, 10, 50, 50}},
      {"set never widens past the image", [&] { GraphicsSetClipRect(g, -10, -10, 500, 500); }, {0, 0, 100, 100}},
      {"direct is taken as it stands", [&] { GraphicsSetClipRectDirect(g, -500, -500, 2000, 2000); },
       {-500, -500, 2000, 2000}},
      {"and clear returns from it", [&] { GraphicsClearClipRect(g); }, {0, 0, 100, 100}},
      {"translate does not move the clip", [&] { GraphicsSetClipRect(g, 10, 10, 50, 50), GraphicsTranslate(g, 5, 5); },
       {10, 10, 50, 50}},
      {"set again: same clip, translated", [&] { GraphicsSetClipRect(g, 10, 10, 50, 50); }, {15, 15, 50, 50}},
      {"set twice replaces", [&] { GraphicsSetClipRect(g, 10, 10, 50, 50); }, {15, 15, 50, 50}},
      {"clip narrows each time", [&] { GraphicsClipRect(g, 20, 20, 50, 50), GraphicsClipRect(g, 30, 30, 50, 50); },
       {35, 35, 30, 30}},
      {"parent clip restored as saved", [&] { GraphicsRestoreParentClipRect(g); }, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(Of(g->clipRect), c.clip) << c.what;
  }
  g->useClipBase = 1;
  g->clipBaseRect = Rect{1, 2, 3, 4};
  GraphicsSetClipRect(g, -5, -5, 100, 100);
  EXPECT_EQ(Of(g->clipRect), (std::array<int32_t, 4>{1, 2, 3, 4}));
}

TEST_F(ContextTest, TranslationTruncatesAndSaturates) {
  const GuestPtr<Graphics> g = NewContext();
  std::vector<int32_t> seen;  // the translated rectangle's x as the overlap receives it
  rex::Override<&RectIntersect>([&seen](auto original, GuestPtr<Rect> out, GuestPtr<Rect> a, GuestPtr<Rect> b) {
    seen.push_back(a->x);
    return original(out, a, b);
  });
  struct Case {
    float translation;
    int32_t x;
    int32_t expected;
  };
  const Case cases[] = {
      {0.5f, -1, 0}, {0.5f, 3, 3}, {0.5f, -3, -2}, {3e9f, 0, INT_MAX}, {-3e9f, 0, INT_MIN}, {NAN, 0, INT_MIN},
  };
  for (const Case& c : cases) {
    seen.clear();
    g->transX = c.translation;
    GraphicsClipRect(g, c.x, 0, 1, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.expected) << c.translation << " " << c.x;
  }
}

TEST_F(ContextTest, QuarterStepsAccumulate) {
  const GuestPtr<Graphics> g = NewContext();
  for (int i = 0; i < 4; ++i) GraphicsTranslateF(g, 0.25f, 0.25f);
  g->color.alpha = 255;
  GraphicsFillRect(g, 0, 0, 2, 2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"FillRect 1,1,2,2 0,0,0,255 m0"}));
  GraphicsSetScale(g, 2.0f, 3.0f, 10.0f, 20.0f);
  GraphicsTranslate(g, 100, 100);
  EXPECT_EQ(float{g->scaleOrigX}, 11.0f);  // stored translated, not moved by a later translation
  EXPECT_EQ(float{g->scaleOrigY}, 21.0f);
  EXPECT_EQ(float{g->transX}, 101.0f);
}

TEST_F(ContextTest, PushAndPopRestoreEverything) {
  const GuestPtr<Graphics> g = NewContext();
  const GuestPtr<Font> font(rex::crt::OperatorNew(sizeof(Font)));
  GraphicsSetClipRect(g, 10, 10, 20, 20);
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(StateOf(g).get()),
                                    reinterpret_cast<uint8_t*>(StateOf(g).get()) + sizeof(GraphicsState) - 16);
  GraphicsPushState(g);
  EXPECT_EQ(Of(g->stateStack.begin().operator*()->parentClipRect), (std::array<int32_t, 4>{10, 10, 20, 20}));
  GraphicsTranslate(g, 3, 4);
  GraphicsClipRect(g, 0, 0, 5, 5);
  const GuestPtr<Color> red(rex::crt::OperatorNew(sizeof(Color)));
  ColorRgb(red, 255, 0, 0);
  GraphicsSetColor(g, red);
  GraphicsSetFont(g, font);
  GraphicsSetDrawMode(g, 1);
  GraphicsSetColorizeImages(g, true);
  GraphicsSetFastStretch(g, true);
  GraphicsSetLinearBlend(g, true);
  GraphicsSetScale(g, 2, 2, 0, 0);
  EXPECT_TRUE(GraphicsGetColorizeImages(g) && GraphicsGetFastStretch(g) && GraphicsGetLinearBlend(g));
  EXPECT_EQ(GraphicsGetDrawMode(g), 1);
  EXPECT_EQ(GraphicsGetFont(g), font);
  EXPECT_EQ(int32_t{GraphicsGetColor(g)->red}, 255);
  GraphicsPopState(g);
  const std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(StateOf(g).get()),
                                   reinterpret_cast<uint8_t*>(StateOf(g).get()) + sizeof(GraphicsState) - 16);
  EXPECT_EQ(before, after);
  EXPECT_EQ(Of(g->parentClipRect), (std::array<int32_t, 4>{10, 10, 20, 20}));  // the clip at the push
  EXPECT_EQ(g->stateStack.size(), 0u);
  GraphicsPopState(g);  // empty: nothing changes
  const std::vector<uint8_t> again(reinterpret_cast<uint8_t*>(StateOf(g).get()),
                                   reinterpret_cast<uint8_t*>(StateOf(g).get()) + sizeof(GraphicsState));
  GraphicsPopState(g);
  EXPECT_EQ(again, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(StateOf(g).get()),
                                        reinterpret_cast<uint8_t*>(StateOf(g).get()) + sizeof(GraphicsState)));
  GraphicsPushState(g);
  GraphicsPushState(g);
  GraphicsDestruct(g);  // frees the entries left
  EXPECT_EQ(uint32_t{g->stateStack.untyped.head}, 0u);
}

TEST_F(ContextTest, CopiesTakeTheStateNotTheStack) {
  const GuestPtr<Graphics> g = NewContext();
  GraphicsTranslate(g, 7, 8);
  GraphicsSetClipRect(g, 0, 0, 50, 40);
  GraphicsPushState(g);
  g->polyEdgeCount = 9;
  const GuestPtr<Graphics> copy(rex::crt::OperatorNew(sizeof(Graphics)));
  GraphicsCopy(copy, g);
  EXPECT_EQ(float{copy->transX}, 7.0f);
  EXPECT_EQ(Of(copy->clipRect), (std::array<int32_t, 4>{7, 8, 50, 40}));
  EXPECT_EQ(Of(copy->parentClipRect), (std::array<int32_t, 4>{7, 8, 50, 40}));
  EXPECT_EQ(copy->stateStack.size(), 0u);
  EXPECT_EQ(int32_t{copy->polyEdgeCount}, 0);
  GraphicsClipRect(copy, 0, 0, 1, 1);
  GraphicsPopState(copy);  // nothing pushed on the copy
  EXPECT_EQ(Of(copy->clipRect), (std::array<int32_t, 4>{7, 8, 1, 1}));
  EXPECT_EQ(Of(g->clipRect), (std::array<int32_t, 4>{7, 8, 50, 40}));

  const GuestPtr<Graphics> heap = GraphicsCreate(g);
  ASSERT_TRUE(heap);
  EXPECT_EQ(Of(heap->clipRect), Of(g->clipRect));
  GraphicsVt::DeletingDestructor(heap, 1);
  GraphicsDestruct(copy);
  GraphicsDestruct(g);
}

TEST_F(ContextTest, ClearRectIsTranslatedAndClipped) {
  const GuestPtr<Graphics> g = NewContext(NewImage(100, 100));
  GraphicsTranslate(g, 10, 10);
  GraphicsClearRect(g, 80, 0, 50, 5);
  GraphicsClearRectR(g, NewRect(200, 0, 5, 5));
  EXPECT_EQ(Take(), (std::vector<std::string>{"ClearRect 90,10,10,5", "ClearRect 0,0,0,0"}));
}

}  // namespace
}  // namespace title::framework::test
