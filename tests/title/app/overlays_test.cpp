// The diagnostic overlays (frame rate, mouse position, demo clock), their place in the frame draw, and
// the screen-image option.
#include <map>

#include "app/app_data.h"
#include "app/app_images.h"
#include "app/app_overlays.h"
#include "app_test.h"
#include "rex/containers/string.h"
#include "rex/kernel/clock.h"
#include "rex/startup/startup.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;
using rex::Store;

class OverlayTest : public AppTest {
 protected:
  static constexpr uint32_t kScreenImage = 0x5C2E0;
  static constexpr int32_t kFontHeight = 11;
  static constexpr int32_t kFontAscent = 9;

  // One text drawn into an overlay image.
  struct Drawn {
    uint32_t image;
    std::u16string text;
    bool operator==(const Drawn&) const = default;
  };

  void SetUp() override {
    AppTest::SetUp();
    display_ = GuestPtr<PlatformDisplay>(NewFakeObject(sizeof(PlatformDisplay)));
    display_->screenImage = GuestPtr<TextureImage>(kScreenImage);
    app_->display = display_;

    Double(SystemFontConstruct, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t font = static_cast<uint32_t>(ctx.r[3]);
      Store<uint32_t>(font, fake_vtable_);
      fonts_[font] = rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[5])));
      EXPECT_EQ(ctx.r[4], app_.address());
      EXPECT_EQ(static_cast<int32_t>(ctx.r[6]), data::kOverlayFontSize);
      EXPECT_EQ(ctx.r[7] | ctx.r[8] | ctx.r[9], 0u);
      return font;
    });
    slot_hook_ = [this](uint32_t object, uint32_t slot, PPCContext& ctx) {
      if (!fonts_.count(object) || slot == 0) return false;
      ctx.r[3] = slot == FontVt::kGetHeight ? kFontHeight : slot == FontVt::kGetAscent ? kFontAscent : 0;
      return true;
    };
    Double(TextureImageConstruct, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t image = static_cast<uint32_t>(ctx.r[3]);
      std::memset(rex::GuestToHost(image), 0, sizeof(TextureImage));
      Store<uint32_t>(image, fake_vtable_);
      EXPECT_EQ(ctx.r[4], display_.address());
      return image;
    });
    Double(MemoryImageCreate, [](PPCContext& ctx) -> uint64_t {
      const GuestPtr<Image> image(static_cast<uint32_t>(ctx.r[3]));
      image->width = static_cast<int32_t>(ctx.r[4]);
      image->height = static_cast<int32_t>(ctx.r[5]);
      return 0;
    });
    Double(GraphicsForImage, [](PPCContext& ctx) -> uint64_t {
      const uint32_t graphics = static_cast<uint32_t>(ctx.r[3]);  // the caller's storage
      Store<uint32_t>(graphics + 4, static_cast<uint32_t>(ctx.r[4]));
      return graphics;
    });
    Double(GraphicsDestruct);
    Double(GraphicsSetFont, [this](PPCContext& ctx) -> uint64_t {
      Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]) + 64, static_cast<uint32_t>(ctx.r[4]));
      return 0;
    });
    Double(GraphicsSetColor, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t color = static_cast<uint32_t>(ctx.r[4]);
      colors_.push_back({Load<int32_t>(color), Load<int32_t>(color + 4), Load<int32_t>(color + 8),
                         Load<int32_t>(color + 12)});
      return 0;
    });
    Double(GraphicsFillRect, [this](PPCContext& ctx) -> uint64_t {
      fills_.push_back({static_cast<int32_t>(ctx.r[4]), static_cast<int32_t>(ctx.r[5]), static_cast<int32_t>(ctx.r[6]),
                        static_cast<int32_t>(ctx.r[7])});
      return 0;
    });
    Double(WStrFormat, [](PPCContext& ctx) -> uint64_t {
      // The conversions are the format's business: the double lists the values the format takes.
      const std::u16string format = ReadWide(static_cast<uint32_t>(ctx.r[4]));
      const int count = format == data::kFrameRateFormat ? 1 : format == data::kMousePositionFormat ? 2 : 3;
      std::u16string text;
      for (int i = 0; i < count; ++i) {
        if (i) text += u" ";
        for (char c : std::to_string(static_cast<int32_t>(ctx.r[5 + i]))) text += static_cast<char16_t>(c);
      }
      GuestPtr<StlWString> result(static_cast<uint32_t>(ctx.r[3]));
      rex::stl::Construct(result);
      rex::stl::Assign(result, text);
      return ctx.r[3];
    });
    Double(GraphicsDrawString, [this](PPCContext& ctx) -> uint64_t {
      const uint32_t graphics = static_cast<uint32_t>(ctx.r[3]);
      EXPECT_EQ(static_cast<int32_t>(ctx.r[5]), 2);
      EXPECT_EQ(static_cast<int32_t>(ctx.r[6]), kFontAscent);
      EXPECT_NE(Load<uint32_t>(graphics + 64), 0u);  // a font was set
      drawn_.push_back({Load<uint32_t>(graphics + 4), rex::stl::Read(GuestPtr<StlWString>(static_cast<uint32_t>(ctx.r[4])))});
      return 0;
    });
    // A stopwatch on the fake clock.
    Double(PerfTimerConstruct, [this](PPCContext& ctx) -> uint64_t {
      timer_ = Timer{};
      return ctx.r[3];
    });
    Double(PerfTimerStart, [this](PPCContext&) -> uint64_t {
      timer_.running = true;
      timer_.start = fake_clock().Nanoseconds();
      return 0;
    });
    Double(PerfTimerStop, [this](PPCContext&) -> uint64_t {
      if (timer_.running) timer_.duration = Elapsed();
      timer_.running = false;
      return 0;
    });
    Double(PerfTimerGetDuration, [this](PPCContext& ctx) -> uint64_t {
      if (timer_.running) timer_.duration = Elapsed();
      ctx.f[1] = timer_.duration;
      return 0;
    });
    ClearCalls();
  }

  double Elapsed() { return static_cast<double>(fake_clock().Nanoseconds() - timer_.start) / 1e6; }
  static std::u16string ReadWide(uint32_t address) {
    std::u16string text;
    for (uint16_t c; (c = Load<uint16_t>(address)) != 0; address += 2) text += static_cast<char16_t>(c);
    return text;
  }
  uint32_t Statistics() { return StatisticsImageAddress()->address(); }
  uint32_t Clock() { return ClockImageAddress()->address(); }
  uint32_t Changes(uint32_t image) { return static_cast<uint32_t>(GuestPtr<MemoryImage>(image)->changeCount.get()); }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const auto& d : drawn_) texts.push_back(d.text);
    return texts;
  }
  void FrameRate(int calls, uint64_t step_ms) {
    for (int i = 0; i < calls; ++i) {
      AdvanceMs(step_ms);
      AppBaseUpdateFrameRateImage(app_);
    }
  }

  struct Timer {
    bool running = false;
    uint64_t start = 0;
    double duration = 0;
  };
  GuestPtr<PlatformDisplay> display_ = nullptr;
  std::map<uint32_t, std::string> fonts_;
  std::vector<std::vector<int32_t>> colors_;
  std::vector<std::vector<int32_t>> fills_;
  std::vector<Drawn> drawn_;
  Timer timer_;
};

