// The cursor, the loading progress, outside-open notifications, volumes, muting and sample playing.
#include <cmath>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/platform_display.h"
#include "framework/services/music_manager.h"
#include "framework/services/sound_instance.h"
#include "framework/services/sound_manager.h"
#include "rex/calls.h"
#include "rex/log.h"

namespace title::app {

using namespace framework;
using detail::Virtual;

namespace {

bool ValidCursorKind(int32_t kind) { return kind >= 0 && kind < data::kCursorKinds; }

// Tells the display which cursor image to show; a change asks for a present.
void ShowCursorImage(GuestPtr<AppBase> app, GuestPtr<Image> image) {
  if (PlatformDisplaySetCursorImage(app->display, image)) app->forcePresent = 1;
}

// Applies the chosen volume, or silence while muted.
double Audible(GuestPtr<AppBase> app, double volume) { return app->muteCount > 0 ? data::kSilentVolume : volume; }

// The sound manager's instance of a sound, 0 without a sound manager or instance.
GuestPtr<SoundInstance> FindSoundInstance(GuestPtr<AppBase> app, int32_t id) {
  if (!app->soundManager) return nullptr;
  return rex::CallVirtual<GuestPtr<SoundInstance>>(app->soundManager.address(), sound_manager_slot::kGetSoundInstance, id);
}

void Play(GuestPtr<SoundInstance> instance, uint32_t first, uint32_t second) {
  rex::CallVirtual(instance.address(), sound_instance_slot::kPlay, first, second);
}

}  // namespace

void AppBaseSetCursorBody(GuestPtr<AppBase> app, int32_t kind) {
  if (!ValidCursorKind(kind)) {
    // The kind indexes the cursor images: one outside them is refused.
    rex::GetLoggerRaw("app")->warn("cursor kind {} refused", kind);
    return;
  }
  app->cursorKind = kind;
  Virtual(app, slot::kApplyCursor);
}

int32_t AppBaseGetCursorBody(GuestPtr<AppBase> app) { return app->cursorKind; }

void AppBaseSetCursorImageBody(GuestPtr<AppBase> app, int32_t kind, GuestPtr<Image> image) {
  if (!ValidCursorKind(kind)) return;
  app->cursorImages[kind] = image;
  Virtual(app, slot::kApplyCursor);
}

void AppBaseEnableCustomCursorsBody(GuestPtr<AppBase> app, uint32_t enabled) {
  app->customCursorsEnabled = enabled ? 1 : 0;
  Virtual(app, slot::kApplyCursor);
}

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

void AppBaseSilenceAndBlockCursorBody(GuestPtr<AppBase> app) {
  Virtual(app, slot::kSetMusicVolume, data::kZero);
  app->customCursorBlocked = 1;
  Virtual(app, slot::kApplyCursor);
}

double AppBaseGetLoadingProgressBody(GuestPtr<AppBase> app) {
  const AppBase& a = *app;
  if (a.loadingCompletionHandled) return data::kOne;
  if (!a.loadingThreadStarted || a.loadingTaskCount == 0) return data::kZero;
  double fraction = static_cast<double>(a.loadingTasksDone.get()) / a.loadingTaskCount.get();
  return fraction < data::kOne ? fraction : data::kOne;  // NaN gives One too
}

void AppBaseExternalOpenFailedBody(GuestPtr<AppBase> app, GuestPtr<StlString>) { app->externalOpenPending = 0; }

void AppBaseExternalOpenSucceededBody(GuestPtr<AppBase> app, GuestPtr<StlString>) {
  app->externalOpenPending = 0;
  if (app->quitAfterExternalOpen) Virtual(app, slot::kShutdown);
}

uint32_t AppBaseIsKeepAliveOffBody(GuestPtr<AppBase> app) { return app->keepAliveOff; }

uint32_t AppBaseIsEnterOrRKeyBody(GuestPtr<AppBase>, int32_t key) {
  if (key >= 'A' && key <= 'Z') key += 32;
  return key == 13 || key == 'r';
}

GuestPtr<MusicManager> AppBaseMakeMusicInterfaceBody(GuestPtr<AppBase>, int32_t parameter) {
  return MusicManagerCreate(parameter);
}

uint32_t AppBaseReturnTrueBody(GuestPtr<AppBase>) { return 1; }
uint32_t AppBaseReturnFalseBody(GuestPtr<AppBase>) { return 0; }

void AppBaseSetMusicVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->musicVolume = volume;
  if (app->musicInterface) MusicManagerSetVolume(app->musicInterface, Audible(app, volume));
}

