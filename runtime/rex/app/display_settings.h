// Display settings of the application skeleton: the window, the presented picture and the graphics
// plug-in's presentation options. The skeleton defines them; a host program reads and writes them
// through these variables.
#pragma once

#include <cstdint>

#include "rex/cvar/cvar.h"

namespace rex {

extern cvar::Var<bool> fullscreen;
// The display mode size for an exclusive full screen; 0 means the window's current size.
extern cvar::Var<int32_t> window_width;
extern cvar::Var<int32_t> window_height;
// The picture keeps a 16:9 frame centred in the window.
extern cvar::Var<bool> present_letterbox;
extern cvar::Var<bool> d3d12_allow_variable_refresh_rate_and_tearing;
extern cvar::Var<bool> host_present_from_non_ui_thread;

}  // namespace rex