TEST_F(OverlayTest, FrameRateStartsAtZeroThenShowsTheRoundedRateOncePerSecond) {
  AppBaseUpdateFrameRateImage(app_);
  const uint32_t image = Statistics();
  ASSERT_NE(image, 0u);
  EXPECT_EQ(GuestPtr<Image>(image)->width, 50);
  EXPECT_EQ(GuestPtr<Image>(image)->height, kFontHeight + 4);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"0"});
  EXPECT_EQ(Changes(image), 1u);
  EXPECT_TRUE(timer_.running);
  EXPECT_EQ(fonts_.size(), 1u);
  EXPECT_EQ(fonts_.begin()->second, data::kOverlayFontFace);
  EXPECT_EQ(colors_, (std::vector<std::vector<int32_t>>{{0, 0, 0, 255}, {255, 255, 255, 255}}));
  EXPECT_EQ(fills_, (std::vector<std::vector<int32_t>>{{0, 0, 50, kFontHeight + 4}}));

  // Under a second: the image keeps its text.
  FrameRate(6, 160);  // 960 ms
  EXPECT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(OverlayFrameRateCountAddress()->get(), 6);

  // 7 frames in 1250 ms: 5.6 per second, shown as 6.
  FrameRate(1, 290);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"0", u"6"}));
  EXPECT_EQ(OverlayFrameRateValueAddress()->get(), 6);
  EXPECT_EQ(OverlayFrameRateCountAddress()->get(), 0);
  EXPECT_EQ(Changes(image), 2u);

  // 60 frames in exactly a second, the call that measures included.
  FrameRate(59, 16);
  EXPECT_EQ(drawn_.size(), 2u);
  FrameRate(1, 56);
  EXPECT_EQ(Texts().back(), u"60");
  EXPECT_EQ(Statistics(), image);     // one image throughout
  EXPECT_EQ(CallCount(TextureImageConstruct.name()), 1);
  EXPECT_EQ(CallCount(GraphicsForImage.name()), CallCount(GraphicsDestruct.name()));
}

