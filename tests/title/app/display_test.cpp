// Display re-initialisation, device suspension, frame drawing, presenting and display recovery.
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_overlays.h"
#include "app_test.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/kernel/critical_section.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;
using rex::Store;

class DisplayTest : public AppTest {
 protected:
  static constexpr uint32_t kDevice = 0x1D00;
  static constexpr uint32_t kScreenImage = 0x5C2E;

  void SetUp() override {
    AppTest::SetUp();
    display_ = GuestPtr<PlatformDisplay>(NewFakeObject(sizeof(PlatformDisplay)));
    rex::kernel::RtlInitializeCriticalSection(detail::PointerTo(display_->lock));
    const GuestPtr<RenderDevice> render_device(NewFakeObject(sizeof(RenderDevice)));
    display_->renderDevice = render_device;
    render_device->device = GuestPtr<rex::gfx::Device>(kDevice);
    display_->outputWidth = 1280;
    display_->outputHeight = 720;
    display_->screenImage = GuestPtr<TextureImage>(kScreenImage);
    display_->gpuRendering = 1;
    app_->display = display_;
    Double(AppSetupDisplay, [this](PPCContext& ctx) -> uint64_t {
      const uint8_t gpu = GuestPtr<PlatformDisplay>(static_cast<uint32_t>(ctx.r[3]))->gpuRendering;
      return gpu ? setup_gpu_ : setup_software_;
    });
    Double(PlatformDisplayPresentFrame, [this](PPCContext&) -> uint64_t { return present_works_; });
    Double(WidgetManagerDrawFrame, [this](PPCContext&) -> uint64_t { return drawn_; });
    Double(WidgetContainerMarkAllDirty);
    Double(WidgetManagerSetScreenImage, [this](PPCContext& ctx) -> uint64_t {
      screen_images_.push_back(static_cast<uint32_t>(ctx.r[4]));
      return 0;
    });
    Double(GfxDeviceSuspend, [](PPCContext& ctx) -> uint64_t {
      EXPECT_EQ(ctx.r[3], kDevice);
      return 0;
    });
    Double(GfxDeviceResume);
    Double(RendererInvalidateStates);
    Double(AppBaseUpdateRefreshRate);
    Double(AppBaseUpdateFrameRateImage);
    Double(AppBaseUpdatePlaybackClock);
    ReplaceSlot(AppBaseVt::kAfterDisplayReinit, "AfterDisplayReinit");
    ReplaceSlot(AppBaseVt::kDisplayRestored, "DisplayRestored");
    ReplaceSlot(AppBaseVt::kPostPresent, "PostPresent");
    ClearCalls();
  }

  GuestPtr<PlatformDisplay> display_ = nullptr;
  int32_t setup_gpu_ = 0;
  int32_t setup_software_ = 0;
  uint32_t present_works_ = 1;
  uint32_t drawn_ = 1;
  std::vector<uint32_t> screen_images_;
};

TEST_F(DisplayTest, ReinitCentresTheScreenOnTheOutput) {
  EXPECT_EQ(AppBaseReinitDisplay(app_), 0);
  const Rect& r = app_->screenRect;
  EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.width, r.height}), (std::vector<int32_t>{-320, -120, 1280, 720}));
  EXPECT_EQ(CallCount(WidgetManagerResize.name()), 1);
  EXPECT_EQ(CallCount("AfterDisplayReinit"), 1);

  ClearCalls();
  app_->screenRect = Rect{1, 2, 3, 4};
  setup_gpu_ = 7;
  EXPECT_EQ(AppBaseReinitDisplay(app_), 7);
  EXPECT_EQ(app_->screenRect.width, 3);
  EXPECT_EQ(CallCount(AppBaseUpdateRefreshRate.name()), 1);  // refreshed whatever the result
  EXPECT_EQ(CallCount(WidgetManagerResize.name()), 0);
  EXPECT_EQ(CallCount("AfterDisplayReinit"), 0);
}

TEST_F(DisplayTest, SuspendsTheDeviceOnceAndDrawingResumesIt) {
  AppBaseResumeDeviceIfSuspended(app_);
  EXPECT_EQ(CallCount(GfxDeviceResume.name()), 0);
  AppBaseSuspendDevice(app_);
  AppBaseSuspendDevice(app_);
  EXPECT_EQ(CallCount(GfxDeviceSuspend.name()), 1);
  AppBaseDrawFrame(app_);
  EXPECT_EQ(CallCount(GfxDeviceResume.name()), 1);
  EXPECT_EQ(app_->deviceSuspended, 0);
}

