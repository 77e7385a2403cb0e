#include "startup_video/intro_skip.h"

#include <atomic>

#include "rex/log.h"
#include "rex/override.h"
#include "rex/platform/movie_player.h"

namespace vesk {
namespace {

spdlog::logger& Log() {
  static spdlog::logger* logger = rex::GetLoggerRaw("core");
  return *logger;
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

bool IsStartupRender(uint32_t player) {
  return g_startup_player_known.load() && g_startup_player.load() == player;
}

}  // namespace

bool TakeIntroSkipClick() {
  bool playing = g_intro_playing.load();
  if (playing) g_skip_request.store(true);
  return playing;
}

bool IntroPlaying() { return g_intro_playing.load(); }

bool InstallIntroSkip(IntroSettingsSource settings) {
  bool created = rex::InstallOverride(
      rex::platform::MoviePlayerCreate, [](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        if (static_cast<uint32_t>(ctx.lr) != kStartupMovieCreateReturn) {
          original(ctx, base);
          return;
        }
        uint32_t out_player = static_cast<uint32_t>(ctx.r[5]);
        g_skip_request.store(false);
        g_intro_playing.store(true);
        original(ctx, base);
        if (static_cast<int32_t>(ctx.r[3]) < 0) {
          EndIntro();
          return;
        }
        g_startup_player.store(out_player ? rex::Load<uint32_t>(out_player) : 0);
        g_startup_player_known.store(true);
      });
  bool rendered = rex::InstallOverride(
      rex::platform::MoviePlayerRenderNextFrame,
      [settings = std::move(settings)](rex::PPCContext& ctx, uint8_t* base, const rex::Original& original) {
        uint32_t player = static_cast<uint32_t>(ctx.r[3]);
        if (!IsStartupRender(player)) {
          original(ctx, base);
          return;
        }
        bool by_setting = settings && settings().skip_intro;
        if (by_setting || g_skip_request.exchange(false)) {
          EndIntro();
          ctx.r[3] = rex::platform::kMovieEnded;
          Log().info("Vesk startup intro skipped ({})", by_setting ? "setting" : "click");
          return;
        }
        if (player == 0 || original.entry == nullptr) {
          // No player to render: end the movie, or the title would wait for its end forever.
          EndIntro();
          ctx.r[3] = rex::platform::kMovieEnded;
          Log().warn("Vesk startup intro unavailable");
          return;
        }
        original(ctx, base);
        int32_t status = static_cast<int32_t>(ctx.r[3]);
        if (static_cast<uint32_t>(status) == rex::platform::kMovieEnded || status < 0) EndIntro();
      });
  return created && rendered;
}

}  // namespace vesk
