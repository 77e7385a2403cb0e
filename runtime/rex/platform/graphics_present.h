// The graphics runtime's present entry point, as the title calls it once per finished frame.
#pragma once

#include <cstdint>

#include "rex/gfx/device.h"
#include "rex/gfx/texture.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// (device, front texture, flags) -> status (0 = presented). The presenter shows the device's front
// texture on its own thread; this entry only hands the frame over and never blocks.
TITLE_FUNCTION_AUTO(uint32_t, GfxPresent,
                    (GuestPtr<gfx::Device> device, GuestPtr<gfx::Texture> texture, uint32_t flags));

}  // namespace rex::platform
