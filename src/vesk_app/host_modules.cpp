#include "vesk_app/host_modules.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "display_sync/display_sync.h"
#include "display_sync/versus_mouse.h"
#include "hitch_profiler/hitch_profiler.h"
#include "input_replay/replay_start.h"
#include "rex/cvar/cvar.h"
#include "startup_video/frame_pacing.h"
#include "startup_video/intro_skip.h"
#include "vesk_app/host_services.h"
#include "windows_identity/windows_identity.h"

namespace vesk {
namespace {

bool QueryBool(const char* name) { return rex::cvar::Query<bool>(name).value_or(false); }

// A boolean diagnostics setting whose changes are handed to its module.
rex::cvar::FlagEntry DiagnosticsSwitch(bool* storage, const char* name, const char* help, void (*apply)()) {
  auto entry = rex::cvar::MakeEntry<bool>(storage, name, false, "Diagnostics", help);
  entry.on_change = apply;
  return entry;
}

void ApplyPresentTrace() { ApplyDisplaySyncSettings({QueryBool("vesk_present_trace")}); }
void ApplyHitchProfile() { ApplyHitchProfilerSettings({QueryBool("vesk_hitch_profile")}); }

bool present_trace_value = false;
rex::cvar::FlagRegistrar present_trace(DiagnosticsSwitch(&present_trace_value, "vesk_present_trace",
                                                         "Log DXGI present cadence every two seconds",
                                                         ApplyPresentTrace));
bool hitch_profile_value = false;
rex::cvar::FlagRegistrar hitch_profile(DiagnosticsSwitch(&hitch_profile_value, "vesk_hitch_profile",
                                                         "Sample the game thread during frame stalls",
                                                         ApplyHitchProfile));

rex::cvar::Var<std::string> capture_frame("vesk_capture_frame", "", "Diagnostics",
                                          "Save guest frame(s) as PPM after startup");
rex::cvar::Var<uint32_t> capture_delay("vesk_capture_delay", 8, "Diagnostics", "Seconds before guest frame capture");
rex::cvar::Var<uint32_t> capture_count("vesk_capture_count", 1, "Diagnostics",
                                       "Number of guest frames to capture (1-16)");
rex::cvar::Var<uint32_t> capture_interval("vesk_capture_interval", 4, "Diagnostics",
                                          "Seconds between diagnostic frame captures");
rex::cvar::Var<bool> screenshots("vesk_screenshots", true, "Vesk",
                                 "F12 saves the game picture as a PNG in the screenshots folder");

// The replay path lives in the input replay module; the setting reads and writes it there.
rex::cvar::FlagRegistrar input_replay([] {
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

}  // namespace

bool InstallHostOverrides() {
  bool pacing = InstallFramePacing([] {
    return FramePacingSettings{rex::cvar::Query<int32_t>("vesk_frame_limit").value_or(60),
                               rex::cvar::Query<bool>("vesk_input_trace").value_or(false)};
  });
  bool intro = InstallIntroSkip([] { return IntroSettings{rex::cvar::Query<bool>("vesk_skip_intro").value_or(false)}; });
  bool identity = InstallLocalIdentity(LocalPlayersStarted);
  bool versus = InstallVersusMouseDown(LocalPlayersStarted);
  return pacing && intro && identity && versus;
}

FrameCaptureSettings CurrentFrameCaptureSettings() {
  FrameCaptureSettings settings;
  settings.capture_frame = capture_frame.Get();
  settings.capture_delay = capture_delay.Get();
  settings.capture_count = capture_count.Get();
  settings.capture_interval = capture_interval.Get();
  settings.screenshots = screenshots.Get();
  return settings;
}

void ApplyDiagnosticsSettings() {
  ApplyPresentTrace();
  ApplyHitchProfile();
}

}  // namespace vesk
