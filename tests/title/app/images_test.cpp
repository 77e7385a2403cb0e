// Pixel operations on memory images, colour conversion, user identity, the pad relay, the locale
// separator, the log file, memory image removal, the network state relay and the fixed texts.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/app_user_pads_locale_log.h"
#include "app_test.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/vfs.h"
#include "rex/platform/users.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;
using rex::Store;

// Pixel words and colour-index bytes are told apart where pixels cross a call.
static_assert(std::is_invocable_v<decltype(MemoryImageVt::SetPixels), GuestPtr<MemoryImage>, GuestPtr<be<uint32_t>>,
                                  int32_t, int32_t, uint32_t>);
static_assert(!std::is_invocable_v<decltype(MemoryImageVt::SetPixels), GuestPtr<MemoryImage>, GuestPtr<uint8_t>,
                                   int32_t, int32_t, uint32_t>,
              "pixels are words, not bytes");
static_assert(!std::is_invocable_v<decltype(MemoryImageVt::SetPixels), GuestPtr<MemoryImage>, uint32_t, int32_t,
                                   int32_t, uint32_t>,
              "pixels are a typed pointer");

// Memory images as the image layer's doubles keep them: a 172-byte record with width, height, a pixel
// array made on first use, and optionally a colour table with index bytes.
class ImagesTest : public AppTest {
 protected:
  static GuestPtr<Image> Img(uint32_t image) { return GuestPtr<Image>(image); }
  void SetUp() override {
    AppTest::SetUp();
    app_->display = GuestPtr<PlatformDisplay>(NewFakeObject(sizeof(PlatformDisplay)));
    Double(ImageAsMemoryImage, [this](PPCContext& ctx) -> uint64_t {
      return memory_images_.count(static_cast<uint32_t>(ctx.r[3])) ? ctx.r[3] : 0;
    });
    Double(TextureImageConstruct, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t image = static_cast<uint32_t>(ctx.r[3]);
      std::memset(rex::GuestToHost(image), 0, sizeof(TextureImage));
      Store<uint32_t>(image, fake_vtable_);
      GuestPtr<TextureImage>(image)->display = GuestPtr<PlatformDisplay>(static_cast<uint32_t>(ctx.r[4]));
      memory_images_.insert(image);
      created_.push_back(image);
      return image;
    });
    Double(MemoryImageCreate, [](PPCContext& ctx) -> uint64_t {
      Memory(static_cast<uint32_t>(ctx.r[3]))->image.width = static_cast<int32_t>(ctx.r[4]);
      Memory(static_cast<uint32_t>(ctx.r[3]))->image.height = static_cast<int32_t>(ctx.r[5]);
      return 0;
    });
    Double(MemoryImageGetBits, [](PPCContext& ctx) -> uint64_t {
      const uint32_t image = static_cast<uint32_t>(ctx.r[3]);
      if (!Memory(image)->bits.address()) {
        const uint32_t area =
            static_cast<uint32_t>(Memory(image)->image.width.get() * Memory(image)->image.height.get());
        const uint32_t bits = rex::crt::OperatorNew(4 * area + 4);
        std::memset(rex::GuestToHost(bits), 0, 4 * area + 4);
        Memory(image)->bits = GuestPtr<be<uint32_t>>(bits);
      }
      return Memory(image)->bits.address();
    });
    Double(MemoryImageBitsChanged);
    Double(ImageCopyAttributes);
    Double(GraphicsForImage, [](PPCContext&) -> uint64_t { return 0x6A0; });
    Double(GraphicsDrawImage);
    Double(GraphicsDestruct);
    ClearCalls();
  }

  // A memory image holding the pixels (row by row).
  uint32_t NewImage(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    const uint32_t image = NewFakeObject(sizeof(TextureImage));
    Memory(image)->image.width = width;
    Memory(image)->image.height = height;
    const uint32_t bits = rex::crt::OperatorNew(4 * static_cast<uint32_t>(pixels.size()) + 4);
    for (size_t i = 0; i < pixels.size(); ++i) Store<uint32_t>(bits + 4 * static_cast<uint32_t>(i), pixels[i]);
    Memory(image)->bits = GuestPtr<be<uint32_t>>(bits);
    memory_images_.insert(image);
    return image;
  }
  // A colour-table image: indices and a 256-entry table (entries not given are 0).
  uint32_t NewPaletteImage(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                           const std::vector<uint32_t>& entries) {
    const uint32_t image = NewFakeObject(sizeof(TextureImage));
    Memory(image)->image.width = width;
    Memory(image)->image.height = height;
    const uint32_t table = rex::crt::OperatorNew(1024);
    std::memset(rex::GuestToHost(table), 0, 1024);
    for (size_t i = 0; i < entries.size(); ++i) Store<uint32_t>(table + 4 * static_cast<uint32_t>(i), entries[i]);
    const uint32_t index_bytes = rex::crt::OperatorNew(static_cast<uint32_t>(indices.size()));
    std::memcpy(rex::GuestToHost(index_bytes), indices.data(), indices.size());
    Memory(image)->colorTable = GuestPtr<be<uint32_t>>(table);
    Memory(image)->colorIndices = GuestPtr<uint8_t>(index_bytes);
    memory_images_.insert(image);
    return image;
  }
  std::vector<uint32_t> PixelsOf(uint32_t image) {
    const uint32_t bits = Memory(image)->bits.address();
    const int32_t area = Memory(image)->image.width.get() * Memory(image)->image.height.get();
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < area; ++i) out.push_back(Load<uint32_t>(bits + 4 * static_cast<uint32_t>(i)));
    return out;
  }
  uint32_t TableEntry(uint32_t image, uint32_t i) { return Load<uint32_t>(Memory(image)->colorTable.address() + 4 * i); }
  GuestPtr<Rect> NewRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    GuestPtr<Rect> rect(rex::crt::OperatorNew(sizeof(Rect)));
    *rect = Rect{x, y, w, h};
    return rect;
  }
  GuestPtr<Color> NewColour(int32_t r, int32_t g, int32_t b, int32_t a) {
    GuestPtr<Color> colour(rex::crt::OperatorNew(sizeof(Color)));
    *colour = Color{r, g, b, a};
    return colour;
  }

  std::set<uint32_t> memory_images_;
  std::vector<uint32_t> created_;
};

