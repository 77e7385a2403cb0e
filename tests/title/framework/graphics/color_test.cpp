// The colour record: constructors, readers, comparisons and packing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "framework/graphics/color.h"
#include "graphics/recording_image.h"
#include "rex/crt.h"
#include "rex/image.h"

namespace title::framework::test {
namespace {

class ColorTest : public DrawingTest {
 protected:
  GuestPtr<Color> color_ = GuestPtr<Color>(rex::crt::OperatorNew(sizeof(Color)));
  GuestPtr<Color> other_ = GuestPtr<Color>(rex::crt::OperatorNew(sizeof(Color)));
};

struct Channels {
  int32_t red, green, blue, alpha;
  bool operator==(const Channels&) const = default;
};
Channels Of(GuestPtr<Color> c) { return {c->red, c->green, c->blue, c->alpha}; }
std::ostream& operator<<(std::ostream& os, const Channels& c) {
  return os << c.red << "," << c.green << "," << c.blue << "," << c.alpha;
}

TEST_F(ColorTest, ConstructorsFillTheChannels) {
  color_ = GuestPtr<Color>(rex::crt::OperatorNew(sizeof(Color)));
  const GuestPtr<uint8_t> bytes(rex::crt::OperatorNew(4));
  bytes[0] = 10;
  bytes[1] = 20;
  bytes[2] = 200;
  bytes[3] = 128;
  struct Case {
    const char* what;
    std::function<void()> build;
    Channels expected;
  };
  const Case cases[] = {
      {"default", [&] { ColorDefault(color_); }, {0, 0, 0, 255}},
      {"argb opaque red", [&] { ColorFromArgb(color_, 0x00FF0000); }, {255, 0, 0, 255}},
      {"argb raw keeps alpha 0", [&] { ColorFromArgbRaw(color_, 0x00FF0000); }, {255, 0, 0, 0}},
      {"argb with alpha", [&] { ColorFromArgb(color_, 0x80123456); }, {0x12, 0x34, 0x56, 0x80}},
      {"rgb caps high, keeps negative", [&] { ColorRgb(color_, 300, -5, 10); }, {255, -5, 10, 255}},
      {"rgba caps alpha 256", [&] { ColorRgba(color_, 1, 2, 3, 256); }, {1, 2, 3, 255}},
      {"rgba keeps alpha 255", [&] { ColorRgba(color_, 1, 2, 3, 255); }, {1, 2, 3, 255}},
      {"rgb word and alpha", [&] { ColorFromRgbAlpha(color_, 0x12345678, 7); }, {0x34, 0x56, 0x78, 7}},
      {"rgb word keeps a wide alpha", [&] { ColorFromRgbAlpha(color_, 0xFFFFFF, 300); }, {255, 255, 255, 300}},
      {"bgra bytes", [&] { ColorFromBgraBytes(color_, bytes); }, {200, 20, 10, 128}},
      {"rgb bytes", [&] { ColorFromRgbBytes(color_, bytes); }, {10, 20, 200, 255}},
      {"opaque copy", [&] { ColorRgba(other_, 5, 6, 7, 8), ColorOpaqueCopy(color_, other_); }, {5, 6, 7, 255}},
      {"white half", [&] { ColorWhiteAlpha(color_, 0.5f); }, {255, 255, 255, 127}},
      {"white capped", [&] { ColorWhiteAlpha(color_, 2.0f); }, {255, 255, 255, 255}},
      {"white negative stays", [&] { ColorWhiteAlpha(color_, -1.0f); }, {255, 255, 255, -255}},
      {"white not a number", [&] { ColorWhiteAlpha(color_, NAN); }, {255, 255, 255, INT_MIN}},
  };
  for (const Case& c : cases) {
    c.build();
    EXPECT_EQ(Of(color_), c.expected) << c.what;
  }
}

TEST_F(ColorTest, ReadersPackingAndComparisons) {
  ColorRgba(color_, 255, 0, 128, 255);
  EXPECT_EQ(ColorGetRed(color_), 255);
  EXPECT_EQ(ColorGetGreen(color_), 0);
  EXPECT_EQ(ColorGetBlue(color_), 128);
  EXPECT_EQ(ColorGetAlpha(color_), 255);
  EXPECT_EQ(ColorToArgb(color_), 0xFFFF0080u);
  const int32_t channels[] = {255, 0, 128, 255};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ColorComponentValue(color_, i), channels[i]);
  EXPECT_EQ(ColorComponentValue(color_, 4), 0);
  EXPECT_EQ(ColorComponentValue(color_, -1), 0);

  ColorFromRgbAlpha(color_, 0xFFFFFF, 300);
  EXPECT_EQ(ColorToArgb(color_), 0x2CFFFFFFu);  // only alpha's low byte survives the shift

  // Bytes out and back in.
  ColorRgba(color_, 1, 2, 3, 4);
  const GuestPtr<uint8_t> bytes(rex::crt::OperatorNew(4));
  ColorToBgraBytes(bytes, color_);
  EXPECT_EQ((std::array<int, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::array<int, 4>{3, 2, 1, 4}));
  ColorFromBgraBytes(other_, bytes);
  EXPECT_EQ(Of(other_), Of(color_));
  EXPECT_EQ(ColorEquals(color_, other_), 1u);
  EXPECT_EQ(ColorDiffers(color_, other_), 0u);
  other_->alpha = 5;  // differs only in alpha
  EXPECT_EQ(ColorEquals(color_, other_), 0u);
  EXPECT_EQ(ColorDiffers(color_, other_), 1u);
}

TEST_F(ColorTest, ComponentReferenceOutOfRangeIsASharedSpare) {
  ColorRgba(color_, 1, 2, 3, 4);
  *ColorComponentRef(color_, 2) = 99;
  EXPECT_EQ(int32_t{color_->blue}, 99);
  *ColorComponentRef(color_, 4) = 7;
  EXPECT_EQ(Of(color_), (Channels{1, 2, 99, 4}));
  EXPECT_EQ(int32_t{*ColorComponentRef(other_, -1)}, 7);
}

TEST_F(ColorTest, WhiteIsOpaqueWhiteInTheTitleData) {
  EXPECT_EQ(Of(ColorWhite()), (Channels{255, 255, 255, 255}));
}

}  // namespace
}  // namespace title::framework::test