TEST_F(OverlayTest, MousePositionRedrawsEveryCallIntoTheSharedStatisticsImage) {
  AppBaseUpdateFrameRateImage(app_);
  const uint32_t image = Statistics();
  AppBaseUpdateMousePositionImage(app_, 320, -7);
  AppBaseUpdateMousePositionImage(app_, 320, -7);
  EXPECT_EQ(Statistics(), image);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"0", u"320 -7", u"320 -7"}));
  EXPECT_EQ(drawn_.back().image, image);
  EXPECT_EQ(Changes(image), 3u);
  EXPECT_EQ(fonts_.size(), 2u);  // each routine has its own font
  EXPECT_NE(OverlayMousePositionFont().address(), OverlayFrameRateFont().address());
}

TEST_F(OverlayTest, PlaybackClockShowsTheDemoTimeLeft) {
  struct Case {
    int32_t interval_ms, length, count;
    std::u16string text;
  };
  const Case cases[] = {
      {10, 400'000, 0, u"1 6 40"},      // 4000 s
      {10, 100'000, 1'000, u"0 16 30"},  // 990 s
      {20, 100, 700, u"0 0 -12"},       // played past its end: not clamped
      {10, 0, 0, u"0 0 0"},
  };
  for (const Case& c : cases) {
    app_->updateIntervalMs = c.interval_ms;
    app_->demoLength = c.length;
    app_->updateCount = c.count;
    AdvanceMs(1000);
    AppBaseUpdatePlaybackClock(app_);
    ASSERT_FALSE(drawn_.empty());
    EXPECT_EQ(drawn_.back().text, c.text) << c.length << " " << c.count;
    EXPECT_EQ(drawn_.back().image, Clock());
  }
  EXPECT_EQ(Statistics(), 0u);  // the clock has its own image
}

TEST_F(OverlayTest, PlaybackClockRedrawsOncePerSecondOfGameTime) {
  app_->speedFactor = 2.0;
  AppBaseUpdatePlaybackClock(app_);
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(OverlayLastClockTickAddress()->get(), rex::kernel::GetTickCount());
  AdvanceMs(499);
  AppBaseUpdatePlaybackClock(app_);
  EXPECT_EQ(drawn_.size(), 1u);
  AdvanceMs(1);
  AppBaseUpdatePlaybackClock(app_);
  EXPECT_EQ(drawn_.size(), 2u);
  EXPECT_EQ(Changes(Clock()), 2u);
}

TEST_F(OverlayTest, EachFontIsDestroyedByTheExitHandlerRegisteredWhenItWasMade) {
  const size_t registered = rex::startup::ExitListSize();
  AppBaseUpdateMousePositionImage(app_, 1, 2);
  AppBaseUpdateMousePositionImage(app_, 3, 4);
  AppBaseUpdatePlaybackClock(app_);
  EXPECT_EQ(rex::startup::ExitListSize(), registered + 2);
  const uint32_t mouse_font = OverlayMousePositionFont().address();
  const uint32_t clock_font = OverlayClockFont().address();
  ClearCalls();
  rex::startup::RunExitList();
  EXPECT_EQ(deleted_, (std::vector<uint32_t>{clock_font, mouse_font}));  // last made, first gone
  EXPECT_FALSE(OverlayMousePositionFont());
  EXPECT_FALSE(OverlayClockFont());
}

// The frame draw runs the routines that the statistics switches ask for and puts their images in the
// lower right corner.
class OverlayDrawTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Double(WidgetContainerMarkAllDirty);
    Double(WidgetManagerDrawFrame, [](PPCContext&) -> uint64_t { return 1; });
    Double(GraphicsDrawImage, [this](PPCContext& ctx) -> uint64_t {
      placed_.push_back({static_cast<uint32_t>(ctx.r[4]), static_cast<int32_t>(ctx.r[5]), static_cast<int32_t>(ctx.r[6])});
      return 0;
    });
    ReplaceSlot(AppBaseVt::kPresent, "Present");
    app_->width = 1280;
    app_->height = 720;
    app_->widgetManager->mouseX = 640;
    app_->widgetManager->mouseY = 360;
    ClearCalls();
  }
  struct Placed {
    uint32_t image;
    int32_t x, y;
    bool operator==(const Placed&) const = default;
  };
  std::vector<Placed> placed_;
};