// ---- Blending

TEST_F(ImagesTest, BlendWeighsEachChannelAgainst256) {
  struct Case {
    double factor;
    uint32_t first, second, expected;
  };
  const Case cases[] = {
      {0.5, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F},   // weight 128
      {0.0, 0x12345678, 0x9ABCDEF0, 0x12345678},   // all of the first
      {1.0, 0x12345678, 0x9ABCDEF0, 0x9ABCDEF0},   // weight 256: all of the second
      {0.25, 0xFF804020, 0x00000000, 0xBF603018},  // weight 64: three quarters of the first, truncated
      {0.5, 0x00000001, 0x00000002, 0x00000001},   // (2 * 128 + 1 * 128) / 256 = 1.5 -> 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    const uint32_t first = NewImage(1, 1, {c.first});
    const uint32_t second = NewImage(1, 1, {c.second});
    const uint32_t blended =
        AppBaseBlendImages(app_, Img(first), NewRect(0, 0, 1, 1), Img(second), NewRect(0, 0, 1, 1), c.factor).address();
    ASSERT_NE(blended, 0u);
    EXPECT_EQ(PixelsOf(blended), std::vector<uint32_t>{c.expected});
  }
}

TEST_F(ImagesTest, BlendTakesEachRegionAtItsOwnPlaceAndIsSizedByTheFirst) {
  // 3 x 2 and 2 x 2 sources; a 2 x 1 region at (1, 1) of the first with one at (0, 0) of the second.
  const uint32_t first = NewImage(3, 2, {0, 0, 0, 0, 0xFF000010, 0xFF000020});
  const uint32_t second = NewImage(2, 2, {0xFF000030, 0xFF000040, 0, 0});
  const uint32_t blended =
      AppBaseBlendImages(app_, Img(first), NewRect(1, 1, 2, 1), Img(second), NewRect(0, 0, 2, 2), 0.5).address();
  ASSERT_NE(blended, 0u);
  EXPECT_EQ(Memory(blended)->image.width.get(), 2);
  EXPECT_EQ(Memory(blended)->image.height.get(), 1);
  EXPECT_EQ(GuestPtr<TextureImage>(blended)->display.address(), app_->display.address());
  EXPECT_EQ(PixelsOf(blended), (std::vector<uint32_t>{0xFF000020, 0xFF000030}));
  EXPECT_EQ(CallCount("MemoryImageBitsChanged"), 1);
}

