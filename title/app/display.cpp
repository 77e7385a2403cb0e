// The display: re-initialisation, the screen-mode switch entries, device suspension, the memory image
// sweeps, the draw-adjust settings, frame drawing, presenting and display recovery.
#include <string>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "app/app_overlays.h"
#include "app/app_properties.h"
#include "app/platform_display.h"
#include "framework/graphics/graphics.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "framework/renderer/render_device.h"
#include "framework/util/scope_guards.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/map.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/gfx/device.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/critical_section.h"
#include "rex/kernel/sync.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;

namespace {

GuestPtr<rex::gfx::Device> GraphicsDevice(GuestPtr<AppBase> app) {
  const GuestPtr<PlatformDisplay> display = app->display;
  if (!display) return nullptr;
  const GuestPtr<RenderDevice> render_device = display->renderDevice;
  return render_device ? render_device->device : nullptr;
}


template <typename Visit>
void VisitMemoryImages(GuestPtr<AppBase> app, Visit visit) {
  for (auto entry : app->memoryImages) visit(*entry.key());
}

// After a successful set-up: the widgets draw into the display's new screen image, all of them again.
void AdoptDisplay(GuestPtr<AppBase> app) {
  AppBaseVt::DisplayRestored(app);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  WidgetManagerSetScreenImage(manager, app->display->screenImage);
  WidgetContainerMarkAllDirty(manager);
}

// Tells the player that the display cannot be set up, then ends the application.
[[noreturn]] void FatalDisplayError(GuestPtr<AppBase> app, int32_t code) {
  const GuestPtr<PlatformDisplay> display = app->display;
  bool found = false;
  std::u16string message = StringProperty(app, data::kDisplayErrorKey, &found);
  if (!found) message = std::u16string(data::kDisplayErrorDefault);
  const GuestPtr<char> result_text = DisplayResultText(display, code);
  std::string narrow = result_text ? std::string(result_text.get()) : std::string();
  narrow += data::kDisplayErrorSeparator;
  narrow += rex::stl::Read(PointerTo(display->errorText));
  for (char c : narrow) message.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  {
    rex::GuestFrame frame(rex::CallingContext());
    const rex::stl::FrameText<StlWString> text(frame, std::u16string_view(message));
    AppBaseVt::ErrorReportWide(app, text.get());
  }
  throw AppFatalError();
}

constexpr int32_t kDisplaySetupFailed = 7;

}  // namespace

int32_t AppBaseReinitDisplayBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  AppBaseVt::BeforeDisplayReinit(app);
  AppBaseVt::OnDisplayReinit(app);
  const GuestPtr<PlatformDisplay> display = a.display;
  int32_t code = AppSetupDisplay(display, a.displayModeArg, a.windowed);
  AppBaseUpdateRefreshRate(app);
  if (code == 0) {
    const int32_t output_width = display->outputWidth;
    const int32_t output_height = display->outputHeight;
    a.screenRect = Rect{(a.width - output_width) / 2, (a.height - output_height) / 2, output_width, output_height};
    WidgetManagerResize(a.widgetManager, PointerTo(a.screenRect), PointerTo(display->outputRect));
    AppBaseVt::AfterDisplayReinit(app);
  }
  return code;
}
TITLE_ENTRY(AppBaseReinitDisplay);

void AppBaseSwitchScreenModeWindowedBody(GuestPtr<AppBase> app, uint32_t windowed) {
  AppBaseVt::SwitchScreenMode(app, windowed ? 1 : 0, AppBaseIsGpuRendering(app), 0);
}
TITLE_ENTRY(AppBaseSwitchScreenModeWindowed);

void AppBaseSwitchScreenModeWantedBody(GuestPtr<AppBase> app) {
  AppBaseVt::SwitchScreenMode(app, app->wantWindowed, AppBaseIsGpuRendering(app), 1);
}
TITLE_ENTRY(AppBaseSwitchScreenModeWanted);

void AppBaseSuspendDeviceBody(GuestPtr<AppBase> app) {
  if (app->deviceSuspended) return;
  if (const GuestPtr<rex::gfx::Device> device = GraphicsDevice(app)) rex::gfx::GfxDeviceSuspend(device);
  app->deviceSuspended = 1;
}
TITLE_ENTRY(AppBaseSuspendDevice);

void AppBaseResumeDeviceIfSuspendedBody(GuestPtr<AppBase> app) {
  if (!app->deviceSuspended) return;
  if (const GuestPtr<rex::gfx::Device> device = GraphicsDevice(app)) rex::gfx::GfxDeviceResume(device);
  app->deviceSuspended = 0;
}
TITLE_ENTRY(AppBaseResumeDeviceIfSuspended);

uint32_t AppBaseIsGpuRenderingBody(GuestPtr<AppBase> app) {
  const GuestPtr<PlatformDisplay> display = app->display;
  return display ? display->gpuRendering : 0;
}
TITLE_ENTRY(AppBaseIsGpuRendering);

