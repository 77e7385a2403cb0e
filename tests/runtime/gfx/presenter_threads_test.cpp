// The presenter between threads: a title thread presents while the UI thread paints and a capture
// thread takes the last frame. Every frame seen is whole and no older than one seen before it, and
// the counters account for every frame handed over.
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gfx_test.h"
#include "rex/gfx/present.h"
#include "rex/gfx/presenter.h"

namespace rex::gfx::test {
namespace {

using platform::GuestFrameImage;

constexpr uint32_t kFrames = 400;
constexpr uint32_t kSide = 64;

// The frame number a picture carries in every pixel (red and green bytes); -1 for a torn picture.
int64_t FrameNumberOf(const GuestFrameImage& image) {
  if (image.width != kSide || image.height != kSide || image.pixels.size() != image.stride * kSide) return -1;
  const uint8_t* first = image.pixels.data();
  for (uint32_t y = 0; y < kSide; ++y) {
    const uint8_t* row = image.pixels.data() + y * image.stride;
    for (uint32_t x = 0; x < kSide; ++x) {
      if (std::memcmp(row + 4 * x, first, 4) != 0) return -1;
    }
  }
  return int64_t{first[0]} << 8 | first[1];
}

class PresenterThreadsTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    presenter_->AttachSwapChain(std::make_unique<platform::SimulatedSwapChain>(0x51, kSide, kSide));
    texture_ = GfxCreateTexture(kSide, kSide, 1, 1, 0, kTextureFormatArgb8888, 0, 0);
    ASSERT_TRUE(texture_);
  }
  // The title's drawing: frame n in every texel (ARGB: opaque, red and green carry n + 1).
  void Draw(uint32_t n) {
    const uint32_t argb = 0xFF000000 | ((n + 1) & 0xFFFF) << 8;
    for (uint32_t y = 0; y < kSide; ++y) {
      auto* row = reinterpret_cast<be<uint32_t>*>(texture_->header.texels.get() + y * texture_->header.pitch.get());
      for (uint32_t x = 0; x < kSide; ++x) row[x] = argb;
    }
  }

  std::shared_ptr<Presenter> presenter_ = GuestPresenter();
  GuestPtr<Texture> texture_;
};

TEST_F(PresenterThreadsTest, TitlePresentsUiPaintsAndCapturesSeeWholeFramesInOrder) {
  std::atomic<bool> done{false};
  std::atomic<uint32_t> torn{0}, backwards{0};
  const auto watch = [&](auto look) {
    int64_t last = 0;
    while (!done.load()) {
      GuestFrameImage image;
      if (!look(image)) continue;
      const int64_t n = FrameNumberOf(image);
      if (n < 0) {
        ++torn;
      } else if (n < last) {
        ++backwards;
      } else {
        last = n;
      }
    }
  };
  std::thread ui([&] {
    watch([&](GuestFrameImage& image) {
      presenter_->Paint(nullptr, nullptr);
      return presenter_->CaptureLastFrame(image);
    });
  });
  std::thread capture([&] { watch([&](GuestFrameImage& image) { return presenter_->CaptureLastFrame(image); }); });
  std::thread title([&] {
    for (uint32_t n = 0; n < kFrames; ++n) {
      Draw(n);
      EXPECT_EQ(GfxPresent(device_, texture_, 0), kPresentDone);
    }
  });
  title.join();
  done = true;
  ui.join();
  capture.join();
  presenter_->Paint(nullptr, nullptr);

  EXPECT_EQ(torn.load(), 0u);
  EXPECT_EQ(backwards.load(), 0u);
  GuestFrameImage last;
  ASSERT_TRUE(presenter_->CaptureLastFrame(last));
  EXPECT_EQ(FrameNumberOf(last), int64_t{kFrames});
  const PresenterCounters counters = presenter_->counters();
  EXPECT_EQ(counters.frames_handed_over, kFrames);
  EXPECT_EQ(counters.frames_shown + counters.frames_replaced, kFrames);
  EXPECT_EQ(counters.failed_presents, 0u);
  EXPECT_GE(counters.presents, counters.frames_shown);
}

}  // namespace
}  // namespace rex::gfx::test
