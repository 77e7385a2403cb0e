// The runtime's process-wide services as the host's code reaches them: the audio output.
#pragma once

#include "rex/audio/audio_system.h"

namespace rex::system {

class KernelState {
 public:
  // The audio output in use: the runtime's, or the null output when none is set.
  audio::AudioSystem* audio_system() const;
  // Sets the output in use (the runtime's, or a test's); null goes back to the null output. The caller
  // keeps it alive while it is set.
  void set_audio_system(audio::AudioSystem* system);
};

KernelState* kernel_state();

}  // namespace rex::system
