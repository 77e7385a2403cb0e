// Guest frame captures (PPM), screenshots (PNG), the capture settings and the worker's passes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frame_capture/frame_capture.h"
#include "frame_capture/png_writer.h"
#include "support/guest_test.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using rex::platform::GuestFrameImage;

// A presenter's copy of a picture: pixel (x, y) is (x, y, x ^ y, 0xEE), rows padded by 8 bytes.
class PatternSource final : public rex::platform::FrameSource {
 public:
  PatternSource(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  bool CaptureLastFrame(GuestFrameImage& image) override {
    if (!available) return false;
    image.width = width_;
    image.height = height_;
    image.stride = uint64_t{width_} * 4 + 8;
    image.pixels.assign(image.stride * height_, 0);
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) {
        uint8_t* p = image.pixels.data() + y * image.stride + x * 4;
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x ^ y);
        p[3] = 0xEE;
      }
    }
    return true;
  }
  std::vector<uint8_t> Rgb() const {
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) {
        rgb.push_back(static_cast<uint8_t>(x));
        rgb.push_back(static_cast<uint8_t>(y));
        rgb.push_back(static_cast<uint8_t>(x ^ y));
      }
    }
    return rgb;
  }
  bool available = true;

 private:
  uint32_t width_, height_;
};

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::exists(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FrameCaptureTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    dir_ = fs::temp_directory_path() / ("vesk-capture-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    GuestTest::TearDown();
  }
  fs::path dir_;
  rex::kernel::FakeClock clock_{1'000'000'000};
};

TEST_F(FrameCaptureTest, APpmHoldsTheHeaderAndTheRgbBytesOfEveryPixel) {
  PatternSource source(1280, 720);
  WriteGuestFramePpm(&source, dir_ / "frame.ppm", "");
  std::vector<uint8_t> bytes = ReadFile(dir_ / "frame.ppm");
  std::string header = "P6\n1280 720\n255\n";
  ASSERT_EQ(bytes.size(), header.size() + 2'764'800u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  std::vector<uint8_t> expected = source.Rgb();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + header.size()));
  EXPECT_TRUE(Logged("Captured guest frame 1280x720 to "));
}

TEST_F(FrameCaptureTest, ASuffixGoesBeforeTheExtension) {
  PatternSource source(2, 2);
  WriteGuestFramePpm(&source, dir_ / "start.ppm", "-2");
  EXPECT_EQ(FilesIn(dir_), (std::vector<fs::path>{"start-2.ppm"}));
}

TEST_F(FrameCaptureTest, NoPictureWarnsAndWritesNothing) {
  PatternSource source(2, 2);
  source.available = false;
  WriteGuestFramePpm(&source, dir_ / "frame.ppm", "");
  WriteGuestFramePpm(nullptr, dir_ / "frame.ppm", "");
  EXPECT_TRUE(FilesIn(dir_).empty());
  EXPECT_TRUE(Logged("Guest frame capture unavailable"));
}

TEST_F(FrameCaptureTest, AScreenshotPngDecodesToTheSamePixels) {
  PatternSource source(37, 21);
  ASSERT_TRUE(SaveScreenshot(&source, dir_ / "screenshots"));
  std::vector<fs::path> files = FilesIn(dir_ / "screenshots");
  ASSERT_EQ(files.size(), 1u);
  std::string name = files[0].string();
  EXPECT_EQ(name.size(), std::string("vesk-20261217-183000-123.png").size());
  EXPECT_EQ(name.rfind("vesk-", 0), 0u);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir_ / "screenshots" / files[0]).c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  EXPECT_EQ(image.width, 37u);
  EXPECT_EQ(image.height, 21u);
  EXPECT_EQ(decoded, source.Rgb());
  EXPECT_TRUE(Logged("Vesk screenshot 37x21 saved to "));
}

TEST(ScreenshotFileName, CarriesTheLocalTimeDownToMilliseconds) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 3;
  local.tm_min = 4;
  local.tm_sec = 5;
  local.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(67);
  EXPECT_EQ(ScreenshotFileName(when), "vesk-20260102-030405-067.png");
}

