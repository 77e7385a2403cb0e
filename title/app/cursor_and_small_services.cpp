// The cursor, the loading progress, the outside-open notifications and the small services beside them
// (keep-alive query, enter-or-R key test, the default music-interface factory).
#include <cmath>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/platform_display.h"
#include "framework/services/music_manager.h"
#include "rex/calls.h"
#include "rex/log.h"

namespace title::app {


namespace {

bool ValidCursorKind(int32_t kind) { return kind >= 0 && kind < data::kCursorKinds; }

// Tells the display which cursor image to show; a change asks for a present.
void ShowCursorImage(GuestPtr<AppBase> app, GuestPtr<Image> image) {
  if (PlatformDisplaySetCursorImage(app->display, image)) app->forcePresent = 1;
}

}  // namespace

void AppBaseSetCursorBody(GuestPtr<AppBase> app, int32_t kind) {
  if (!ValidCursorKind(kind)) {
    // The kind indexes the cursor images: one outside them is refused.
    rex::LogCategory("app").warn("cursor kind {} refused", kind);
    return;
  }
  app->cursorKind = kind;
  AppBaseVt::ApplyCursor(app);
}
TITLE_ENTRY(AppBaseSetCursor);

int32_t AppBaseGetCursorBody(GuestPtr<AppBase> app) { return app->cursorKind; }
TITLE_ENTRY(AppBaseGetCursor);

void AppBaseSetCursorImageBody(GuestPtr<AppBase> app, int32_t kind, GuestPtr<Image> image) {
  if (!ValidCursorKind(kind)) return;
  app->cursorImages[kind] = image;
  AppBaseVt::ApplyCursor(app);
}
TITLE_ENTRY(AppBaseSetCursorImage);

void AppBaseEnableCustomCursorsBody(GuestPtr<AppBase> app, uint32_t enabled) {
  app->customCursorsEnabled = enabled ? 1 : 0;
  AppBaseVt::ApplyCursor(app);
}
TITLE_ENTRY(AppBaseEnableCustomCursors);

void AppBaseApplyCursorBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (!a.display) return;
  bool standard = true;
  if (a.customCursorBlocked || !a.mouseInWindow) {
    ShowCursorImage(app, nullptr);
  } else {
    const int32_t kind = a.cursorKind;
    // A kind outside the images (written past the setter) has no image.
    const GuestPtr<Image> image = ValidCursorKind(kind) ? a.cursorImages[kind] : GuestPtr<Image>(nullptr);
    if (image && (a.playingDemo || a.customCursorsEnabled || kind == 12)) {
      ShowCursorImage(app, image);
      standard = false;
    }
  }
  if (standard != (a.standardCursorShown != 0)) a.standardCursorShown = standard ? 1 : 0;
}
TITLE_ENTRY(AppBaseApplyCursor);

void AppBaseSilenceAndBlockCursorBody(GuestPtr<AppBase> app) {
  AppBaseVt::SetMusicVolume(app, data::kSilencedMusicVolume);
  app->customCursorBlocked = 1;
  AppBaseVt::ApplyCursor(app);
}
TITLE_ENTRY(AppBaseSilenceAndBlockCursor);

float AppBaseGetLoadingProgressBody(GuestPtr<AppBase> app) {
  const AppBase& a = *app;
  if (a.loadingCompletionHandled) return static_cast<float>(data::kLoadingFinished);
  if (!a.loadingThreadStarted || a.loadingTaskCount == 0) return static_cast<float>(data::kLoadingNotStarted);
  // Worked out in double precision; the caller reads the result as a float.
  double fraction = static_cast<double>(a.loadingTasksDone.get()) / a.loadingTaskCount.get();
  return static_cast<float>(fraction < data::kLoadingFinished ? fraction : data::kLoadingFinished);  // NaN: finished
}
TITLE_ENTRY(AppBaseGetLoadingProgress);

void AppBaseExternalOpenFailedBody(GuestPtr<AppBase> app, GuestPtr<StlString>) { app->externalOpenPending = 0; }
TITLE_ENTRY(AppBaseExternalOpenFailed);

void AppBaseExternalOpenSucceededBody(GuestPtr<AppBase> app, GuestPtr<StlString>) {
  app->externalOpenPending = 0;
  if (app->quitAfterExternalOpen) AppBaseVt::Shutdown(app);
}
TITLE_ENTRY(AppBaseExternalOpenSucceeded);

uint32_t AppBaseIsKeepAliveOffBody(GuestPtr<AppBase> app) { return app->keepAliveOff; }
TITLE_ENTRY(AppBaseIsKeepAliveOff);

uint32_t AppBaseIsEnterOrRKeyBody(GuestPtr<AppBase>, int32_t key) {
  if (key >= 'A' && key <= 'Z') key += 32;
  return key == 13 || key == 'r';
}
TITLE_ENTRY(AppBaseIsEnterOrRKey);

GuestPtr<MusicManager> AppBaseMakeMusicInterfaceBody(GuestPtr<AppBase>, int32_t parameter) {
  return framework::MusicManagerCreate(parameter);
}
TITLE_ENTRY(AppBaseMakeMusicInterface);

}  // namespace title::app
