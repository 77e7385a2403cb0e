// The gate in front of every update, the application's own share of an update, the end of the run and
// the reset of input state when the focus is lost.
#include <cstring>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "app/platform_hooks.h"
#include "app/system_notification_listener.h"
#include "framework/images/byte_buffer.h"
#include "framework/resources/resource_manager.h"
#include "framework/services/music_manager.h"
#include "framework/services/sound_manager.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/string.h"
#include "rex/kernel/sync.h"
#include "rex/kernel/thread.h"
#include "rex/platform/notifications.h"
#include "rex/platform/system.h"

namespace title::app {

using namespace framework;
using detail::LoadShared;
using detail::PointerTo;

namespace {

void HandOverLoadingCompletion(GuestPtr<AppBase> app) {
  app->loadingCompletionHandled = 1;
  app->loadingThrottle = 0;
  AppBaseVt::LoadingThreadCompleted(app);
}

}  // namespace

uint32_t AppBaseRunUpdateBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (DrawingSuppressed()) return 0;
  const bool loading_done = LoadShared(a.loadingThreadDone) != 0;
  if (!a.playingDemo) {
    if (loading_done && !a.loadingCompletionHandled) {
      HandOverLoadingCompletion(app);
      if (a.recordingDemo) {
        AppBaseBeginDemoRecord(app);
        ByteBufferWriteNumBits(PointerTo(a.demoStream), 0, 1);
        ByteBufferWriteNumBits(PointerTo(a.demoStream), 9, 5);
      }
    }
    AppBaseVt::UpdateFrames(app);
    return 1;
  }
  if (loading_done && !a.loadingCompletionHandled && a.demoLoadingCompleted) HandOverLoadingCompletion(app);
  if (a.demoLoadingCompleted != a.loadingCompletionHandled) return 0;
  if (a.updateCount == a.demoNextRecordUpdate) return 0;
  AppBaseVt::UpdateFrames(app);
  return 1;
}
TITLE_ENTRY(AppBaseRunUpdate);

void AppBaseShutdownBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (a.mainThreadId != 0 && a.mainThreadId != rex::kernel::GetCurrentThreadId()) {
    detail::StoreShared(a.shutdownPending, 1);
    return;
  }
  if (a.quitting) return;
  a.updatesStopped = 1;
  a.quitting = 1;
  AppBaseVt::OnShutdown(app);
  if (a.playingDemo) {
    AppBaseVt::SetMusicVolume(app, a.restoreMusicVolume.get());
    AppBaseVt::SetSfxVolume(app, a.restoreSoundVolume.get());
  }
  while (LoadShared(a.shutdownBlocked)) rex::kernel::Sleep(data::kShutdownBlockedSleepMs);
  if (a.musicInterface) MusicManagerShutdown(a.musicInterface);
  PlatformShutdownHook();
}
TITLE_ENTRY(AppBaseShutdown);

void AppBaseLostFocusBody(GuestPtr<AppBase> app) {
  AppBaseResetFrameTimer(app, 0);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  if (!manager) return;
  std::memset(manager->keyDown, 0, sizeof(manager->keyDown));
  if (manager->buttonsDown != 0) WidgetManagerCancelMouseCapture(manager);
}
TITLE_ENTRY(AppBaseLostFocus);

void AppBaseShowResourceErrorBody(GuestPtr<AppBase> app, uint32_t exit) {
  {
    rex::GuestFrame frame(rex::CallingContext());
    const rex::stl::FrameText<StlString> text(frame, ResourceManagerGetErrorText(app->resourceManager));
    AppBaseVt::Popup(app, text.get());
  }
  if (exit) throw AppFatalError();
}
TITLE_ENTRY(AppBaseShowResourceError);

void AppBaseUpdateFramesBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  a.updateCount += 1;
  if (!a.minimized && a.widgetManager) {
    if (WidgetManagerUpdateStep(a.widgetManager)) a.widgetUpdateCount += 1;
  }
  if (a.soundManager) SoundManagerVt::Update(a.soundManager);
  if (a.musicInterface) MusicManagerVt::Update(a.musicInterface);
  if (a.systemServices) SystemNotificationListenerVt::Update(a.systemServices);
  AppBasePurgeSharedImages(app);
  rex::GuestFrame frame(rex::CallingContext());
  GuestPtr<be<uint32_t>> id = frame.Allocate<be<uint32_t>>();
  GuestPtr<be<uint32_t>> param = frame.Allocate<be<uint32_t>>();
  if (rex::platform::XNotifyGetNext(a.notificationListener, 0, id, param)) {
    AppBaseVt::HandleNotification(app, id, param->get());
  }
  rex::platform::SysDebugPrint(static_cast<float>(a.memoryImages.size()), MemoryImageCountName());
  rex::platform::SysDebugPrint(static_cast<float>(a.sharedImages.size()), SharedImageCountName());
}
TITLE_ENTRY(AppBaseUpdateFrames);

}  // namespace title::app