TEST_F(OverlayDrawTest, StatisticsSwitchesChooseTheRoutinesAndTheImagesAreDrawnLowerRight) {
  AppBaseDrawFrame(app_);  // statistics off
  EXPECT_TRUE(drawn_.empty());
  EXPECT_TRUE(placed_.empty());

  app_->showStatistics = 1;
  app_->statisticsMode = 1;
  app_->playingDemo = 1;
  app_->demoLength = 100;
  app_->updateCount = 0;  // 1 s left
  AdvanceMs(1000);
  EXPECT_EQ(AppBaseDrawFrame(app_), 1u);
  const uint32_t statistics = Statistics();
  const uint32_t clock = Clock();
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"640 360", u"0 0 1"}));
  const int32_t h = kFontHeight + 4;
  EXPECT_EQ(placed_, (std::vector<Placed>{{statistics, 1280 - 50 - 10, 720 - h - 10},
                                          {clock, 1280 - 50 - 10, 720 - h - h - 15}}));

  // Mode 0 shows the frame rate; a mode of neither kind refreshes nothing but still shows the image.
  drawn_.clear();
  app_->playingDemo = 0;
  app_->statisticsMode = 0;
  AdvanceMs(1000);
  AppBaseDrawFrame(app_);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"0"});
  app_->statisticsMode = 2;
  placed_.clear();
  AdvanceMs(1000);
  AppBaseDrawFrame(app_);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"0"});
  EXPECT_EQ(placed_, (std::vector<Placed>{{statistics, 1280 - 50 - 10, 720 - h - 10}}));
}

TEST_F(OverlayTest, ScreenImageOptionRefetchesTheScreenImageOnlyWhenItChanges) {
  Double(WidgetContainerMarkAllDirty);
  const GuestPtr<WidgetManager> manager = app_->widgetManager;
  struct Step {
    uint32_t value;
    bool changes;
  };
  const Step steps[] = {{0, false}, {1, true}, {1, false}, {0x100, true}, {2, true}, {0, true}};
  for (const Step& step : steps) {
    manager->screenImage = GuestPtr<Image>(0xDEAD0);
    ClearCalls();
    AppBaseSetScreenImageOption(app_, step.value);
    const uint8_t expected = static_cast<uint8_t>(step.value) != 0;
    EXPECT_EQ(app_->screenImageOption, expected) << step.value;
    EXPECT_EQ(manager->screenImage.address(), step.changes ? kScreenImage : 0xDEAD0u) << step.value;
    EXPECT_EQ(CallCount(WidgetContainerMarkAllDirty.name()), step.changes ? 1 : 0) << step.value;
  }
}

}  // namespace
}  // namespace title::app::test
