// The graphics runtime's device as title code sees it. Its record is the runtime's; title code passes
// it on and never reads it here.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::gfx {

struct Device;

TITLE_IMPORT(0x837FE114, void, GfxDeviceSuspend, (GuestPtr<Device> device));
TITLE_IMPORT(0x837FE118, void, GfxDeviceResume, (GuestPtr<Device> device));

}  // namespace rex::gfx