double AppBaseGetMusicVolumeBody(GuestPtr<AppBase> app) { return app->musicVolume; }

void AppBaseSetSoundVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->sfxVolume = volume;
  if (app->soundManager) SoundManagerSetVolume(app->soundManager, Audible(app, volume));
}

double AppBaseGetSoundVolumeBody(GuestPtr<AppBase> app) { return app->sfxVolume; }

void AppBaseSetMasterVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->sfxVolume = volume;
  if (app->soundManager) SoundManagerSetMasterVolume(app->soundManager, volume);
}

double AppBaseGetMasterVolumeBody(GuestPtr<AppBase> app) {
  return app->soundManager ? SoundManagerGetFixedValue(app->soundManager) : data::kSilentVolume;
}

void AppBaseMuteAudioBody(GuestPtr<AppBase> app, uint32_t automatic) {
  app->muteCount += 1;
  if (automatic) app->autoMuteCount += 1;
  Virtual(app, slot::kSetMusicVolume, app->musicVolume.get());
  Virtual(app, slot::kSetSoundVolume, app->sfxVolume.get());
}

void AppBaseUnmuteAudioBody(GuestPtr<AppBase> app, uint32_t automatic) {
  if (app->muteCount > 0) {
    app->muteCount -= 1;
    if (automatic) app->autoMuteCount -= 1;
  }
  Virtual(app, slot::kSetMusicVolume, app->musicVolume.get());
  Virtual(app, slot::kSetSoundVolume, app->sfxVolume.get());
}

uint32_t AppBaseIsMutedBody(GuestPtr<AppBase> app) { return app->muteCount > 0; }

GuestPtr<SoundInstance> AppBasePlaySampleBody(GuestPtr<AppBase> app, int32_t id, uint32_t second) {
  const GuestPtr<SoundInstance> instance = FindSoundInstance(app, id);
  if (instance) Play(instance, 0, second);
  return instance;
}

GuestPtr<SoundInstance> AppBasePlaySamplePannedBody(GuestPtr<AppBase> app, int32_t id, int32_t pan, uint32_t second) {
  return Virtual<GuestPtr<SoundInstance>>(app, slot::kPlaySampleFull, id, pan, static_cast<double>(data::kDefaultSampleVolume),
                           uint32_t{0}, second);
}

GuestPtr<SoundInstance> AppBasePlaySampleFullBody(GuestPtr<AppBase> app, int32_t id, int32_t pan, double volume,
                                                  uint32_t first, uint32_t second) {
  const GuestPtr<SoundInstance> instance = FindSoundInstance(app, id);
  if (instance) {
    SoundInstanceSetPan(instance, pan);
    SoundInstanceSetVolume(instance, volume);
    Play(instance, first, second);
  }
  return instance;
}

GuestPtr<SoundInstance> AppBasePlaySample3DBody(GuestPtr<AppBase> app, int32_t id, double a, double b, double c,
                                                uint32_t first, uint32_t second) {
  const GuestPtr<SoundInstance> instance = FindSoundInstance(app, id);
  if (instance) {
    SoundInstanceSet3DParams(instance, a, b, c);
    Play(instance, first, second);
  }
  return instance;
}

}  // namespace title::app