TEST_F(DisplayTest, SmallMembers) {
  AppBaseSetDrawAdjustY(app_, 0.1);
  EXPECT_EQ(AppBaseGetDrawAdjustY(app_), 0.1f);
  EXPECT_TRUE(AppBaseIsGpuRendering(app_));
  app_->display = nullptr;
  EXPECT_FALSE(AppBaseIsGpuRendering(app_));
  AppBaseReleaseImageData(app_, GuestPtr<Image>(0x1234));  // nothing without a display
}

TEST_F(DisplayTest, PresentsWhenSomethingChangedOrOnceASecond) {
  struct Case {
    bool drawn;
    uint32_t since_present_ms;
    bool force;
    bool presents;
  };
  for (const Case& c : {Case{true, 0, false, true}, Case{false, 999, false, false}, Case{false, 1000, false, true},
                        Case{false, 0, true, true}}) {
    SCOPED_TRACE(testing::Message() << "drawn " << c.drawn << ", " << c.since_present_ms << " ms, force " << c.force);
    ClearCalls();
    drawn_ = c.drawn;
    app_->forcePresent = c.force;
    app_->drawPending = 1;
    const uint32_t now = rex::kernel::GetTickCount();
    app_->lastPresentTick = now - c.since_present_ms;
    app_->nextPresentTick = now;
    EXPECT_EQ(AppBaseDrawFrame(app_), c.presents ? 1u : 0u);
    EXPECT_EQ(CallCount(PlatformDisplayPresentFrame.name()), c.presents ? 1 : 0);
    EXPECT_EQ(app_->lastDrawSkipped, c.presents ? 0 : 1);
    EXPECT_EQ(app_->drawPending, 0);
    EXPECT_EQ(app_->forcePresent, 0);
    EXPECT_EQ(app_->drawingWidgets, 0);
  }
}

TEST_F(DisplayTest, DrawsNothingWhileSuppressedOrLost) {
  // (The once-a-second keep-alive would lift the suppression.)
  *LastSecondTickAddress() = rex::kernel::GetTickCount();
  *DrawingSuppressedFlag() = 1;
  EXPECT_FALSE(AppBaseDrawFrame(app_));
  *DrawingSuppressedFlag() = 0;
  *DeviceLostAddress() = 1;
  EXPECT_FALSE(AppBaseDrawFrame(app_));
  EXPECT_EQ(CallCount("PostPresent"), 1);
  EXPECT_EQ(CallCount(WidgetManagerDrawFrame.name()), 0);
  EXPECT_EQ(app_->lastDrawSkipped, 1);
}

TEST_F(DisplayTest, WhileLoadingPresentsAreSpacedOut) {
  app_->loadingThreadStarted = 1;
  app_->nextPresentTick = rex::kernel::GetTickCount();
  EXPECT_TRUE(AppBaseDrawFrame(app_));
  for (int frame = 1; frame < 10; ++frame) {
    AdvanceMs(5);
    EXPECT_FALSE(AppBaseDrawFrame(app_)) << frame * 5 << " ms";
  }
  AdvanceMs(5);
  EXPECT_TRUE(AppBaseDrawFrame(app_));  // 50 ms after the first
  EXPECT_EQ(CallCount(PlatformDisplayPresentFrame.name()), 2);
}

TEST_F(DisplayTest, AFailedPresentRecoversAtABoundedRate) {
  present_works_ = 0;
  struct Case {
    bool active, windowed;
    int reinits;  // after two failures 500 ms apart
  };
  for (const Case& c : {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 2}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.active << ", windowed " << c.windowed);
    ClearCalls();
    *LastRecoveryTickAddress() = 0;
    app_->appActive = c.active;
    app_->windowed = c.windowed;
    AppBasePresent(app_);
    AdvanceMs(500);
    AppBasePresent(app_);
    EXPECT_EQ(*DeviceLostAddress(), 1);
    EXPECT_EQ(CallCount(AppSetupDisplay.name()), c.reinits);
    EXPECT_EQ(CallCount("DisplayRestored"), c.reinits);
  }
  present_works_ = 1;
  AppBasePresent(app_);
  EXPECT_EQ(*DeviceLostAddress(), 0);
  EXPECT_EQ(LastRecoveryTickAddress()->get(), 0u);
}