TEST_F(ImagesTest, BlendRefusesImagesThatAreNotMemoryImagesAndRegionsOutside) {
  const uint32_t first = NewImage(2, 2, {1, 2, 3, 4});
  const uint32_t second = NewImage(2, 2, {1, 2, 3, 4});
  const uint32_t other = NewFakeObject(sizeof(TextureImage));
  struct Case {
    const char* what;
    uint32_t a, b;
    Rect ra, rb;
  };
  const Case cases[] = {
      {"first not a memory image", other, second, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"second not a memory image", first, other, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"x below 0", first, second, {-1, 0, 1, 1}, {0, 0, 1, 1}},
      {"y below 0", first, second, {0, -1, 1, 1}, {0, 0, 1, 1}},
      {"past the right edge", first, second, {1, 0, 2, 1}, {0, 0, 1, 1}},
      {"past the bottom", first, second, {0, 1, 1, 2}, {0, 0, 1, 1}},
      {"second past its edge", first, second, {0, 0, 1, 1}, {2, 0, 1, 1}},
      {"sum beyond the int range", first, second, {1, 0, 0x7FFFFFFF, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AppBaseBlendImages(app_, Img(c.a), NewRect(c.ra.x, c.ra.y, c.ra.width, c.ra.height), Img(c.b),
                                 NewRect(c.rb.x, c.rb.y, c.rb.width, c.rb.height), 0.5)
                  .address(),
              0u);
  }
  EXPECT_TRUE(created_.empty());
}

// ---- Tinting

TEST_F(ImagesTest, TintScalesChannelsByEachComponent) {
  struct Case {
    int32_t r, g, b, a;
    uint32_t pixel, expected;
  };
  const Case cases[] = {
      // Components up to 255: (channel x component) >> 8; 255 takes every non-zero channel one step down.
      {255, 255, 255, 255, 0x80FF0102, 0x7FFE0001},
      {128, 64, 0, 255, 0xFFFFFFFF, 0xFE7F3F00},
      // A component above 255: every channel becomes min(channel x component / 255, 255).
      {256, 255, 255, 255, 0x80FF0102, 0x80FF0102},
      {510, 255, 255, 255, 0xFF64C832, 0xFFC8C832},
      {255, 255, 255, 300, 0x10FFFFFF, 0x12FFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    const uint32_t image = NewImage(1, 1, {c.pixel});
    AppBaseTintImage(app_, Img(image), NewColour(c.r, c.g, c.b, c.a));
    EXPECT_EQ(PixelsOf(image), std::vector<uint32_t>{c.expected});
  }
}

TEST_F(ImagesTest, TintOfAPaletteImageChangesOnlyItsTable) {
  const uint32_t image = NewPaletteImage(2, 1, {0, 1}, {0xFFFFFFFF, 0x80808080});
  const uint32_t indices = Memory(image)->colorIndices.address();
  AppBaseTintImage(app_, Img(image), NewColour(128, 128, 128, 255));
  EXPECT_EQ(TableEntry(image, 0), 0xFE7F7F7Fu);
  EXPECT_EQ(TableEntry(image, 1), 0x7F404040u);
  EXPECT_EQ(Memory(image)->bits.address(), 0u);  // no pixel array was made
  EXPECT_EQ(Load<uint8_t>(indices), 0);
  EXPECT_EQ(Load<uint8_t>(indices + 1), 1);
  EXPECT_EQ(CallCount("MemoryImageBitsChanged"), 1);
}

TEST_F(ImagesTest, TintOfAnImageThatIsNotAMemoryImageDoesNothing) {
  AppBaseTintImage(app_, Img(NewFakeObject(sizeof(TextureImage))), NewColour(1, 2, 3, 4));
  EXPECT_TRUE(Calls() == std::vector<std::string>{"ImageAsMemoryImage"});
}

TEST_F(ImagesTest, TintedCopyLeavesTheSourceAndCopiesPaletteIndices) {
  const uint32_t plain = NewImage(2, 1, {0xFFFFFFFF, 0xFF000000});
  const uint32_t copy = AppBaseMakeTintedImage(app_, Img(plain), NewColour(255, 0, 0, 255)).address();
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(PixelsOf(copy), (std::vector<uint32_t>{0xFEFE0000, 0xFE000000}));
  EXPECT_EQ(PixelsOf(plain), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000}));

  const uint32_t palette = NewPaletteImage(3, 1, {2, 0, 2}, {0xFF102030, 0, 0xFFFFFFFF});
  const uint32_t tinted = AppBaseMakeTintedImage(app_, Img(palette), NewColour(256, 255, 255, 255)).address();
  ASSERT_NE(tinted, 0u);
  const uint32_t new_indices = Memory(tinted)->colorIndices.address();
  ASSERT_NE(new_indices, 0u);
  EXPECT_NE(new_indices, Memory(palette)->colorIndices.address());
  EXPECT_EQ(Load<uint8_t>(new_indices), 2);
  EXPECT_EQ(Load<uint8_t>(new_indices + 1), 0);
  EXPECT_EQ(Load<uint8_t>(new_indices + 2), 2);
  EXPECT_EQ(TableEntry(tinted, 0), 0xFF102030u);  // 0x10 x 256 / 255 = 16
  EXPECT_EQ(TableEntry(tinted, 2), 0xFFFFFFFFu);
  EXPECT_EQ(TableEntry(palette, 0), 0xFF102030u);
  EXPECT_EQ(Memory(tinted)->bits.address(), 0u);

  EXPECT_EQ(AppBaseMakeTintedImage(app_, Img(NewFakeObject(sizeof(TextureImage))), NewColour(1, 1, 1, 1)).address(),
            0u);
}

// ---- Regions and mirroring

TEST_F(ImagesTest, ExtractDrawsTheSourceShiftedIntoANewImage) {
  const uint32_t source = NewImage(4, 4, std::vector<uint32_t>(16, 7));
  uint32_t drawn_at[2] = {};
  Double(GraphicsDrawImage, [&](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(ctx.r[3], 0x6A0u);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[4]), source);
    drawn_at[0] = static_cast<uint32_t>(ctx.r[5]);
    drawn_at[1] = static_cast<uint32_t>(ctx.r[6]);
    return 0;
  });
  uint32_t context_storage = 0, context_image = 0;
  Double(GraphicsForImage, [&](PPCContext& ctx) -> uint64_t {
    context_storage = static_cast<uint32_t>(ctx.r[3]);
    context_image = static_cast<uint32_t>(ctx.r[4]);
    return 0x6A0;
  });
  const uint32_t region = AppBaseExtractImageRegion(app_, Img(source), NewRect(1, 2, 3, 2)).address();
  ASSERT_NE(region, 0u);
  // The context is built in the caller's storage on the guest stack, on the new image.
  EXPECT_GE(context_storage, kStackBase);
  EXPECT_LT(context_storage, kStackTop);
  EXPECT_EQ(context_image, region);
  EXPECT_EQ(Memory(region)->image.width.get(), 3);
  EXPECT_EQ(Memory(region)->image.height.get(), 2);
  EXPECT_EQ(static_cast<int32_t>(drawn_at[0]), -1);
  EXPECT_EQ(static_cast<int32_t>(drawn_at[1]), -2);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"slot 4", "TextureImageConstruct", "MemoryImageCreate", "GraphicsForImage",
                                      "GraphicsDrawImage", "GraphicsDestruct", "ImageCopyAttributes"}));
}