void AppBaseVisitMemoryImagesLockedBody(GuestPtr<AppBase> app) {
  // Without a display there is no lock, and no other thread can have made an image yet.
  const GuestPtr<PlatformDisplay> display = app->display;
  if (!display) {
    VisitMemoryImages(app, [](GuestPtr<MemoryImage> image) { MemoryImageDropAllCaches(image); });
    return;
  }
  const ScopedCriticalSection lock(PointerTo(display->lock));
  VisitMemoryImages(app, [](GuestPtr<MemoryImage> image) { MemoryImageDropAllCaches(image); });
}
TITLE_ENTRY(AppBaseVisitMemoryImagesLocked);

void AppBaseVisitMemoryImagesAtSlot288Body(GuestPtr<AppBase> app) {
  VisitMemoryImages(app, [](GuestPtr<MemoryImage> image) { MemoryImageReapplyReductions(image); });
}
TITLE_ENTRY(AppBaseVisitMemoryImagesAtSlot288);

void AppBaseVisitMemoryImagesAtSlot292Body(GuestPtr<AppBase> app) {
  VisitMemoryImages(app, [](GuestPtr<MemoryImage> image) { MemoryImageDropDevicePixels(image); });
}
TITLE_ENTRY(AppBaseVisitMemoryImagesAtSlot292);

void AppBaseReleaseImageDataBody(GuestPtr<AppBase> app, GuestPtr<Image> image) {
  if (app->display) PlatformDisplayReleaseImageData(app->display, image);
}
TITLE_ENTRY(AppBaseReleaseImageData);

void AppBaseSetDrawAdjustXBody(GuestPtr<AppBase> app, double value) { app->drawAdjustX = static_cast<float>(value); }
TITLE_ENTRY(AppBaseSetDrawAdjustX);
void AppBaseSetDrawAdjustYBody(GuestPtr<AppBase> app, double value) { app->drawAdjustY = static_cast<float>(value); }
TITLE_ENTRY(AppBaseSetDrawAdjustY);
void AppBaseSetDrawAdjustZBody(GuestPtr<AppBase> app, double value) { app->drawAdjustZ = static_cast<float>(value); }
TITLE_ENTRY(AppBaseSetDrawAdjustZ);
float AppBaseGetDrawAdjustXBody(GuestPtr<AppBase> app) { return app->drawAdjustX; }
TITLE_ENTRY(AppBaseGetDrawAdjustX);
float AppBaseGetDrawAdjustYBody(GuestPtr<AppBase> app) { return app->drawAdjustY; }
TITLE_ENTRY(AppBaseGetDrawAdjustY);
float AppBaseGetDrawAdjustZBody(GuestPtr<AppBase> app) { return app->drawAdjustZ; }
TITLE_ENTRY(AppBaseGetDrawAdjustZ);

