// The host modules as the shell starts them: the settings of presentation, capture, stall profiling and
// input replay, the overrides of the title's entry points, and the values the workers start with.
#pragma once

#include "frame_capture/frame_capture.h"

namespace vesk {

// Installs the host's overrides of title and platform entry points (frame pacing, intro skip, local
// player identity, versus set-up presses). Run once the runtime's function table exists and before
// the title's main thread runs. False when one of them could not be installed (logged by the kit).
bool InstallHostOverrides();

// The capture settings as they are now.
FrameCaptureSettings CurrentFrameCaptureSettings();

// Hands the present trace and stall profiler settings to their modules (they also follow every later
// change of the settings).
void ApplyDiagnosticsSettings();

}  // namespace vesk