TEST_F(ImagesTest, MirroringKeepsTheMiddleColumnOrRow) {
  struct Case {
    bool horizontal;
    int32_t w, h;
    std::vector<uint32_t> before, after;
  };
  const Case cases[] = {
      {true, 3, 2, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {true, 4, 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {true, 1, 2, {1, 2}, {1, 2}},
      {false, 2, 3, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
      {false, 1, 4, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {false, 2, 1, {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.horizontal ? "horizontal " : "vertical ") << c.w << "x" << c.h);
    const uint32_t image = NewImage(c.w, c.h, c.before);
    if (c.horizontal) {
      AppBaseMirrorImageHorizontally(app_, Img(image));
    } else {
      AppBaseMirrorImageVertically(app_, Img(image));
    }
    EXPECT_EQ(PixelsOf(image), c.after);
  }
  EXPECT_EQ(CallCount("MemoryImageBitsChanged"), 6);
}

// ---- Hue

TEST_F(ImagesTest, HueShiftMovesEveryPixelAndKeepsAlpha) {
  struct Case {
    uint32_t pixel;
    int32_t delta;
    uint32_t expected;
  };
  const Case cases[] = {
      // Red (hue 256, saturation 256, lightness 127) turned by 85: sector 1, (0, 254, 0).
      {0x80FF0000, 85, 0x8000FE00},
      {0x80FF0000, -171, 0x8000FE00},          // -171 is 85 once 256 is added
      {0x40808080, 100, 0x40808080},           // grey stays grey
      {0x00404040, -1000, 0x00404040},
      {0xFFC86432, 0, 0xFFC86332},             // (200, 100, 50) through HSL and back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    const uint32_t image = NewImage(1, 1, {c.pixel});
    AppBaseShiftImageHue(app_, Img(image), c.delta);
    EXPECT_EQ(PixelsOf(image), std::vector<uint32_t>{c.expected});
  }
}

TEST_F(ImagesTest, HueDeltaMinusOneActsAs255) {
  const std::vector<uint32_t> pixels = {0xFFC86432, 0x7F2838DC, 0xFF00FF00, 0x01123456};
  const uint32_t a = NewImage(4, 1, pixels);
  const uint32_t b = NewImage(4, 1, pixels);
  AppBaseShiftImageHue(app_, Img(a), -1);
  AppBaseShiftImageHue(app_, Img(b), 255);
  EXPECT_EQ(PixelsOf(a), PixelsOf(b));
  EXPECT_NE(PixelsOf(a), pixels);
}

// ---- Colour conversion

TEST_F(ImagesTest, CopyImageExtractsTheWholeSource) {
  const GuestPtr<Image> image(NewFakeObject(sizeof(TextureImage)));
  image->width = 30;
  image->height = 20;
  int32_t rect[4] = {-1, -1, -1, -1};
  Double(AppBaseExtractImageRegion, [&](rex::PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(ctx.r[4], image.address());
    const uint32_t r = static_cast<uint32_t>(ctx.r[5]);
    for (int i = 0; i < 4; ++i) rect[i] = rex::Load<int32_t>(r + 4 * i);
    return 0x40001230;
  });
  EXPECT_EQ(AppBaseCopyImage(app_, image).address(), 0x40001230u);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 30);
  EXPECT_EQ(rect[3], 20);
}

TEST_F(ImagesTest, RgbToHslPacksLightnessSaturationAndHue) {
  struct Case {
    int32_t r, g, b;
    uint32_t expected;
  };
  const Case cases[] = {
      {128, 128, 128, 0xFF800000},  // grey: hue and saturation 0
      {200, 100, 50, 0xFF7D990E},   // L 125, S 153, hue 86 / 6 = 14
      {40, 60, 220, 0xFF82B6A5},    // L 130, divisor 252, S 182, hue 995 / 6 = 165
      {0, 255, 0, 0xFF7FFF55},      // S 256 is kept as 255; hue 512 / 6 = 85
      {255, 0, 0, 0xFF7FFF00},      // hue 1536 / 6 = 256 is red again: 0
      {0, 0, 255, 0xFF7FFFAA},
      {255, 255, 255, 0xFFFF0000},
      {0, 0, 0, 0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    EXPECT_EQ(AppBaseRgbToHsl(app_, c.r, c.g, c.b), c.expected);
  }
}

TEST_F(ImagesTest, HslToRgbFollowsTheSectors) {
  struct Case {
    int32_t h, s, l;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, 77, 0xFF4D4D4D},      // no saturation: grey at the lightness
      {0, 255, 128, 0xFFFF0101},   // sector 0
      {256, 255, 128, 0xFFFF0101}, // sector 6 is read as sector 0
      {170, 255, 64, 0xFF000280},  // sector 3: (y, z, v)
      {14, 153, 125, 0xFFC86332},  // (200, 100, 50) back, one step off in green
      {85, 256, 127, 0xFF00FE00},  // sector 1 with the widest saturation
      {43, 255, 200, 0xFFFCFF91},  // sector 1 above the middle lightness
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.l);
    EXPECT_EQ(AppBaseHslToRgb(app_, c.h, c.s, c.l), c.expected);
  }
}

TEST_F(ImagesTest, ArrayConversionsKeepAlphaAndWorkInPlace) {
  const uint32_t words = rex::crt::OperatorNew(16);
  const uint32_t out = rex::crt::OperatorNew(16);
  const uint32_t pixels[] = {0x12C86432, 0x00808080, 0xFF283CDC, 0x7F000000};
  for (uint32_t i = 0; i < 4; ++i) Store<uint32_t>(words + 4 * i, pixels[i]);
  GuestPtr<be<uint32_t>> in(words), to(out);
  AppBaseRgbToHslArray(app_, in, to, 4);
  EXPECT_EQ(Load<uint32_t>(out), 0x127D990Eu);
  EXPECT_EQ(Load<uint32_t>(out + 4), 0x00800000u);
  EXPECT_EQ(Load<uint32_t>(out + 8), 0xFF82B6A5u);
  EXPECT_EQ(Load<uint32_t>(out + 12), 0x7F000000u);
  // In place: HSL with saturation 0 gives the grey at its lightness.
  const uint32_t hsl[] = {0x33500000, 0xFF7D990E};
  for (uint32_t i = 0; i < 2; ++i) Store<uint32_t>(words + 4 * i, hsl[i]);
  AppBaseHslToRgbArray(app_, in, in, 2);
  EXPECT_EQ(Load<uint32_t>(words), 0x33505050u);
  EXPECT_EQ(Load<uint32_t>(words + 4), 0xFFC86332u);
  // No count, nothing touched.
  for (int32_t count : {0, -5}) {
    Store<uint32_t>(out, 0xDEADBEEF);
    AppBaseRgbToHslArray(app_, in, to, count);
    AppBaseHslToRgbArray(app_, in, to, count);
    EXPECT_EQ(Load<uint32_t>(out), 0xDEADBEEFu);
  }
}

// ---- Identity, pads, locale, log file

TEST_F(ImagesTest, UserIdAndSigninState) {
  Double(rex::platform::XUserGetXUID, [](PPCContext& ctx) -> uint64_t {
    Store<uint64_t>(static_cast<uint32_t>(ctx.r[4]), 0x0009000000000000ULL + ctx.r[3]);
    return 0x525;  // a failure code: not examined
  });
  GuestPtr<be<uint64_t>> out(rex::crt::OperatorNew(8));
  *out = 77;
  EXPECT_EQ(AppBaseGetUserXuid(app_, out, -1), 0u);
  EXPECT_EQ(static_cast<uint64_t>(*out), 77u);
  EXPECT_EQ(AppBaseGetUserXuid(app_, out, 2), 1u);
  EXPECT_EQ(static_cast<uint64_t>(*out), 0x0009000000000002ULL);

  uint32_t state = 0;
  Double(rex::platform::XUserGetSigninState, [&](PPCContext&) -> uint64_t { return state; });
  const std::pair<uint32_t, bool> states[] = {{0, true}, {1, false}, {2, true}};
  for (auto [s, expected] : states) {
    state = s;
    EXPECT_EQ(AppBaseCheckSigninState(app_, 0) != 0, expected) << s;
  }
  const int before = CallCount("XUserGetSigninState");
  EXPECT_EQ(AppBaseCheckSigninState(app_, -1), 0u);
  EXPECT_EQ(CallCount("XUserGetSigninState"), before);
}

TEST_F(ImagesTest, PadEventsReachTheWidgetManager) {
  std::vector<std::vector<uint32_t>> seen;
  auto record = [&](PPCContext& ctx) -> uint64_t {
    seen.push_back({static_cast<uint32_t>(ctx.r[3]), static_cast<uint32_t>(ctx.r[4]), static_cast<uint32_t>(ctx.r[5]),
                    static_cast<uint32_t>(ctx.r[6])});
    return 0;
  };
  Double(WidgetManagerGamepadButtonDown, record);
  Double(WidgetManagerGamepadButtonUp, record);
  Double(WidgetManagerForwardPadInput, record);
  const GuestPtr<GamepadListener> listener = detail::PointerTo(app_->padListener);
  const uint32_t manager = app_->widgetManager.address();
  AppBasePadButtonDown(listener, 6, 1, 2);
  AppBasePadButtonUp(listener, 7, 0, 0);
  AppBasePadAxisEvent(listener, 0x50, 3, 9);
  EXPECT_EQ(seen, (std::vector<std::vector<uint32_t>>{{manager, 6, 1, 2}, {manager, 7, 0, 0}, {manager, 0x50, 9, 3}}));
  app_->widgetManager = nullptr;
  AppBasePadButtonDown(listener, 6, 1, 2);
  AppBasePadAxisEvent(listener, 0x50, 3, 9);
  EXPECT_EQ(seen.size(), 3u);
  app_->widgetManager = GuestPtr<WidgetManager>(manager);
}

TEST_F(ImagesTest, PadActivityComesFromEachPadAndOnlyFourExist) {
  Double(GamepadIsConnected, [this](PPCContext& ctx) -> uint64_t {
    return static_cast<uint32_t>(ctx.r[3]) == app_->gamepads[2].address();
  });
  EXPECT_EQ(AppBaseIsPadActive(app_, 2), 1u);
  EXPECT_EQ(AppBaseIsPadActive(app_, 0), 0u);
  EXPECT_EQ(CallCount("GamepadIsConnected"), 2);
  EXPECT_EQ(AppBaseIsPadActive(app_, 4), 0u);
  EXPECT_EQ(AppBaseIsPadActive(app_, -1), 0u);
  EXPECT_EQ(CallCount("GamepadIsConnected"), 2);
}

TEST_F(ImagesTest, LocaleChoosesTheDigitSeparator) {
  InitDigitSeparatorAndLog();
  auto separator = [] {
    const GuestPtr<char16_t> text = *framework::ThousandsSeparator();
    return Load<uint16_t>(text.address());
  };
  EXPECT_EQ(separator(), u',');
  const std::pair<int32_t, char16_t> cases[] = {{3, u'.'}, {4, u'.'}, {5, u' '}, {6, u'\''}, {7, u'\''}, {2, u'\''}};
  for (auto [locale, expected] : cases) {
    app_->locale = locale;
    AppBaseApplyLocaleSeparator(app_);
    EXPECT_EQ(separator(), expected) << locale;  // 7 and 2 leave the previous one
  }
}

TEST_F(ImagesTest, LogLinesStartTheFileAfreshOncePerRunThenAppend) {
  const auto folder = std::filesystem::temp_directory_path() / ("vesk_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "log.txt") << "old run\n"; }
  ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("title", folder, true));
  InitDigitSeparatorAndLog();
  GuestPtr<StlString> text(rex::crt::OperatorNew(sizeof(StlString)));
  rex::stl::Construct(text);
  rex::stl::Assign(text, "first");
  AdvanceMs(1);
  const uint32_t tick = rex::kernel::GetTickCount();
  AppBaseWriteLogLine(app_, text);
  rex::stl::Assign(text, "second");
  AppBaseWriteLogLine(app_, text);
  std::ifstream in(folder / "log.txt");
  std::stringstream content;
  content << in.rdbuf();
  const std::string lines = content.str();
  EXPECT_EQ(lines.find("old run"), std::string::npos);
  const std::regex format("first \\d\\d:\\d\\d:\\d\\d " + std::to_string(tick) + "\r\nsecond \\d\\d:\\d\\d:\\d\\d " +
                          std::to_string(tick) + "\r\n");
  EXPECT_TRUE(std::regex_match(lines, format)) << lines;
  rex::kernel::VirtualFileSystem::Get().Unmount("title");
  std::filesystem::remove_all(folder);
}

TEST_F(ImagesTest, LogLineWithoutAWritableFolderDoesNothing) {
  GuestPtr<StlString> text(rex::crt::OperatorNew(sizeof(StlString)));
  rex::stl::Construct(text);
  InitDigitSeparatorAndLog();
  AppBaseWriteLogLine(app_, text);
  EXPECT_EQ(*LogFirstLineAddress(), 0);  // the attempt still counts as the first line
}

// ---- Fixed answers, removal, relay, texts

TEST_F(ImagesTest, SmallFixedAnswers) {
  const SharedImageRef empty = AppBaseGetEmptySharedImage(app_);
  EXPECT_FALSE(empty.shared);
  EXPECT_FALSE(empty.unshared);
  EXPECT_EQ(empty.ownsUnshared, 0);
  EXPECT_EQ(AppBaseReturnArgument(app_, 0xABCD), 0xABCDu);
  auto read = [](StlString s) {
    GuestPtr<StlString> p(rex::crt::OperatorNew(sizeof(StlString)));
    *p = s;
    std::string text = rex::stl::Read(p);
    rex::stl::Destroy(p);
    return text;
  };
  EXPECT_EQ(read(AppBaseGetClipboard(app_)), "");
  EXPECT_FALSE(read(AppBaseGetProgramName(app_)).empty());
  EXPECT_FALSE(read(AppBaseGetProgramVersion(app_)).empty());
}

TEST_F(ImagesTest, RemovingAMemoryImageReleasesItsTexturesEvenWhenNotRegistered) {
  std::vector<uint32_t> released;
  Double(PlatformDisplayReleaseImageData, [&](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), app_->display.address());
    released.push_back(static_cast<uint32_t>(ctx.r[4]));
    return 0;
  });
  AppBaseAddMemoryImage(app_, Memory(0x4100));
  AppBaseAddMemoryImage(app_, Memory(0x4200));
  AppBaseRemoveMemoryImage(app_, Memory(0x4100));
  AppBaseRemoveMemoryImage(app_, Memory(0x4100));
  EXPECT_EQ(app_->memoryImages.size(), 1u);
  EXPECT_EQ(released, (std::vector<uint32_t>{0x4100, 0x4100}));
  app_->display = nullptr;
  AppBaseRemoveMemoryImage(app_, Memory(0x4200));
  EXPECT_EQ(app_->memoryImages.size(), 0u);
  EXPECT_EQ(released.size(), 2u);
}

