// The application's initialisation, its run call and the loading thread.
#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "framework/images/byte_buffer.h"
#include "framework/util/random.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/crt/random.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/sync.h"
#include "rex/kernel/thread.h"
#include "rex/log.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"

namespace title::app {

using detail::LoadShared;
using detail::PointerTo;
using detail::StoreShared;

namespace {

rex::Logger AppLog() {
  static const rex::Logger logger = rex::LogCategory("app");
  return logger;
}

}  // namespace

void AppBaseStartBody(GuestPtr<AppBase> app) {
  if (app->quitting) return;
  if (app->loadingThreadEnabled) AppBaseStartLoadingThread(app);
  const uint32_t now = rex::kernel::GetTickCount();
  app->runStartTick = now;
  app->runStartTickCopy = now;
  {
    // Set while the main loop runs, also cleared when an exception ends it.
    struct MainLoopMark {
      GuestPtr<AppBase> app;
      ~MainLoopMark() { app->inMainLoop = 0; }
    } mark{app};
    app->inMainLoop = 1;
    AppBaseVt::MainLoop(app);
  }
  AppBaseProcessDeferredDeletions(app);
  AppBaseWaitForLoadingThread(app);
  // The run summary goes to the framework's trace output, which discards it.
  AppBaseVt::FinishRun(app);
}
TITLE_ENTRY(AppBaseStart);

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
TITLE_ENTRY(AppBaseStartLoadingThread);

uint32_t AppBaseLoadingThreadProcBody(GuestPtr<AppBase> app) {
  AppBaseVt::LoadingProc(app);
  StoreShared(app->loadingThreadDone, 1);
  return 0;
}
TITLE_ENTRY(AppBaseLoadingThreadProc);

void AppBaseWaitForLoadingThreadBody(GuestPtr<AppBase> app) {
  if (!LoadShared(app->loadingThreadStarted)) return;
  for (;;) {
    if (LoadShared(app->loadingThreadDone)) return;
    rex::kernel::Sleep(data::kLoadingWaitSleepMs);
    if (!LoadShared(app->loadingThreadStarted)) return;
  }
}
TITLE_ENTRY(AppBaseWaitForLoadingThread);

void AppBaseInitBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  a.mainThreadId = rex::kernel::GetCurrentThreadId();
  if (a.quitting) return;
  rex::platform::XNetStartup(nullptr);
  rex::platform::SocketsStartupDefault();
  if (!a.commandLineRead) AppBaseVt::ReadCommandLine(app);
  if (a.keepAliveOff) a.keepAliveOnAtInit = 0;
  a.randomSeed = rex::kernel::GetTickCount();
  framework::SeedGlobalRandom(a.randomSeed);
  if (a.playingDemo) {
    rex::GuestFrame frame(rex::CallingContext());
    const rex::stl::FrameText<StlString> error(frame);
    if (!AppBaseReadDemoFile(app, error.get())) {
      a.playingDemo = 0;
      AppBaseVt::Popup(app, error.get());
      throw AppFatalError();
    }
  }
  AppBaseVt::PreDisplayInit(app);
  rex::crt::SeedRand(rex::kernel::GetTickCount());
  AppBaseVt::InitDisplay(app);
  {
    rex::GuestFrame frame(rex::CallingContext());
    GuestPtr<Rect> screen = frame.Allocate<Rect>();
    GuestPtr<Rect> input = frame.Allocate<Rect>();
    *screen = Rect{0, 0, a.width, a.height};
    *input = *screen;
    framework::WidgetManagerResize(a.widgetManager, screen, input);
  }
  AppBaseVt::PostLayoutInit(app);
  if (a.playingDemo) {
    AppBaseReadDemoRecordHeader(app, 1);
    a.demoHeaderPending = 1;
    a.wantWindowed = framework::ByteBufferReadBoolean(PointerTo(a.demoStream)) ? 1 : 0;
    a.displayRefreshRate = static_cast<int32_t>(framework::ByteBufferReadByte(PointerTo(a.demoStream)) & 0xFF);
  }
  a.musicInterface =
      AppBaseVt::MakeMusicInterface(app, a.musicInterfaceParam.get());
  if (a.keepAliveOff) {
    a.cursorKind = data::kNoKeepAliveCursor;
    AppBaseVt::ApplyCursor(app);
  }
  a.notificationListener = rex::platform::XNotifyCreateListener(data::kNotificationAreas);
  if (a.notificationListener == 0) {
    // The framework's trace line goes nowhere; the host log keeps the reason.
    AppLog().error("the system notification listener could not be created");
    throw AppFatalError();
  }
  AppBaseVt::PostInit(app);
  a.initialized = 1;
}
TITLE_ENTRY(AppBaseInit);

}  // namespace title::app
