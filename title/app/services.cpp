// The cursor, the loading progress, outside-open notifications, volumes, muting and sample playing.
#include <cmath>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_imports.h"
#include "app/app_internal.h"
#include "rex/calls.h"
#include "rex/log.h"

namespace title::app {

using detail::Virtual;

namespace {

bool ValidCursorKind(int32_t kind) { return kind >= 0 && kind < data::kCursorKinds; }

// Tells the display which cursor image to show; a change asks for a present.
void ShowCursorImage(GuestPtr<AppBase> app, uint32_t image) {
  if (DisplaySetCursorImage(app->display.address(), image)) app->forcePresent = 1;
}

// Applies the chosen volume, or silence while muted.
double Audible(GuestPtr<AppBase> app, double volume) { return app->muteCount > 0 ? data::kSilentVolume : volume; }

// The sound manager's instance of a sound, 0 without a sound manager or instance.
uint32_t SoundInstance(GuestPtr<AppBase> app, int32_t id) {
  if (!app->soundManager) return 0;
  return rex::CallVirtual<uint32_t>(app->soundManager.address(), kSoundManagerGetInstanceSlot, id);
}

void Play(uint32_t instance, uint32_t first, uint32_t second) {
  rex::CallVirtual(instance, kSoundInstancePlaySlot, first, second);
}

}  // namespace

void AppBaseSetCursorBody(GuestPtr<AppBase> app, int32_t kind) {
  if (!ValidCursorKind(kind)) {
    // The kind indexes the cursor images: one outside them is refused.
    rex::GetLoggerRaw("app")->warn("cursor kind {} refused", kind);
    return;
  }
  app->cursorKind = kind;
  Virtual(app, AppBaseSlot::kApplyCursor);
}

int32_t AppBaseGetCursorBody(GuestPtr<AppBase> app) { return app->cursorKind; }

void AppBaseSetCursorImageBody(GuestPtr<AppBase> app, int32_t kind, uint32_t image) {
  if (!ValidCursorKind(kind)) return;
  app->cursorImages[kind] = image;
  Virtual(app, AppBaseSlot::kApplyCursor);
}

void AppBaseEnableCustomCursorsBody(GuestPtr<AppBase> app, uint32_t enabled) {
  app->customCursorsEnabled = enabled ? 1 : 0;
  Virtual(app, AppBaseSlot::kApplyCursor);
}

void AppBaseApplyCursorBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (!a.display) return;
  bool standard = true;
  if (a.customCursorBlocked || !a.mouseInWindow) {
    ShowCursorImage(app, 0);
  } else {
    const int32_t kind = a.cursorKind;
    // A kind outside the images (written past the setter) has no image.
    const uint32_t image = ValidCursorKind(kind) ? a.cursorImages[kind].address() : 0;
    if (image && (a.playingDemo || a.customCursorsEnabled || kind == 12)) {
      ShowCursorImage(app, image);
      standard = false;
    }
  }
  if (standard != (a.standardCursorShown != 0)) a.standardCursorShown = standard ? 1 : 0;
}

void AppBaseSilenceAndBlockCursorBody(GuestPtr<AppBase> app) {
  Virtual(app, AppBaseSlot::kSetMusicVolume, data::kSilencedMusicVolume);
  app->customCursorBlocked = 1;
  Virtual(app, AppBaseSlot::kApplyCursor);
}

double AppBaseGetLoadingProgressBody(GuestPtr<AppBase> app) {
  const AppBase& a = *app;
  if (a.loadingCompletionHandled) return data::kLoadingFinished;
  if (!a.loadingThreadStarted || a.loadingTaskCount == 0) return data::kLoadingNotStarted;
  double fraction = static_cast<double>(a.loadingTasksDone.get()) / a.loadingTaskCount.get();
  return fraction < data::kLoadingFinished ? fraction : data::kLoadingFinished;  // NaN gives finished too
}

void AppBaseExternalOpenFailedBody(GuestPtr<AppBase> app, GuestPtr<StlString>) { app->externalOpenPending = 0; }

