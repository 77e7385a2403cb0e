// Presenting: the mailbox (copied at the present, newest wins, replaced frames counted), presents that
// keep the picture, suspension, the destroyed device, the resolve-and-present entry through an override,
// the device words of the display set-up, thread ownership and the picture rectangle.
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gfx_test.h"
#include "rex/gfx/present.h"
#include "rex/gfx/presenter.h"
#include "rex/override.h"

namespace rex::gfx::test {
namespace {

using platform::GuestFrameImage;
using platform::SimulatedSwapChain;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

class PresentTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    auto chain = std::make_unique<SimulatedSwapChain>(0x51, 1280, 720);
    chain_ = chain.get();
    presenter_->AttachSwapChain(std::move(chain));
  }

  // A 4 × 2 texture of one ARGB colour, written as the title's software drawing writes texels.
  GuestPtr<Texture> Filled(uint32_t argb) {
    const GuestPtr<Texture> texture = GfxCreateTexture(4, 2, 1, 1, 0, kTextureFormatArgb8888, 0, 0);
    Fill(texture, argb);
    return texture;
  }
  static void Fill(GuestPtr<Texture> texture, uint32_t argb) {
    for (uint32_t y = 0; y < texture->header.height.get(); ++y) {
      auto* row = reinterpret_cast<be<uint32_t>*>(texture->header.texels.get() + y * texture->header.pitch.get());
      for (uint32_t x = 0; x < texture->header.width.get(); ++x) row[x] = argb;
    }
  }
  // The red, green, blue and alpha bytes of the first pixel of the last frame shown.
  std::vector<uint8_t> Shown() {
    GuestFrameImage image;
    if (!presenter_->CaptureLastFrame(image)) return {};
    return {image.pixels.begin(), image.pixels.begin() + 4};
  }

  std::shared_ptr<Presenter> presenter_ = GuestPresenter();
  SimulatedSwapChain* chain_ = nullptr;
};

TEST_F(PresentTest, AFrameIsCopiedAtItsPresentAndTheNewestWins) {
  const GuestPtr<Texture> red = Filled(kRed), blue = Filled(kBlue);
  GuestFrameImage nothing;
  EXPECT_FALSE(presenter_->CaptureLastFrame(nothing));
  EXPECT_EQ(GfxPresent(device_, red, 0), kPresentDone);
  EXPECT_EQ(GfxPresent(device_, blue, 0), kPresentDone);
  Fill(blue, 0xFF00FF00);  // after the present: the frame handed over keeps its pixels
  presenter_->Paint(nullptr, nullptr);
  presenter_->Paint(nullptr, nullptr);  // no new frame: the picture is presented again

  GuestFrameImage image;
  ASSERT_TRUE(presenter_->CaptureLastFrame(image));
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.stride, 16u);
  ASSERT_EQ(image.pixels.size(), 32u);
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin() + 4 * i, image.pixels.begin() + 4 * i + 4),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}))
        << "pixel " << i;
  }
  const PresenterCounters counters = presenter_->counters();
  EXPECT_EQ(counters.frames_handed_over, 2u);
  EXPECT_EQ(counters.frames_replaced, 1u);
  EXPECT_EQ(counters.frames_shown, 1u);
  EXPECT_EQ(counters.presents, 2u);
  EXPECT_EQ(chain_->calls().size(), 2u);
}

