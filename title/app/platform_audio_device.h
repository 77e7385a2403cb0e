// The platform layer's audio device, as far as the application base uses it.
#pragma once

#include "rex/memory.h"
#include "rex/platform/networking.h"
#include "rex/title_function.h"

namespace title::app {

// The audio engine of the platform's audio device object.
TITLE_IMPORT(0x837FEA84, rex::GuestPtr<rex::audio::AudioEngine>, PlatformAudioEngine, ());

}  // namespace title::app
