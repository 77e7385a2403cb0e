// Volumes, muting and sample playing: the chosen volumes go to the music and sound managers, or silence
// while muted.
#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "framework/services/music_manager.h"
#include "framework/services/sound_instance.h"
#include "framework/services/sound_manager.h"
#include "rex/calls.h"

namespace title::app {

using namespace framework;

namespace {

// Applies the chosen volume, or silence while muted.
double Audible(GuestPtr<AppBase> app, double volume) { return app->muteCount > 0 ? data::kSilentVolume : volume; }

// The sound manager's instance of a sound, null without a sound manager or instance.
GuestPtr<SoundInstance> FindSoundInstance(GuestPtr<AppBase> app, int32_t id) {
  if (!app->soundManager) return nullptr;
  return SoundManagerVt::GetSoundInstance(app->soundManager, id);
}

void Play(GuestPtr<SoundInstance> instance, uint32_t looping, uint32_t autoRelease) {
  SoundInstanceVt::Play(instance, looping, autoRelease);
}

}  // namespace

void AppBaseSetMusicVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->musicVolume = volume;
  if (app->musicInterface) MusicManagerSetVolume(app->musicInterface, Audible(app, volume));
}
TITLE_ENTRY(AppBaseSetMusicVolume);

double AppBaseGetMusicVolumeBody(GuestPtr<AppBase> app) { return app->musicVolume; }
TITLE_ENTRY(AppBaseGetMusicVolume);

void AppBaseSetSfxVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->sfxVolume = volume;
  if (app->soundManager) SoundManagerSetVolume(app->soundManager, Audible(app, volume));
}
TITLE_ENTRY(AppBaseSetSfxVolume);

double AppBaseGetSfxVolumeBody(GuestPtr<AppBase> app) { return app->sfxVolume; }
TITLE_ENTRY(AppBaseGetSfxVolume);

void AppBaseSetMasterVolumeBody(GuestPtr<AppBase> app, double volume) {
  app->sfxVolume = volume;
  if (app->soundManager) SoundManagerSetMasterVolume(app->soundManager, volume);
}
TITLE_ENTRY(AppBaseSetMasterVolume);

double AppBaseGetMasterVolumeBody(GuestPtr<AppBase> app) {
  return app->soundManager ? SoundManagerGetFixedValue(app->soundManager) : data::kSilentVolume;
}
TITLE_ENTRY(AppBaseGetMasterVolume);

void AppBaseMuteAudioBody(GuestPtr<AppBase> app, uint32_t automatic) {
  app->muteCount += 1;
  if (automatic) app->autoMuteCount += 1;
  AppBaseVt::SetMusicVolume(app, app->musicVolume.get());
  AppBaseVt::SetSfxVolume(app, app->sfxVolume.get());
}
TITLE_ENTRY(AppBaseMuteAudio);

void AppBaseUnmuteAudioBody(GuestPtr<AppBase> app, uint32_t automatic) {
  if (app->muteCount > 0) {
    app->muteCount -= 1;
    if (automatic) app->autoMuteCount -= 1;
  }
  AppBaseVt::SetMusicVolume(app, app->musicVolume.get());
  AppBaseVt::SetSfxVolume(app, app->sfxVolume.get());
}
TITLE_ENTRY(AppBaseUnmuteAudio);

uint32_t AppBaseIsMutedBody(GuestPtr<AppBase> app) { return app->muteCount > 0; }
TITLE_ENTRY(AppBaseIsMuted);

GuestPtr<SoundInstance> AppBasePlaySampleBody(GuestPtr<AppBase> app, int32_t id, uint32_t autoRelease) {
  const GuestPtr<SoundInstance> instance = FindSoundInstance(app, id);
  if (instance) Play(instance, 0, autoRelease);
  return instance;
}
TITLE_ENTRY(AppBasePlaySample);

GuestPtr<SoundInstance> AppBasePlaySamplePannedBody(GuestPtr<AppBase> app, int32_t id, int32_t pan,
                                                    uint32_t autoRelease) {
  return AppBaseVt::PlaySampleFull(app, id, pan,
                                          static_cast<double>(data::kDefaultSampleVolume), uint32_t{0}, autoRelease);
}
TITLE_ENTRY(AppBasePlaySamplePanned);

GuestPtr<SoundInstance> AppBasePlaySampleFullBody(GuestPtr<AppBase> app, int32_t id, int32_t pan, double volume,
                                                  uint32_t looping, uint32_t autoRelease) {
  const GuestPtr<SoundInstance> instance = FindSoundInstance(app, id);
  if (instance) {
    SoundInstanceSetPan(instance, pan);
    SoundInstanceSetVolume(instance, volume);
    Play(instance, looping, autoRelease);
  }
  return instance;
}
TITLE_ENTRY(AppBasePlaySampleFull);

GuestPtr<SoundInstance> AppBasePlaySample3DBody(GuestPtr<AppBase> app, int32_t id, double a, double b, double c,
                                                uint32_t looping, uint32_t autoRelease) {
  const GuestPtr<SoundInstance> instance = FindSoundInstance(app, id);
  if (instance) {
    SoundInstanceSet3DParams(instance, a, b, c);
    Play(instance, looping, autoRelease);
  }
  return instance;
}
TITLE_ENTRY(AppBasePlaySample3D);

}  // namespace title::app