// ---- Image memory report

class ImageReportTest : public ImagesTest {
 protected:
  void SetUp() override {
    ImagesTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("vesk_report_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "imagedump");  // (a missing one is made: see below)
    ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("title", folder_, true));
    Double(DeleteDirectoryTree, [](PPCContext& ctx) -> uint64_t {
      EXPECT_EQ(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[3]))), "title:\\imagedump");
      return 0;
    });
    Double(MemoryImageCopyConstruct, [](PPCContext& ctx) -> uint64_t {
      std::memcpy(rex::GuestToHost(static_cast<uint32_t>(ctx.r[3])), rex::GuestToHost(static_cast<uint32_t>(ctx.r[4])),
                  sizeof(MemoryImage));
      return ctx.r[3];
    });
    Double(MemoryImageDestruct);
    Double(ImageAsTextureImage, [this](PPCContext& ctx) -> uint64_t {
      return texture_images_.count(static_cast<uint32_t>(ctx.r[3])) ? ctx.r[3] : 0;
    });
    Double(DecodedImageConstruct, [this](PPCContext& ctx) -> uint64_t {
      std::memset(rex::GuestToHost(static_cast<uint32_t>(ctx.r[3])), 0, sizeof(DecodedImage));
      Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), fake_vtable_);
      return ctx.r[3];
    });
    Double(CommaSeparate, [](PPCContext& ctx) -> uint64_t {
      std::string digits = std::to_string(static_cast<int32_t>(ctx.r[4]));
      for (int i = static_cast<int>(digits.size()) - 3; i > 0 && digits[i - 1] != '-'; i -= 3) digits.insert(i, ",");
      GuestPtr<StlWString> text(static_cast<uint32_t>(ctx.r[3]));
      rex::stl::Construct(text);
      rex::stl::MakeWString(text, digits);
      return ctx.r[3];
    });
    Double(WriteJpegImage, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t record = static_cast<uint32_t>(ctx.r[4]);
      const uint32_t bits = GuestPtr<DecodedImage>(record)->bits.address();
      std::vector<uint32_t> pixels;
      for (uint32_t i = 0; i < 64 * 64; ++i) pixels.push_back(Load<uint32_t>(bits + 4 * i));
      thumbnails_.push_back({rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[3]))),
                             static_cast<int32_t>(ctx.r[5]), pixels});
      return 1;
    });
    Double(WritePngImage, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t record = static_cast<uint32_t>(ctx.r[4]);
      copies_.push_back(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[3]))) + " " +
                        std::to_string(GuestPtr<DecodedImage>(record)->width.get()) + "x" +
                        std::to_string(GuestPtr<DecodedImage>(record)->height.get()));
      return 1;
    });
    ClearCalls();
  }
  void TearDown() override {
    rex::kernel::VirtualFileSystem::Get().Unmount("title");
    std::filesystem::remove_all(folder_);
    ImagesTest::TearDown();
  }
  std::string Report() {
    std::ifstream in(folder_ / "imagedump" / "report.html");
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  uint32_t Register(uint32_t image) {
    AppBaseAddMemoryImage(app_, Memory(image));
    return image;
  }

  struct Thumbnail {
    std::string path;
    int32_t quality;
    std::vector<uint32_t> pixels;
  };
  std::filesystem::path folder_;
  std::set<uint32_t> texture_images_;
  std::vector<Thumbnail> thumbnails_;
  std::vector<std::string> copies_;
};