void AppBaseExternalOpenSucceededBody(GuestPtr<AppBase> app, GuestPtr<StlString>) {
  app->externalOpenPending = 0;
  if (app->quitAfterExternalOpen) Virtual(app, AppBaseSlot::kShutdown);
}

uint32_t AppBaseIsKeepAliveOffBody(GuestPtr<AppBase> app) { return app->keepAliveOff; }

uint32_t AppBaseIsEnterOrRKeyBody(GuestPtr<AppBase>, int32_t key) {
  if (key >= 'A' && key <= 'Z') key += 32;
  return key == 13 || key == 'r';
}

uint32_t AppBaseMakeMusicInterfaceBody(GuestPtr<AppBase>, int32_t parameter) { return MusicManagerCreate(parameter); }

uint32_t AppBaseReturnTrueBody(GuestPtr<AppBase>) { return 1; }
uint32_t AppBaseReturnFalseBody(GuestPtr<AppBase>) { return 0; }

void AppBaseSetMusicVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->musicVolume = volume;
  if (app->musicInterface) MusicManagerSetVolume(app->musicInterface.address(), Audible(app, volume));
}

double AppBaseGetMusicVolumeBody(GuestPtr<AppBase> app) { return app->musicVolume; }

void AppBaseSetSfxVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->sfxVolume = volume;
  if (app->soundManager) SoundManagerSetVolume(app->soundManager.address(), Audible(app, volume));
}

double AppBaseGetSfxVolumeBody(GuestPtr<AppBase> app) { return app->sfxVolume; }

void AppBaseSetMasterVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->sfxVolume = volume;
  if (app->soundManager) SoundManagerSetMasterVolume(app->soundManager.address(), volume);
}

double AppBaseGetMasterVolumeBody(GuestPtr<AppBase> app) {
  return app->soundManager ? SoundManagerGetMasterVolume(app->soundManager.address()) : data::kSilentVolume;
}

void AppBaseMuteAudioBody(GuestPtr<AppBase> app, uint32_t automatic) {
  app->muteCount += 1;
  if (automatic) app->autoMuteCount += 1;
  Virtual(app, AppBaseSlot::kSetMusicVolume, app->musicVolume.get());
  Virtual(app, AppBaseSlot::kSetSfxVolume, app->sfxVolume.get());
}

void AppBaseUnmuteAudioBody(GuestPtr<AppBase> app, uint32_t automatic) {
  if (app->muteCount > 0) {
    app->muteCount -= 1;
    if (automatic) app->autoMuteCount -= 1;
  }
  Virtual(app, AppBaseSlot::kSetMusicVolume, app->musicVolume.get());
  Virtual(app, AppBaseSlot::kSetSfxVolume, app->sfxVolume.get());
}

uint32_t AppBaseIsMutedBody(GuestPtr<AppBase> app) { return app->muteCount > 0; }

uint32_t AppBasePlaySampleBody(GuestPtr<AppBase> app, int32_t id, uint32_t second) {
  uint32_t instance = SoundInstance(app, id);
  if (instance) Play(instance, 0, second);
  return instance;
}

uint32_t AppBasePlaySamplePannedBody(GuestPtr<AppBase> app, int32_t id, int32_t pan, uint32_t second) {
  return Virtual<uint32_t>(app, AppBaseSlot::kPlaySampleFull, id, pan, static_cast<double>(data::kDefaultSampleVolume),
                           uint32_t{0}, second);
}

uint32_t AppBasePlaySampleFullBody(GuestPtr<AppBase> app, int32_t id, int32_t pan, double volume, uint32_t first,
                                   uint32_t second) {
  uint32_t instance = SoundInstance(app, id);
  if (instance) {
    SoundInstanceSetPan(instance, pan);
    SoundInstanceSetVolume(instance, volume);
    Play(instance, first, second);
  }
  return instance;
}

uint32_t AppBasePlaySample3DBody(GuestPtr<AppBase> app, int32_t id, double a, double b, double c, uint32_t first,
                                 uint32_t second) {
  uint32_t instance = SoundInstance(app, id);
  if (instance) {
    SoundInstanceSet3DParams(instance, a, b, c);
    Play(instance, first, second);
  }
  return instance;
}

}  // namespace title::app