uint32_t AppBaseDrawFrameBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  AppBaseResumeDeviceIfSuspended(app);
  if (*DeviceLostAddress()) {
    AppBaseVt::PostPresent(app, 0);
    a.drawPending = 0;
    a.lastDrawSkipped = 1;
    return 0;
  }
  if (a.showStatistics) {
    if (a.statisticsMode == 0) AppBaseUpdateFrameRateImage(app);
    if (a.statisticsMode == 1) {
      const GuestPtr<WidgetManager> manager = a.widgetManager;
      AppBaseUpdateMousePositionImage(app, manager->mouseX, manager->mouseY);
    }
    if (a.playingDemo) AppBaseUpdatePlaybackClock(app);
  }
  const uint32_t now = rex::kernel::GetTickCount();
  if (now - *LastSecondTickAddress() > 1000) {
    *LastSecondTickAddress() = now;
    AppBaseKeepAlive(app, now);
  }
  if (DrawingSuppressed()) {
    a.drawPending = 0;
    a.lastDrawSkipped = 1;
    return 0;
  }

  const GuestPtr<WidgetManager> manager = a.widgetManager;
  a.drawingWidgets = 1;
  WidgetContainerMarkAllDirty(manager);
  const bool drawn = WidgetManagerDrawFrame(manager) != 0;
  a.drawingWidgets = 0;

  const GuestPtr<Image> screen = a.display ? a.display->screenImage : GuestPtr<Image>(nullptr);
  if (drawn && a.drawSoftwareCursor) {
    const int32_t kind = a.cursorKind;
    const GuestPtr<Image> image =
        kind >= 0 && kind < data::kCursorKinds ? a.cursorImages[kind] : GuestPtr<Image>(nullptr);
    rex::GuestFrame frame(rex::CallingContext());
    const GuestPtr<Graphics> g = GraphicsForImage(frame.Allocate<Graphics>(), screen);
    if (image) GraphicsDrawImage(g, image, a.softwareCursorX - 27, a.softwareCursorY - 27);
    GraphicsDestruct(g);
  }

  const bool wanted = drawn || now - a.lastPresentTick >= 1000 || a.forcePresent;
  if (!wanted || static_cast<int32_t>(now - a.nextPresentTick) < 0) {
    a.drawPending = 0;
    a.lastDrawSkipped = 1;
    return 0;
  }
  a.presentedFrames += 1;
  a.lastDrawSkipped = 0;
  const uint32_t draw_end = rex::kernel::GetTickCount();
  a.drawTimeTotal += static_cast<int32_t>(draw_end - now);

  if (a.showStatistics) {
    const GuestPtr<Image> statistics = *StatisticsImageAddress();
    const GuestPtr<Image> clock = *ClockImageAddress();
    rex::GuestFrame frame(rex::CallingContext());
    const GuestPtr<Graphics> g = GraphicsForImage(frame.Allocate<Graphics>(), screen);
    if (statistics) {
      const int32_t sw = statistics->width;
      const int32_t sh = statistics->height;
      GraphicsDrawImage(g, statistics, a.width - sw - 10, a.height - sh - 10);
      if (a.playingDemo && clock) {
        GraphicsDrawImage(g, clock, a.width - clock->width - 10, a.height - sh - clock->height - 15);
      }
    }
    GraphicsDestruct(g);
  }

  if (a.waitForVsync && a.windowed && a.softVsyncWait && a.display) {
    const uint32_t elapsed = rex::kernel::GetTickCount() - a.lastPresentTick;
    const uint32_t minimum = static_cast<uint32_t>(PlatformDisplayMinimumPresentInterval(a.display));
    if (elapsed < minimum) rex::kernel::Sleep(minimum - elapsed);
  }

  const uint32_t present_start = rex::kernel::GetTickCount();
  a.lastPresentTick = present_start;
  AppBaseVt::Present(app);
  AppBaseVt::PostPresent(app, 0);
  AppBaseAccumulateElapsedTime(app);
  const uint32_t present_end = rex::kernel::GetTickCount();
  a.lastPresentDuration = static_cast<int32_t>(present_end - present_start);

  if (detail::LoadShared(a.loadingThreadStarted) && !detail::LoadShared(a.loadingThreadDone)) {
    uint32_t d = present_end - now;
    if (d < 15) d = 15;
    const uint32_t next = a.nextPresentTick + d + 35;
    a.nextPresentTick = static_cast<int32_t>(present_end - next) < 0 ? next : present_end;
  } else {
    a.nextPresentTick = present_end;
  }
  a.drawPending = 0;
  a.forcePresent = 0;
  return 1;
}
TITLE_ENTRY(AppBaseDrawFrame);

void AppBasePresentBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (a.drawingWidgets || a.quitting || DrawingSuppressed()) return;
  if (PlatformDisplayPresentFrame(a.display)) {
    if (*DeviceLostAddress()) {
      *DeviceLostAddress() = 0;
      *LastRecoveryTickAddress() = 0;
    }
    return;
  }
  RendererInvalidateStates();
  *DeviceLostAddress() = 1;
  const uint32_t now = rex::kernel::GetTickCount();
  const bool retry = a.appActive || (now - *LastRecoveryTickAddress() > 1000 && a.windowed);
  if (!retry) return;
  *LastRecoveryTickAddress() = now;
  WidgetManagerSetScreenImage(a.widgetManager, nullptr);
  const int32_t code = AppBaseReinitDisplay(app);
  if (code == 0) {
    AdoptDisplay(app);
  } else if (code == kDisplaySetupFailed) {
    AppBaseSwitchRenderMode(app, 0, 1);
  }
}
TITLE_ENTRY(AppBasePresent);

void AppBaseSwitchRenderModeBody(GuestPtr<AppBase> app, uint32_t gpu, uint32_t reinitialise) {
  const GuestPtr<PlatformDisplay> display = app->display;
  const uint8_t mode = gpu ? 1 : 0;
  if (display->gpuRendering == mode) return;
  display->gpuRendering = mode;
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
TITLE_ENTRY(AppBaseSwitchRenderMode);

void AppBaseMakeDisplayBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (!a.display) {
    GuestPtr<PlatformDisplay> display(rex::crt::OperatorNew(sizeof(PlatformDisplay)));
    display = PlatformDisplayConstruct(display, app);
    a.display = display;
    display->gpuRendering = 1;
    a.preferGpuDrawing = 1;
    a.gpuDrawingChosen = 1;
  }
  const int32_t code = AppBaseReinitDisplay(app);
  if (code == 0) {
    if (a.minimized) {
      if (a.muteOnFocusLoss) AppBaseVt::UnmuteAudio(app, 1);
      a.minimized = 0;
      AppBaseApplyFocusState(app);
    }
    AdoptDisplay(app);
    return;
  }
  if (a.display->gpuRendering == 1 || code == kDisplaySetupFailed) {
    AppBaseSwitchRenderMode(app, 0, 1);
    return;
  }
  FatalDisplayError(app, code);
}
TITLE_ENTRY(AppBaseMakeDisplay);

}  // namespace title::app
