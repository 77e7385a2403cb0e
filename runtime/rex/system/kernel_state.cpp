#include "rex/system/kernel_state.h"

#include <atomic>

namespace rex::system {
namespace {

audio::AudioSystem& NullAudioSystem() {
  static audio::AudioSystem system;
  return system;
}

std::atomic<audio::AudioSystem*> current_audio{nullptr};

}  // namespace

audio::AudioSystem* KernelState::audio_system() const {
  audio::AudioSystem* system = current_audio.load();
  return system ? system : &NullAudioSystem();
}

void KernelState::set_audio_system(audio::AudioSystem* system) { current_audio.store(system); }

KernelState* kernel_state() {
  static KernelState state;
  return &state;
}

}  // namespace rex::system
