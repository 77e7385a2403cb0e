// The display: re-initialisation, the screen-mode switch entries, device suspension, the memory image
// sweeps, the draw-adjust settings, frame drawing, presenting and display recovery.
#include <string>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_imports.h"
#include "app/app_internal.h"
#include "app/app_overlays.h"
#include "app/app_properties.h"
#include "rex/calls.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/critical_section.h"
#include "rex/kernel/sync.h"

namespace title::app {

using detail::PointerTo;
using detail::Virtual;
using rex::Load;
using rex::Store;

namespace {

uint32_t Now() { return rex::kernel::GetTickCount(); }

uint32_t GraphicsDevice(GuestPtr<AppBase> app) {
  const uint32_t display = app->display.address();
  if (!display) return 0;
  const uint32_t render_device = Load<uint32_t>(display + kDisplayRenderDevice);
  return render_device ? Load<uint32_t>(render_device + kRenderDeviceGraphicsDevice) : 0;
}

// Leaves the display's critical section on every way out.
class DisplayLock {
 public:
  explicit DisplayLock(uint32_t display) : section_(display + kDisplayLock) {
    rex::kernel::RtlEnterCriticalSection(section_);
  }
  ~DisplayLock() { rex::kernel::RtlLeaveCriticalSection(section_); }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  GuestPtr<rex::kernel::CriticalSection> section_;
};

template <typename Visit>
void VisitMemoryImages(GuestPtr<AppBase> app, Visit visit) {
  rex::stl::MapForEach(PointerTo(app->memoryImages),
                       [&](uint32_t node) { visit(Load<uint32_t>(rex::stl::MapKey(detail::kImageSetLayout, node))); });
}

// After a successful set-up: the widgets draw into the display's new screen image, all of them again.
void AdoptDisplay(GuestPtr<AppBase> app) {
  Virtual(app, AppBaseSlot::kDisplayRestored);
  const uint32_t manager = app->widgetManager.address();
  WidgetManagerSetScreenImage(manager, Load<uint32_t>(app->display.address() + kDisplayScreenImage));
  WidgetContainerMarkAllDirty(manager);
}

// Tells the player that the display cannot be set up, then ends the application.
[[noreturn]] void FatalDisplayError(GuestPtr<AppBase> app, int32_t code) {
  const uint32_t display = app->display.address();
  bool found = false;
  std::u16string message = StringProperty(app, data::kDisplayErrorKey, &found);
  if (!found) message = std::u16string(data::kDisplayErrorDefault);
  const uint32_t result_text = DisplayResultText(display, code);
  std::string narrow = result_text ? std::string(rex::GuestToHost<const char>(result_text)) : std::string();
  narrow += data::kDisplayErrorSeparator;
  narrow += rex::stl::Read(GuestPtr<StlString>(display + kDisplayErrorText));
  for (char c : narrow) message.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  {
    rex::GuestFrame frame(rex::detail::CallingContext());
    GuestPtr<StlWString> text = frame.Allocate<StlWString>();
    rex::stl::Construct(text);
    rex::stl::Assign(text, message);
    Virtual(app, AppBaseSlot::kErrorReportWide, text);
    rex::stl::Destroy(text);
  }
  throw AppFatalError();
}

constexpr int32_t kDisplaySetupFailed = 7;

}  // namespace

int32_t AppBaseReinitDisplayBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  Virtual(app, AppBaseSlot::kBeforeDisplayReinit);
  Virtual(app, AppBaseSlot::kOnDisplayReinit);
  const uint32_t display = a.display.address();
  int32_t code = DisplaySetup(display, a.displayModeArg, a.windowed);
  AppBaseUpdateRefreshRate(app.address());
  if (code == 0) {
    const int32_t output_width = Load<int32_t>(display + kDisplayOutputWidth);
    const int32_t output_height = Load<int32_t>(display + kDisplayOutputHeight);
    a.screenRect = Rect{(a.width - output_width) / 2, (a.height - output_height) / 2, output_width, output_height};
    WidgetManagerResize(a.widgetManager.address(), detail::AddressOf(a.screenRect), display + kDisplayOutputRect);
    Virtual(app, AppBaseSlot::kAfterDisplayReinit);
  }
  return code;
}

void AppBaseSwitchScreenModeWindowedBody(GuestPtr<AppBase> app, uint32_t windowed) {
  Virtual(app, AppBaseSlot::kSwitchScreenMode, windowed ? 1u : 0u, AppBaseIsGpuRendering(app), 0u);
}

void AppBaseSwitchScreenModeWantedBody(GuestPtr<AppBase> app) {
  Virtual(app, AppBaseSlot::kSwitchScreenMode, static_cast<uint32_t>(app->wantWindowed), AppBaseIsGpuRendering(app),
          1u);
}

void AppBaseSuspendDeviceBody(GuestPtr<AppBase> app) {
  if (app->deviceSuspended) return;
  if (uint32_t device = GraphicsDevice(app)) GfxDeviceSuspend(device);
  app->deviceSuspended = 1;
}