TEST_F(PresentTest, PresentsThatCarryNoPictureKeepThePictureShownAndAreLoggedOnce) {
  const GuestPtr<Texture> red = Filled(kRed);
  const GuestPtr<Texture> never_written = GfxCreateTexture(4, 2, 1, 1, 0, kTextureFormatArgb8888, 0, 0);
  const GuestPtr<Texture> not_a_texture(device_->back_buffer.address());  // a surface
  GfxPresent(device_, red, 0);
  presenter_->Paint(nullptr, nullptr);
  const struct {
    const char* name;
    GuestPtr<Texture> texture;
    const char* logged;
  } kCases[] = {
      {"texture 0", GuestPtr<Texture>(0u), "is no texture"},
      {"never written", never_written, "nothing was written to it"},
      {"a surface", not_a_texture, "is not a texture with texels"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GfxPresent(device_, c.texture, 0), kPresentDone) << c.name;
    EXPECT_EQ(GfxPresent(device_, c.texture, 0), kPresentDone) << c.name;
    presenter_->Paint(nullptr, nullptr);
    EXPECT_EQ(Shown(), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF})) << c.name;
    size_t lines = 0;
    for (const rex::test::LogLine& line : LogLines()) lines += line.text.find(c.logged) != std::string::npos;
    EXPECT_EQ(lines, 1u) << c.name;
  }
  EXPECT_EQ(presenter_->counters().frames_handed_over, 1u);
  // Once written, the texture shows.
  Fill(never_written, kBlue);
  GfxPresent(device_, never_written, 0);
  presenter_->Paint(nullptr, nullptr);
  EXPECT_EQ(Shown(), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

TEST_F(PresentTest, WhileSuspendedPresentsKeepThePictureAndReturnZero) {
  const GuestPtr<Texture> red = Filled(kRed), blue = Filled(kBlue);
  GfxPresent(device_, red, 0);
  GfxDeviceSuspend(device_);
  GfxDeviceSuspend(device_);
  EXPECT_TRUE(DeviceSuspended(device_));
  EXPECT_EQ(GfxPresent(device_, blue, 0), kPresentDone);
  presenter_->Paint(nullptr, nullptr);
  EXPECT_EQ(Shown(), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
  GfxDeviceResume(device_);
  EXPECT_FALSE(DeviceSuspended(device_));
  GfxPresent(device_, blue, 0);
  presenter_->Paint(nullptr, nullptr);
  EXPECT_EQ(Shown(), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

TEST_F(PresentTest, APresentOnADestroyedDeviceIsLoggedAndChangesNothing) {
  const GuestPtr<Texture> red = Filled(kRed);
  GfxResolveAndPresent(device_);
  const GuestPtr<Texture> front = ResolveFrontTexture(device_);
  GfxPresent(device_, red, 0);
  presenter_->Paint(nullptr, nullptr);
  const GuestPtr<Device> gone = device_;
  GfxDestroyObject(gone);
  ExpectError("GfxPresent: ");
  ExpectError("GfxResolveAndPresent: ");
  ExpectError("GfxKickoff: ");
  ExpectError("GfxResourceAddRef: ");
  EXPECT_EQ(GfxPresent(gone, red, 0), kPresentNoDevice);
  EXPECT_EQ(GfxResolveAndPresent(gone), kPresentNoDevice);
  GfxKickoff(gone);
  EXPECT_EQ(GfxResourceAddRef(GuestPtr<Resource>(front.address())), 0u);  // freed with its device
  EXPECT_EQ(presenter_->counters().frames_handed_over, 2u);
  EXPECT_EQ(Shown(), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
}

std::vector<uint32_t> g_presented;

TEST_F(PresentTest, ResolveAndPresentShowsTheBackBufferThroughTheTableEntryOfThePresent) {
  g_presented.clear();
  ASSERT_TRUE(Override<&GfxPresent>([](auto original, GuestPtr<Device> device, GuestPtr<Texture> texture,
                                       uint32_t flags) {
    g_presented.push_back(texture.address());
    return original(device, texture, flags);
  }));
  GfxSetRenderTarget(device_, 0, GfxCreateSurfaceOrTarget(16, 16, kArgbTiled, 0, nullptr));  // not the back buffer
  GfxClear(device_, 0, nullptr, 1, 0xFF00FF00, 1.0f, 0);  // that target: green
  GfxSetRenderTarget(device_, 0, nullptr);
  GfxClear(device_, 0, nullptr, 1, 0xFFFFFFFF, 1.0f, 0);  // the back buffer: white
  EXPECT_EQ(GfxResolveAndPresent(device_), kPresentDone);
  EXPECT_EQ(GfxResolveAndPresent(device_), kPresentDone);

  const GuestPtr<Texture> front = ResolveFrontTexture(device_);
  ASSERT_TRUE(front);
  EXPECT_EQ(g_presented, (std::vector<uint32_t>{front.address(), front.address()}));
  presenter_->Paint(nullptr, nullptr);
  GuestFrameImage image;
  ASSERT_TRUE(presenter_->CaptureLastFrame(image));
  EXPECT_EQ(image.width, 1280u);
  EXPECT_EQ(image.height, 720u);
  EXPECT_EQ(Shown(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(presenter_->counters().frames_replaced, 1u);
}

TEST_F(PresentTest, TheDisplaySetUpWordsAreStoredAndTheOwnerRecorded) {
  GfxSetStateBit2EFC(device_, 1);
  GfxSetStateBit30_2EFC(device_, 1);
  GfxSetDeviceWord35EC(device_, 1);
  GfxSetState2EFCBits23(device_, 0xFF);  // seven bits
  EXPECT_EQ(device_->present_word.get(), 1u);
  EXPECT_EQ(device_->blend_enable_control.get(), kBlendEnableBit | kSeparateAlphaBit | 0x7Fu << 23);
  GfxSetState2EFCBits23(device_, 0);
  EXPECT_EQ(device_->blend_enable_control.get(), kBlendEnableBit | kSeparateAlphaBit);

  EXPECT_EQ(DeviceOwner(device_), std::thread::id{});
  std::thread::id other;
  std::thread([&] {
    GfxAcquireThreadOwnership(device_);
    other = std::this_thread::get_id();
  }).join();
  EXPECT_EQ(DeviceOwner(device_), other);
  GfxAcquireThreadOwnership(device_);
  EXPECT_EQ(DeviceOwner(device_), std::this_thread::get_id());
  GfxKickoff(device_);
  EXPECT_EQ(recorder().calls().size(), 0u);
}

TEST(PictureRectangle, FitsSixteenByNineWithLetterboxAndFillsTheWindowWithout) {
  const struct {
    int32_t width, height;
    bool letterbox;
    PictureRectangle picture;
    PixelRectangle pixels;
  } kCases[] = {
      {1920, 1080, true, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
      {1920, 1200, true, {0, 60, 1920, 1080}, {0, 60, 1920, 1080}},     // taller: bars above and below
      {2560, 1080, true, {320, 0, 1920, 1080}, {320, 0, 1920, 1080}},   // wider: bars at the sides
      {1024, 768, true, {0, 96, 1024, 576}, {0, 96, 1024, 576}},
      {1366, 768, true, {0.333f, 0, 1365.333f, 768}, {0, 0, 1366, 768}},
      {1920, 1200, false, {0, 0, 1920, 1200}, {0, 0, 1920, 1200}},
      {2560, 1080, false, {0, 0, 2560, 1080}, {0, 0, 2560, 1080}},
      {0, 720, true, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const PictureRectangle picture = PictureRectangleOf(c.width, c.height, c.letterbox);
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.letterbox ? " boxed" : "");
    EXPECT_NEAR(picture.x, c.picture.x, 0.01) << name;
    EXPECT_NEAR(picture.y, c.picture.y, 0.01) << name;
    EXPECT_NEAR(picture.width, c.picture.width, 0.02) << name;
    EXPECT_NEAR(picture.height, c.picture.height, 0.02) << name;
    const PixelRectangle pixels = PixelRectangleOf(picture);
    EXPECT_EQ(pixels.x, c.pixels.x) << name;
    EXPECT_EQ(pixels.y, c.pixels.y) << name;
    EXPECT_EQ(pixels.width, c.pixels.width) << name;
    EXPECT_EQ(pixels.height, c.pixels.height) << name;
  }
}

}  // namespace
}  // namespace rex::gfx::test
