#include "support/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace rex::test {
namespace {

RgbaImage Gradient(uint32_t width, uint32_t height) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = image.pixels.data() + (size_t{y} * width + x) * 4;
      p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = 0x80, p[3] = uint8_t(0xFF - x);
    }
  }
  return image;
}

class GoldenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* update = std::getenv("VESK_UPDATE_GOLDENS"); update && *update) {
      GTEST_SKIP() << "comparisons are off while goldens are being written";
    }
  }
};

TEST_F(GoldenImage, PngRoundTripKeepsEveryChannel) {
  const RgbaImage image = Gradient(7, 5);
  const std::filesystem::path path = GoldenOutputDirectory() / "round_trip.png";
  ASSERT_TRUE(WritePng(path, image));
  RgbaImage read;
  ASSERT_TRUE(ReadPng(path, read));
  EXPECT_EQ(read.width, 7u);
  EXPECT_EQ(read.height, 5u);
  EXPECT_EQ(read.pixels, image.pixels);
  std::string error;
  EXPECT_FALSE(ReadPng(GoldenOutputDirectory() / "no such file.png", read, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}

TEST_F(GoldenImage, ToleranceAndShareDecideAndFailuresLeaveTheirImages) {
  // The checked-in golden is this gradient.
  const RgbaImage golden = Gradient(16, 16);
  EXPECT_TRUE(MatchesGolden("kit_gradient", golden));

  RgbaImage near = golden;
  near.pixels[0] += 1;  // within the default tolerance of one
  EXPECT_TRUE(MatchesGolden("kit_gradient", near));

  RgbaImage off = golden;
  for (int i = 0; i < 4; ++i) off.pixels[size_t(i) * 4 + 2] = 0x90;  // 4 of 256 pixels, by 16
  EXPECT_TRUE(MatchesGolden("kit_gradient", off, {16, 0.0}));
  EXPECT_TRUE(MatchesGolden("kit_gradient", off, {1, 4.0 / 256}));
  const std::filesystem::path actual = GoldenOutputDirectory() / "kit_gradient.actual.png";
  const std::filesystem::path difference = GoldenOutputDirectory() / "kit_gradient.difference.png";
  std::filesystem::remove(actual);
  std::filesystem::remove(difference);
  const ::testing::AssertionResult result = MatchesGolden("kit_gradient", off, {1, 3.0 / 256});
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("4 pixels"), std::string::npos) << result.message();
  EXPECT_NE(std::string(result.message()).find(difference.string()), std::string::npos) << result.message();
  RgbaImage written;
  ASSERT_TRUE(ReadPng(actual, written));
  EXPECT_EQ(written.pixels, off.pixels);
  ASSERT_TRUE(ReadPng(difference, written));
  EXPECT_EQ(written.pixels[0], 0xFF);  // a differing pixel shows red
  EXPECT_EQ(written.pixels[1], 0x00);

  EXPECT_FALSE(MatchesGolden("kit_gradient", Gradient(16, 15)));
  EXPECT_FALSE(MatchesGolden("no_such_golden", golden));
}

}  // namespace
}  // namespace rex::test