TEST_F(DisplayTest, SwitchRenderModeFallsBackToSoftware) {
  display_->gpuRendering = 0;
  AppBaseSwitchRenderMode(app_, 0, 1);  // already in that mode
  EXPECT_TRUE(Calls().empty());
  setup_gpu_ = 7;
  AppBaseSwitchRenderMode(app_, 1, 1);
  EXPECT_EQ(display_->gpuRendering, 0);
  EXPECT_EQ(CallCount(AppSetupDisplay.name()), 2);
  EXPECT_EQ(screen_images_, std::vector<uint32_t>{kScreenImage});
  EXPECT_EQ(CallCount(WidgetContainerMarkAllDirty.name()), 1);
}

TEST_F(DisplayTest, NoWayToDrawIsFatal) {
  setup_gpu_ = setup_software_ = 7;
  const uint32_t result_text = rex::crt::OperatorNew(16);
  std::memcpy(rex::GuestToHost(result_text), "no device", 10);
  Double(DisplayResultText, [&](PPCContext&) -> uint64_t { return result_text; });
  rex::stl::Construct(detail::PointerTo(display_->errorText));
  rex::stl::Assign(detail::PointerTo(display_->errorText), "mode refused");
  std::string reported;
  ReplaceSlot(AppBaseVt::kErrorReportWide, "ErrorReport", [&](PPCContext& ctx) -> uint64_t {
    reported = rex::stl::ReadWStringUtf8(GuestPtr<StlWString>(static_cast<uint32_t>(ctx.r[4])));
    return 0;
  });
  display_->gpuRendering = 0;
  EXPECT_THROW(AppBaseSwitchRenderMode(app_, 1, 1), AppFatalError);
  EXPECT_EQ(reported, "The display could not be set up: no device - mode refused");
}

TEST_F(DisplayTest, SweepsVisitEveryMemoryImageInOrder) {
  for (uint32_t image : {0x300u, 0x100u, 0x200u}) app_->memoryImages.Insert(GuestPtr<MemoryImage>(image));
  std::vector<uint32_t> visited;
  Double(MemoryImageDropAllCaches, [&](PPCContext& ctx) -> uint64_t {
    visited.push_back(static_cast<uint32_t>(ctx.r[3]));
    auto lock = detail::PointerTo(display_->lock);
    EXPECT_NE(lock->owning_thread, 0u);  // held during the walk
    return 0;
  });
  AppBaseVisitMemoryImagesLocked(app_);
  EXPECT_EQ(visited, (std::vector<uint32_t>{0x100, 0x200, 0x300}));
  EXPECT_EQ(display_->lock.owning_thread, 0u);
}

}  // namespace
}  // namespace title::app::test

namespace title::app::test {
namespace {

class MakeDisplayTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    app_->display = nullptr;
    Double(PlatformDisplayConstruct, [this](PPCContext& ctx) -> uint64_t {
      const GuestPtr<PlatformDisplay> display(static_cast<uint32_t>(ctx.r[3]));
      EXPECT_EQ(ctx.r[4], app_.address());
      std::memset(display.get(), 0, sizeof(PlatformDisplay));
      display->vtable = fake_vtable_;
      display->screenImage = GuestPtr<TextureImage>(kScreenImage);
      return display.address();
    });
    Double(AppBaseApplyFocusState);
  }
};

TEST_F(MakeDisplayTest, CreatesOneDisplayInGraphicsProcessorMode) {
  app_->minimized = 1;
  ReplaceSlot(AppBaseVt::kUnmuteAudio, "UnmuteAudio");
  AppBaseMakeDisplay(app_);
  const GuestPtr<PlatformDisplay> display = app_->display;
  ASSERT_TRUE(display);
  EXPECT_EQ(display->gpuRendering, 1);
  // The application's two bytes that go with it.
  EXPECT_EQ(rex::Load<uint8_t>(app_.address() + 1735), 1);
  EXPECT_EQ(rex::Load<uint8_t>(app_.address() + 1736), 1);
  EXPECT_EQ(app_->minimized, 0);
  EXPECT_EQ(CallCount("UnmuteAudio"), 1);
  EXPECT_EQ(screen_images_, std::vector<uint32_t>{kScreenImage});
  AppBaseMakeDisplay(app_);  // a second call only repeats the set-up
  EXPECT_EQ(app_->display.address(), display.address());
  EXPECT_EQ(CallCount(PlatformDisplayConstruct.name()), 1);
}

TEST_F(MakeDisplayTest, FallsBackToSoftwareDrawing) {
  setup_gpu_ = 7;
  AppBaseMakeDisplay(app_);
  EXPECT_EQ(app_->display->gpuRendering, 0);
  EXPECT_EQ(CallCount(WidgetContainerMarkAllDirty.name()), 1);
}

}  // namespace
}  // namespace title::app::test