TEST_F(ImageReportTest, WithoutImagesTheReportHasOnlyItsFrameAndZeroTotals) {
  AppBaseDumpImageMemoryReport(app_);
  const std::string report = Report();
  EXPECT_TRUE(report.starts_with("<html><head><title>Image memory</title></head><body><p>Images at ")) << report;
  const std::string tail =
      "</p>\n<p>Total: 0 bytes</p><table border=1><tr><th>Image</th><th>Size</th><th>Pixels</th><th>Colour "
      "indices</th><th>Texture</th><th>Surface</th><th>Flag D</th><th>Flag A</th><th>Flag C</th><th>Flag "
      "B</th><th>Converted</th><th>Byte map A</th><th>Byte map B</th><th>Path</th></tr><tr><td>Total</td>\n"
      "<td align=right>0</td><td align=right>0</td><td align=right>0</td><td align=right>0</td><td "
      "align=right>0</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td align=right>0</td><td "
      "align=right>0</td><td align=right>0</td></table>\n</body></html>\n";
  EXPECT_TRUE(report.ends_with(tail)) << report;
  EXPECT_TRUE(thumbnails_.empty());
  EXPECT_EQ(deleted_.size(), 1u);  // the thumbnail record
}

TEST_F(ImageReportTest, IsReachedThroughTheApplicationsTable) {
  AppBaseVt::DumpImageMemoryReport(app_);
  EXPECT_TRUE(Report().ends_with("</body></html>\n"));
}

