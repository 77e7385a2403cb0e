// The application's initialisation, its run call and the loading thread.
#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "framework/images/byte_buffer.h"
#include "framework/util/random.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/sync.h"
#include "rex/kernel/thread.h"
#include "rex/log.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"

namespace title::app {

using detail::AddressOf;
using detail::LoadShared;
using detail::PointerTo;
using detail::StoreShared;
using detail::Virtual;

namespace {

spdlog::logger& AppLog() {
  static spdlog::logger* logger = rex::GetLoggerRaw("app");
  return *logger;
}

}  // namespace

void AppBaseStartBody(GuestPtr<AppBase> app) {
  if (app->quitting) return;
  if (app->loadingThreadEnabled) AppBaseStartLoadingThread(app);
  Virtual(app, AppBaseSlot::kMainLoop);
  AppBaseProcessDeferredDeletions(app);
  AppBaseWaitForLoadingThread(app);
  // The run summary goes to the framework's trace output, which discards it.
  Virtual(app, AppBaseSlot::kFinishRun);
}

void AppBaseStartLoadingThreadBody(GuestPtr<AppBase> app) {
  if (LoadShared(app->loadingThreadStarted)) return;
  app->loadingThrottle = 1;
  StoreShared(app->loadingThreadStarted, 1);
  uint32_t thread = rex::kernel::CreateThread(0, data::kLoadingThreadStackSize, AppBaseLoadingThreadProc.address(),
                                              app.address(), rex::kernel::kCreateSuspended, nullptr);
  if (thread == 0) {
    // Without a thread nothing would ever report the loading as done: count it as done, so that
    // start-up and shutdown do not wait for it.
    AppLog().error("the loading thread could not be created");
    StoreShared(app->loadingThreadDone, 1);
    return;
  }
  rex::kernel::SetThreadProcessor(thread, data::kLoadingThreadProcessor);
  rex::kernel::ResumeThread(thread);
}

uint32_t AppBaseLoadingThreadProcBody(GuestPtr<AppBase> app) {
  Virtual(app, AppBaseSlot::kLoadingProc);
  StoreShared(app->loadingThreadDone, 1);
  return 0;
}

void AppBaseWaitForLoadingThreadBody(GuestPtr<AppBase> app) {
  if (!LoadShared(app->loadingThreadStarted)) return;
  for (;;) {
    if (LoadShared(app->loadingThreadDone)) return;
    rex::kernel::Sleep(data::kLoadingWaitSleepMs);
    if (!LoadShared(app->loadingThreadStarted)) return;
  }
}

void AppBaseInitBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  a.mainThreadId = rex::kernel::GetCurrentThreadId();
  if (a.quitting) return;
  rex::platform::XNetStartup(0);
  rex::platform::SocketsStartupDefault();
  if (!a.commandLineRead) Virtual(app, AppBaseSlot::kReadCommandLine);
  if (a.keepAliveOff) a.keepAliveOnAtInit = 0;
  a.randomSeed = rex::kernel::GetTickCount();
  framework::SeedGlobalRandom(a.randomSeed);
  if (a.playingDemo) {
    rex::GuestFrame frame(rex::detail::CallingContext());
    GuestPtr<StlString> error = frame.Allocate<StlString>();
    rex::stl::Construct(error);
    if (!AppBaseReadDemoFile(app, error)) {
      a.playingDemo = 0;
      Virtual(app, AppBaseSlot::kPopup, error);
      rex::stl::Destroy(error);
      throw AppFatalError();
    }
    rex::stl::Destroy(error);
  }
  Virtual(app, AppBaseSlot::kPreDisplayInit);
  rex::crt::SeedRand(rex::kernel::GetTickCount());
  Virtual(app, AppBaseSlot::kInitDisplay);
  {
    rex::GuestFrame frame(rex::detail::CallingContext());
    GuestPtr<Rect> screen = frame.Allocate<Rect>();
    GuestPtr<Rect> input = frame.Allocate<Rect>();
    *screen = Rect{0, 0, a.width, a.height};
    *input = *screen;
    framework::WidgetManagerResize(a.widgetManager, screen, input);
  }
  Virtual(app, AppBaseSlot::kPostLayoutInit);
  if (a.playingDemo) {
    AppBaseReadDemoRecordHeader(app, 1);
    a.demoHeaderPending = 1;
    a.wantWindowed = framework::ByteBufferReadBoolean(PointerTo(a.demoStream)) ? 1 : 0;
    a.displayRefreshRate = static_cast<int32_t>(framework::ByteBufferReadByte(PointerTo(a.demoStream)) & 0xFF);
  }
  a.musicInterface =
      Virtual<GuestPtr<MusicManager>>(app, AppBaseSlot::kMakeMusicInterface, a.musicInterfaceParam.get());
  if (a.keepAliveOff) {
    a.cursorKind = data::kNoKeepAliveCursor;
    Virtual(app, AppBaseSlot::kApplyCursor);
  }
  a.notificationListener = rex::platform::XNotifyCreateListener(data::kNotificationAreas);
  if (a.notificationListener == 0) {
    // The framework's trace line goes nowhere; the host log keeps the reason.
    AppLog().error("the system notification listener could not be created");
    throw AppFatalError();
  }
  Virtual(app, AppBaseSlot::kPostInit);
  a.initialized = 1;
}

}  // namespace title::app
