#include "startup_video/intro_skip.h"

#include <atomic>

#include "rex/log.h"
#include "rex/override.h"
#include "rex/platform/movie_player.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

std::atomic<bool> g_intro_playing{false};
std::atomic<bool> g_skip_request{false};
// The start-up movie's player while it plays (title main thread only).
std::atomic<bool> g_startup_player_known{false};
std::atomic<uint32_t> g_startup_player{0};

void EndIntro() {
  g_intro_playing.store(false);
  g_startup_player_known.store(false);
}

bool IsStartupRender(rex::GuestPtr<rex::platform::MoviePlayer> player) {
  return g_startup_player_known.load() && g_startup_player.load() == player.address();
}

}  // namespace

bool TakeIntroSkipClick() {
  bool playing = g_intro_playing.load();
  if (playing) g_skip_request.store(true);
  return playing;
}

bool IntroPlaying() { return g_intro_playing.load(); }

bool InstallIntroSkip(IntroSettingsSource settings) {
  using rex::platform::MoviePlayer;
  bool created = rex::Override<&rex::platform::MoviePlayerCreate>(
      [](auto original, rex::GuestPtr<rex::gfx::Device> device, rex::GuestPtr<rex::audio::AudioEngine> audio_engine,
         rex::GuestPtr<rex::platform::MoviePlayerParameters> parameters,
         rex::GuestPtr<rex::GuestPtr<MoviePlayer>> out_player) -> int32_t {
        if (original.return_address() != kStartupMovieCreateReturn) {
          return original(device, audio_engine, parameters, out_player);
        }
        g_skip_request.store(false);
        g_intro_playing.store(true);
        const int32_t status = original(device, audio_engine, parameters, out_player);
        if (status < 0) {
          EndIntro();
          return status;
        }
        g_startup_player.store(out_player ? out_player->address() : 0);
        g_startup_player_known.store(true);
        return status;
      });
  bool rendered = rex::Override<&rex::platform::MoviePlayerRenderNextFrame>(
      [settings = std::move(settings)](auto original, rex::GuestPtr<MoviePlayer> player, uint32_t flags,
                                       uint32_t reserved) -> int32_t {
        if (!IsStartupRender(player)) return original(player, flags, reserved);
        bool by_setting = settings && settings().skip_intro;
        if (by_setting || g_skip_request.exchange(false)) {
          EndIntro();
          Log().info("Vesk startup intro skipped ({})", by_setting ? "setting" : "click");
          return static_cast<int32_t>(rex::platform::kMovieEnded);
        }
        if (!player || !original.available()) {
          // No player to render: end the movie, or the title would wait for its end forever.
          EndIntro();
          Log().warn("Vesk startup intro unavailable");
          return static_cast<int32_t>(rex::platform::kMovieEnded);
        }
        const int32_t status = original(player, flags, reserved);
        if (static_cast<uint32_t>(status) == rex::platform::kMovieEnded || status < 0) EndIntro();
        return status;
      });
  return created && rendered;
}

}  // namespace vesk