TEST(FrameCaptureSettings, AreHeldToTheirRanges) {
  const struct {
    uint32_t delay, count, interval;
    uint32_t want_delay, want_count, want_interval;
  } kCases[] = {
      {8, 1, 4, 8, 1, 4}, {1000, 0, 0, 180, 1, 1}, {180, 40, 200, 180, 16, 180}, {0, 16, 1, 0, 16, 1},
  };
  for (const auto& c : kCases) {
    FrameCaptureSettings clamped = ClampFrameCaptureSettings({"cap.ppm", c.delay, c.count, c.interval, true});
    EXPECT_EQ(clamped.capture_delay, c.want_delay);
    EXPECT_EQ(clamped.capture_count, c.want_count);
    EXPECT_EQ(clamped.capture_interval, c.want_interval);
  }
}

TEST_F(FrameCaptureTest, F12WithScreenshotsOffWritesNothingAndKeepsTheRequest) {
  auto source = std::make_shared<PatternSource>(4, 4);
  FrameCaptureSettings off{"", 8, 1, 4, false};
  FrameCaptureWorker worker(source, off, clock_, dir_ / "screenshots");
  RequestScreenshot();
  worker.Pass();
  EXPECT_FALSE(fs::exists(dir_ / "screenshots"));

  FrameCaptureWorker on(source, FrameCaptureSettings{}, clock_, dir_ / "screenshots");
  on.Pass();
  EXPECT_EQ(FilesIn(dir_ / "screenshots").size(), 1u);
  on.Pass();  // one request, one file
  EXPECT_EQ(FilesIn(dir_ / "screenshots").size(), 1u);
}

TEST_F(FrameCaptureTest, TimedCapturesFollowTheDelayAndTheInterval) {
  auto source = std::make_shared<PatternSource>(2, 2);
  FrameCaptureWorker worker(source, {(dir_ / "cap.ppm").string(), 8, 3, 4, false}, clock_, dir_ / "screenshots");
  auto after = [&](uint64_t ms) {
    clock_.AdvanceMilliseconds(ms);
    worker.Pass();
    return FilesIn(dir_).size();
  };
  EXPECT_EQ(after(7999), 0u);
  EXPECT_EQ(after(1), 1u);
  EXPECT_EQ(after(3999), 1u);
  EXPECT_EQ(after(1), 2u);
  EXPECT_EQ(after(4000), 3u);
  EXPECT_EQ(after(60000), 3u);
  EXPECT_EQ(FilesIn(dir_), (std::vector<fs::path>{"cap-1.ppm", "cap-2.ppm", "cap-3.ppm"}));
}

TEST_F(FrameCaptureTest, ASingleTimedCaptureHasNoSuffix) {
  auto source = std::make_shared<PatternSource>(2, 2);
  FrameCaptureWorker worker(source, {(dir_ / "cap.ppm").string(), 0, 1, 4, false}, clock_, dir_ / "screenshots");
  worker.Pass();
  EXPECT_EQ(FilesIn(dir_), (std::vector<fs::path>{"cap.ppm"}));
}

TEST_F(FrameCaptureTest, RequestedCapturesAreNumberedAndLimitedToThirtyTwoPerRequest) {
  auto source = std::make_shared<PatternSource>(2, 2);
  FrameCaptureWorker worker(source, {(dir_ / "cap.ppm").string(), 180, 1, 4, false}, clock_, dir_ / "screenshots");
  EXPECT_EQ(RequestGuestFrameCapture(5), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(worker.Pass(), std::chrono::milliseconds(50));
  EXPECT_EQ(worker.Pass(), std::chrono::milliseconds(20));
  EXPECT_EQ(FilesIn(dir_), (std::vector<fs::path>{"cap-r1.ppm", "cap-r2.ppm", "cap-r3.ppm", "cap-r4.ppm",
                                                  "cap-r5.ppm"}));
  EXPECT_EQ(RequestGuestFrameCapture(100), 32u);
  int passes = 0;
  while (worker.Pass() == std::chrono::milliseconds(50) && passes < 100) ++passes;
  EXPECT_EQ(passes, 32);
}

TEST(StartFrameCapture, StartsNothingWhenBothFeaturesAreOff) {
  EXPECT_FALSE(StartFrameCapture(nullptr, FrameCaptureSettings{"", 8, 1, 4, false}, "screenshots").joinable());
}

}  // namespace
}  // namespace vesk::test