TEST_F(ImageReportTest, AMissingDumpFolderIsMadeAndCreationRetriedUntilItFails) {
  std::filesystem::remove_all(folder_ / "imagedump");
  std::thread report = Aside([this] { AppBaseDumpImageMemoryReport(app_); });
  // The creation succeeded: the report sleeps 100 ms before it tries again (and then fails: it exists).
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  AdvanceMs(99);
  EXPECT_EQ(fake_clock().blocked(), 1u);
  AdvanceMs(1);
  report.join();
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "imagedump"));
  EXPECT_TRUE(Report().ends_with("</body></html>\n"));
}

TEST_F(ImageReportTest, ImagesAreListedLargestFirstWithTheirStoresCopiesAndThumbnails) {
  const uint32_t a = Register(NewImage(2, 2, {0xA0, 0xA1, 0xA2, 0xA3}));  // pixels 16
  rex::stl::Assign(detail::PointerTo(Memory(a)->image.path), "art/a.png");
  Memory(a)->hasTranslucent = 1;
  const uint32_t empty = Register(NewFakeObject(sizeof(TextureImage)));  // no store at all
  Memory(empty)->image.width = 3;
  Memory(empty)->image.height = 3;
  const uint32_t palette = Register(NewPaletteImage(2, 2, {0, 0, 0, 0}, {0xFF}));  // 4 + 1024, converted 1024
  Memory(palette)->devicePixels = GuestPtr<be<uint32_t>>(0x10);
  const uint32_t texture = Register(NewImage(4, 1, {1, 2, 3, 4}));  // pixels 16, texture 16, run tables 4 + 4
  texture_images_.insert(texture);
  GuestPtr<TextureImage>(texture)->texture = GuestPtr<Texture>(0x7E);
  Memory(texture)->alphaRunTable = GuestPtr<uint8_t>(0x20);
  Memory(texture)->colorRunTable = GuestPtr<uint8_t>(0x30);
  const uint32_t twin = Register(NewImage(1, 4, {5, 6, 7, 8}));  // pixels 16, like a

  AppBaseDumpImageMemoryReport(app_);
  const std::string report = Report();
  EXPECT_NE(report.find("<p>Total: 2,124 bytes</p>"), std::string::npos) << report;
  // Rows in order of their totals; a and its twin keep the order of the set.
  const std::vector<std::string> sizes = {"<td>2x2<br>2,052</td>", "<td>4x1<br>40</td>", "<td>2x2<br>16</td>",
                                          "<td>1x4<br>16</td>", "<td>3x3<br>0</td>"};
  size_t at = 0;
  for (const std::string& size : sizes) {
    const size_t found = report.find(size, at);
    ASSERT_NE(found, std::string::npos) << size << "\n" << report;
    at = found;
  }
  EXPECT_LT(a, twin);
  const std::string palette_row =
      "<tr>\n<td><a href=\"image0.png\"><img src=\"thumb0.jpg\" width=64 height=64></a></td>\n<td>2x2<br>2,052</td>\n"
      "<td>&nbsp;</td>\n<td align=right>1,028\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n<td>no</td>\n<td>no</td>\n"
      "<td>no</td>\n<td>no</td>\n<td align=right>1,024\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n<td>(no path)</td></tr>\n";
  EXPECT_NE(report.find(palette_row), std::string::npos) << report;
  const std::string a_row_end = "<td>yes</td>\n<td>no</td>\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n"
                                "<td>art/a.png</td></tr>\n";
  EXPECT_NE(report.find(a_row_end), std::string::npos) << report;
  const std::string texture_counts = "<td align=right>16\n<td>&nbsp;</td>\n<td align=right>16\n<td>&nbsp;</td>\n";
  EXPECT_NE(report.find(texture_counts), std::string::npos) << report;
  const std::string totals =
      "<tr><td>Total</td>\n<td align=right>2,124</td><td align=right>48</td><td align=right>1,028</td><td "
      "align=right>16</td><td align=right>0</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td "
      "align=right>1,024</td><td align=right>4</td><td align=right>4</td></table>\n</body></html>\n";
  EXPECT_TRUE(report.ends_with(totals)) << report;

  EXPECT_EQ(copies_, (std::vector<std::string>{"title:\\imagedump\\image0.png 2x2", "title:\\imagedump\\image1.png 4x1",
                                               "title:\\imagedump\\image2.png 2x2", "title:\\imagedump\\image3.png 1x4",
                                               "title:\\imagedump\\image4.png 3x3"}));
  ASSERT_EQ(thumbnails_.size(), 5u);
  EXPECT_EQ(thumbnails_[2].path, "title:\\imagedump\\thumb2.jpg");
  EXPECT_EQ(thumbnails_[2].quality, 80);
  // a's thumbnail: each quarter from the pixel under its cells' centres.
  const std::vector<uint32_t>& t = thumbnails_[2].pixels;
  EXPECT_EQ(t[0], 0xA0u);
  EXPECT_EQ(t[31], 0xA0u);
  EXPECT_EQ(t[32], 0xA1u);
  EXPECT_EQ(t[63 * 64], 0xA2u);
  EXPECT_EQ(t[63 * 64 + 63], 0xA3u);
  EXPECT_EQ(CallCount("MemoryImageDestruct"), 5);
}

