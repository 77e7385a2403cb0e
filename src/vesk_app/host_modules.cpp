#include "vesk_app/host_modules.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "display_sync/display_sync.h"
#include "display_sync/versus_mouse.h"
#include "frame_pacing/frame_pacing.h"
#include "hitch_profiler/hitch_profiler.h"
#include "input_replay/replay_start.h"
#include "rex/cvar/cvar.h"
#include "startup_video/intro_skip.h"
#include "vesk_app/host_services.h"
#include "vesk_app/mouse_queue.h"
#include "windows_identity/windows_identity.h"

namespace vesk {
namespace {

// The settings of the modules started here. A setting that fills a module's settings record takes its
// default from that record.
rex::cvar::Var<bool> vesk_present_trace("vesk_present_trace", DisplaySyncSettings{}.present_trace, "Diagnostics",
                                        "Log DXGI present cadence every two seconds");
rex::cvar::Var<bool> vesk_hitch_profile("vesk_hitch_profile", HitchProfilerSettings{}.enabled, "Diagnostics",
                                        "Sample the game thread during frame stalls");

rex::cvar::Var<std::string> vesk_capture_frame("vesk_capture_frame", FrameCaptureSettings{}.capture_frame,
                                               "Diagnostics", "Save guest frame(s) as PPM after startup");
rex::cvar::Var<uint32_t> vesk_capture_delay("vesk_capture_delay", FrameCaptureSettings{}.capture_delay, "Diagnostics",
                                            "Seconds before guest frame capture");
rex::cvar::Var<uint32_t> vesk_capture_count("vesk_capture_count", FrameCaptureSettings{}.capture_count, "Diagnostics",
                                            "Number of guest frames to capture (1-16)");
rex::cvar::Var<uint32_t> vesk_capture_interval("vesk_capture_interval", FrameCaptureSettings{}.capture_interval,
                                               "Diagnostics", "Seconds between diagnostic frame captures");
rex::cvar::Var<bool> vesk_screenshots("vesk_screenshots", FrameCaptureSettings{}.screenshots, "Vesk",
                                      "F12 saves the game picture as a PNG in the screenshots folder under the user "
                                      "data folder (user_data_root)");

// The replay path lives in the input replay module; the setting reads and writes it there.
rex::cvar::FlagRegistrar vesk_input_replay([] {
  rex::cvar::FlagEntry entry;
  entry.name = "vesk_input_replay";
  entry.type = rex::cvar::FlagType::kString;
  entry.category = "Diagnostics";
  entry.help = "Replay CSV: seconds,x,y,action; supports atomic mouse batches and screen waits";
  entry.parse = [](std::string_view text) {
    SetInputReplayPath(text);
    return true;
  };
  entry.get = [] { return InputReplayPath(); };
  entry.default_value = "";
  return entry;
}());

void ApplyPresentTrace() { ApplyDisplaySyncSettings({vesk_present_trace.Get()}); }
void ApplyHitchProfile() { ApplyHitchProfilerSettings({vesk_hitch_profile.Get()}); }

// Each change of the two switches is handed to its module.
const bool diagnostics_followed =
    (vesk_present_trace.on_change(ApplyPresentTrace), vesk_hitch_profile.on_change(ApplyHitchProfile), true);

}  // namespace

bool InstallHostOverrides() {
  bool pacing =
      InstallFramePacing([] { return FramePacingSettings{vesk_frame_limit.Get(), vesk_input_trace.Get()}; });
  bool intro = InstallIntroSkip([] { return IntroSettings{vesk_skip_intro.Get()}; });
  bool identity = InstallLocalIdentity(LocalPlayersStarted);
  bool versus = InstallVersusMouseDown(LocalPlayersStarted);
  return pacing && intro && identity && versus;
}

FrameCaptureSettings CurrentFrameCaptureSettings() {
  FrameCaptureSettings settings;
  settings.capture_frame = vesk_capture_frame.Get();
  settings.capture_delay = vesk_capture_delay.Get();
  settings.capture_count = vesk_capture_count.Get();
  settings.capture_interval = vesk_capture_interval.Get();
  settings.screenshots = vesk_screenshots.Get();
  return settings;
}

void ApplyDiagnosticsSettings() {
  ApplyPresentTrace();
  ApplyHitchProfile();
}

}  // namespace vesk