void AppBaseResumeDeviceIfSuspendedBody(GuestPtr<AppBase> app) {
  if (!app->deviceSuspended) return;
  if (uint32_t device = GraphicsDevice(app)) GfxDeviceResume(device);
  app->deviceSuspended = 0;
}

uint32_t AppBaseIsGpuRenderingBody(GuestPtr<AppBase> app) {
  const uint32_t display = app->display.address();
  return display ? Load<uint8_t>(display + kDisplayGpuRendering) : 0;
}

void AppBaseVisitMemoryImagesLockedBody(GuestPtr<AppBase> app) {
  // Without a display there is no lock, and no other thread can have made an image yet.
  const uint32_t display = app->display.address();
  if (!display) {
    VisitMemoryImages(app, [](uint32_t image) { MemoryImageVisitLocked(image); });
    return;
  }
  DisplayLock lock(display);
  VisitMemoryImages(app, [](uint32_t image) { MemoryImageVisitLocked(image); });
}

void AppBaseVisitMemoryImagesAtSlot288Body(GuestPtr<AppBase> app) {
  VisitMemoryImages(app, [](uint32_t image) { MemoryImageVisitForSlot288Sweep(image); });
}

void AppBaseVisitMemoryImagesAtSlot292Body(GuestPtr<AppBase> app) {
  VisitMemoryImages(app, [](uint32_t image) { MemoryImageVisitForSlot292Sweep(image); });
}

void AppBaseReleaseImageDataBody(GuestPtr<AppBase> app, uint32_t image) {
  if (app->display) DisplayReleaseImageData(app->display.address(), image);
}

void AppBaseSetDrawAdjustXBody(GuestPtr<AppBase> app, double value) { app->drawAdjustX = static_cast<float>(value); }
void AppBaseSetDrawAdjustYBody(GuestPtr<AppBase> app, double value) { app->drawAdjustY = static_cast<float>(value); }
void AppBaseSetDrawAdjustZBody(GuestPtr<AppBase> app, double value) { app->drawAdjustZ = static_cast<float>(value); }
float AppBaseGetDrawAdjustXBody(GuestPtr<AppBase> app) { return app->drawAdjustX; }
float AppBaseGetDrawAdjustYBody(GuestPtr<AppBase> app) { return app->drawAdjustY; }
float AppBaseGetDrawAdjustZBody(GuestPtr<AppBase> app) { return app->drawAdjustZ; }

uint32_t AppBaseDrawFrameBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  AppBaseResumeDeviceIfSuspended(app);
  if (Load<uint8_t>(DeviceLostAddress())) {
    Virtual(app, AppBaseSlot::kPostPresent, 0u);
    a.drawPending = 0;
    a.lastDrawSkipped = 1;
    return 0;
  }
  if (a.showStatistics) {
    if (a.statisticsMode == 0) AppBaseUpdateFrameRateImage(app);
    if (a.statisticsMode == 1) {
      const uint32_t manager = a.widgetManager.address();
      AppBaseUpdateMousePositionImage(app, Load<int32_t>(manager + kWidgetManagerMouseX),
                                      Load<int32_t>(manager + kWidgetManagerMouseY));
    }
    if (a.playingDemo) AppBaseUpdatePlaybackClock(app);
  }
  const uint32_t now = Now();
  if (now - Load<uint32_t>(LastSecondTickAddress()) > 1000) {
    Store<uint32_t>(LastSecondTickAddress(), now);
    AppBaseKeepAlive(app, now);
  }
  if (DrawingSuppressed()) {
    a.drawPending = 0;
    a.lastDrawSkipped = 1;
    return 0;
  }

  const uint32_t manager = a.widgetManager.address();
  a.drawingWidgets = 1;
  WidgetContainerMarkAllDirty(manager);
  const bool drawn = WidgetManagerDrawFrame(manager) != 0;
  a.drawingWidgets = 0;

  const uint32_t screen = a.display ? Load<uint32_t>(a.display.address() + kDisplayScreenImage) : 0;
  if (drawn && a.drawSoftwareCursor) {
    const int32_t kind = a.cursorKind;
    const uint32_t image = kind >= 0 && kind < data::kCursorKinds ? a.cursorImages[kind].address() : 0;
    uint32_t g = GraphicsForImage(screen);
    if (image) GraphicsDrawImage(g, image, a.softwareCursorX - 27, a.softwareCursorY - 27);
    GraphicsDispose(g);
  }

  const bool wanted = drawn || now - a.lastPresentTick >= 1000 || a.forcePresent;
  if (!wanted || static_cast<int32_t>(now - a.nextPresentTick) < 0) {
    a.drawPending = 0;
    a.lastDrawSkipped = 1;
    return 0;
  }
  a.presentedFrames += 1;
  a.lastDrawSkipped = 0;
  const uint32_t t1 = Now();
  a.drawTimeTotal += static_cast<int32_t>(t1 - now);

  if (a.showStatistics) {
    const uint32_t statistics = Load<uint32_t>(StatisticsImageAddress());
    const uint32_t clock = Load<uint32_t>(ClockImageAddress());
    uint32_t g = GraphicsForImage(screen);
    if (statistics) {
      const int32_t sw = Load<int32_t>(statistics + kImageWidth);
      const int32_t sh = Load<int32_t>(statistics + kImageHeight);
      GraphicsDrawImage(g, statistics, a.width - sw - 10, a.height - sh - 10);
      if (a.playingDemo && clock) {
        GraphicsDrawImage(g, clock, a.width - Load<int32_t>(clock + kImageWidth) - 10,
                          a.height - sh - Load<int32_t>(clock + kImageHeight) - 15);
      }
    }
    GraphicsDispose(g);
  }

  if (a.waitForVsync && a.windowed && a.softVsyncWait && a.display) {
    const uint32_t elapsed = Now() - a.lastPresentTick;
    const uint32_t minimum = static_cast<uint32_t>(DisplayMinimumPresentInterval(a.display.address()));
    if (elapsed < minimum) rex::kernel::Sleep(minimum - elapsed);
  }

  const uint32_t t2 = Now();
  a.lastPresentTick = t2;
  Virtual(app, AppBaseSlot::kPresent);
  Virtual(app, AppBaseSlot::kPostPresent, 0u);
  AppBaseAccumulateElapsedTime(app);
  const uint32_t t3 = Now();
  a.lastPresentDuration = static_cast<int32_t>(t3 - t2);

  if (detail::LoadShared(a.loadingThreadStarted) && !detail::LoadShared(a.loadingThreadDone)) {
    uint32_t d = t3 - now;
    if (d < 15) d = 15;
    const uint32_t next = a.nextPresentTick + d + 35;
    a.nextPresentTick = static_cast<int32_t>(t3 - next) < 0 ? next : t3;
  } else {
    a.nextPresentTick = t3;
  }
  a.drawPending = 0;
  a.forcePresent = 0;
  return 1;
}

void AppBasePresentBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (a.drawingWidgets || a.quitting || DrawingSuppressed()) return;
  if (DisplayPresent(a.display.address())) {
    if (Load<uint8_t>(DeviceLostAddress())) {
      Store<uint8_t>(DeviceLostAddress(), 0);
      Store<uint32_t>(LastRecoveryTickAddress(), 0);
    }
    return;
  }
  RendererInvalidateStates();
  Store<uint8_t>(DeviceLostAddress(), 1);
  const uint32_t now = Now();
  const bool retry = a.appActive || (now - Load<uint32_t>(LastRecoveryTickAddress()) > 1000 && a.windowed);
  if (!retry) return;
  Store<uint32_t>(LastRecoveryTickAddress(), now);
  WidgetManagerSetScreenImage(a.widgetManager.address(), 0);
  const int32_t code = AppBaseReinitDisplay(app);
  if (code == 0) {
    AdoptDisplay(app);
  } else if (code == kDisplaySetupFailed) {
    AppBaseSwitchRenderMode(app, 0, 1);
  }
}

void AppBaseSwitchRenderModeBody(GuestPtr<AppBase> app, uint32_t gpu, uint32_t reinitialise) {
  const uint32_t display = app->display.address();
  const uint8_t mode = gpu ? 1 : 0;
  if (Load<uint8_t>(display + kDisplayGpuRendering) == mode) return;
  Store<uint8_t>(display + kDisplayGpuRendering, mode);
  if (!reinitialise) return;
  const int32_t code = AppBaseReinitDisplay(app);
  if (code == 0) {
    AdoptDisplay(app);
    return;
  }
  if (code != kDisplaySetupFailed) return;
  if (gpu) {
    AppBaseSwitchRenderMode(app, 0, reinitialise);
    return;
  }
  // Neither way of drawing can be set up: tell the player why; the application stops after this.
  FatalDisplayError(app, code);
}

void AppBaseMakeDisplayBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (!a.display) {
    uint32_t display = rex::crt::OperatorNew(kDisplaySize);
    display = PlatformDisplayConstruct(display, app.address());
    a.display = display;
    Store<uint8_t>(display + kDisplayGpuRendering, 1);
  }
  const int32_t code = AppBaseReinitDisplay(app);
  if (code == 0) {
    if (a.minimized) {
      if (a.muteOnFocusLoss) Virtual(app, AppBaseSlot::kUnmuteAudio, 1u);
      a.minimized = 0;
      AppBaseApplyFocusState(app.address());
    }
    AdoptDisplay(app);
    return;
  }
  if (Load<uint8_t>(a.display.address() + kDisplayGpuRendering) == 1 || code == kDisplaySetupFailed) {
    AppBaseSwitchRenderMode(app, 0, 1);
    return;
  }
  FatalDisplayError(app, code);
}

}  // namespace title::app