TEST_F(ImageReportTest, TheSurfaceColumnCountsTheTextureRecordWithItsFormatName) {
  struct Case {
    int32_t format;
    int32_t bytes;
    std::string cell, total;
  };
  for (const Case& c : {Case{1, 4096, "<td align=right>4,096 (32-bit ARGB)\n", "4,096"},
                        Case{8, 512, "<td align=right>512 (compressed)\n", "512"},
                        Case{16, 1024, "<td align=right>1,024\n", "1,024"}, Case{3, 0, "<td>&nbsp;</td>\n", "0"}}) {
    app_->memoryImages.Clear();
    const uint32_t image = Register(NewFakeObject(sizeof(TextureImage)));
    Memory(image)->image.width = 1;
    Memory(image)->image.height = 1;
    const GuestPtr<TextureData> record(NewFakeObject(sizeof(TextureData)));
    record->format = c.format;
    record->textureBytes = c.bytes;
    Memory(image)->textureData = record;
    AppBaseDumpImageMemoryReport(app_);
    const std::string report = Report();
    // After the empty texture cell: the surface cell, then the first flag.
    EXPECT_NE(report.find("<td>&nbsp;</td>\n" + c.cell + "<td>no</td>\n"), std::string::npos) << report;
    EXPECT_NE(report.find("<td align=right>" + c.total + "</td><td>&nbsp;</td>"), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace title::app::test
