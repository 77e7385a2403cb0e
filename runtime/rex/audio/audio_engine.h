// The platform audio engine as the title reaches it: the engine and its voices are guest objects whose
// first word is a guest vtable; their operations are the slots below. Guest buffers and format records
// are big-endian guest memory. A guest render thread mixes the started source voices into blocks of
// 256 frames of 6 channels at 48000 Hz (rex/audio/audio_system.h) and hands each to the title's import
// XAudioSubmitRenderDriverFrame, whose own body gives the block to the audio output.
//
// Results are 0 or one of the negative values of rex/audio/audio_data.h; every refusal is logged.
#pragma once

#include <cstdint>

#include "rex/be.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace rex::audio {

// The engine: its number in the host's engine table (0 once released). The 8 bytes of an engine or
// voice object stay allocated after its release, so that a late call on it is refused.
struct AudioEngine {
  be<uint32_t> vtable;
  be<uint32_t> number;
};
GUEST_SIZE(AudioEngine, 8);

// A voice (final or source): its host voice number (0 once destroyed).
struct AudioVoice {
  be<uint32_t> vtable;
  be<uint32_t> id;
};
GUEST_SIZE(AudioVoice, 8);

// The 40-byte extensible wave format record.
struct GuestWaveFormat {
  be<uint16_t> formatTag;  // 0xFFFE
  be<uint16_t> channels;
  be<uint32_t> sampleRate;
  be<uint32_t> bytesPerSecond;
  be<uint16_t> blockAlign;
  be<uint16_t> bitsPerSample;
  be<uint16_t> extraSize;  // 22
  be<uint16_t> validBits;
  be<uint32_t> channelMask;
  // The sub-format identifier, its fields big-endian like the rest of the record: first word 1 integer
  // PCM, 3 float; then 0x0000, 0x0010 and the eight bytes 80 00 00 AA 00 38 9B 71.
  be<uint32_t> subFormat;
  be<uint16_t> subFormatWord2;
  be<uint16_t> subFormatWord3;
  uint8_t subFormatBytes[8];
};
GUEST_SIZE(GuestWaveFormat, 40);
GUEST_FIELD(GuestWaveFormat, channels, 2);
GUEST_FIELD(GuestWaveFormat, sampleRate, 4);
GUEST_FIELD(GuestWaveFormat, blockAlign, 12);
GUEST_FIELD(GuestWaveFormat, bitsPerSample, 14);
GUEST_FIELD(GuestWaveFormat, extraSize, 16);
GUEST_FIELD(GuestWaveFormat, subFormat, 24);
GUEST_FIELD(GuestWaveFormat, subFormatWord2, 28);
GUEST_FIELD(GuestWaveFormat, subFormatWord3, 30);
GUEST_FIELD(GuestWaveFormat, subFormatBytes, 32);

// The 36-byte buffer record a source voice takes. The whole buffer plays, then loops loopCount more
// times (255: for ever); the play and loop ranges are not used.
struct AudioBuffer {
  be<uint32_t> flags;
  be<uint32_t> byteCount;
  GuestPtr<uint8_t> data;
  be<uint32_t> playBegin;
  be<uint32_t> playLength;
  be<uint32_t> loopBegin;
  be<uint32_t> loopLength;
  be<uint32_t> loopCount;
  be<uint32_t> context;
};
GUEST_SIZE(AudioBuffer, 36);
GUEST_FIELD(AudioBuffer, byteCount, 4);
GUEST_FIELD(AudioBuffer, data, 8);
GUEST_FIELD(AudioBuffer, loopCount, 28);

// A voice's state record.
struct AudioVoiceState {
  be<uint32_t> context;        // the playing buffer's
  be<uint32_t> buffersQueued;  // including the playing one
  be<uint64_t> framesPlayed;   // source frames played since the voice was made
};
GUEST_SIZE(AudioVoiceState, 16);
GUEST_FIELD(AudioVoiceState, framesPlayed, 8);

// (out engine, flags, processor mask: bits 0-5 for hardware threads 0-5; the render thread runs on the
// lowest one given) -> 0.
TITLE_FUNCTION_AUTO(int32_t, AudioEngineCreate,
                    (GuestPtr<GuestPtr<AudioEngine>> engine, uint32_t flags, uint32_t processorMask));

// The engine's operations.
TITLE_FUNCTION_AUTO(int32_t, AudioEngineRelease, (GuestPtr<AudioEngine> engine));
// (engine, out voice, format, flags, maximum frequency ratio, callback, sends, effect chain): the three
// last must be null.
TITLE_FUNCTION_AUTO(int32_t, AudioEngineCreateSourceVoice,
                    (GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice,
                     GuestPtr<GuestWaveFormat> format, uint32_t flags, float maxFrequencyRatio, GuestPtr<void> callback,
                     GuestPtr<void> sends, GuestPtr<void> effects));
// (engine, out voice, channels 1-6, 48000, flags, device index 0, effect chain: null).
TITLE_FUNCTION_AUTO(int32_t, AudioEngineCreateFinalVoice,
                    (GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice, uint32_t channels,
                     uint32_t sampleRate, uint32_t flags, uint32_t deviceIndex, GuestPtr<void> effects));

#define AUDIO_ENGINE_VIRTUALS(X)                                                                                 \
  X(8, Release, int32_t, (GuestPtr<AudioEngine> engine), AudioEngineRelease)                                    \
  X(36, CreateSourceVoice, int32_t,                                                                              \
    (GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice, GuestPtr<GuestWaveFormat> format,       \
     uint32_t flags, float maxFrequencyRatio, GuestPtr<void> callback, GuestPtr<void> sends,                     \
     GuestPtr<void> effects),                                                                                    \
    AudioEngineCreateSourceVoice)                                                                                \
  X(40, CreateFinalVoice, int32_t,                                                                               \
    (GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice, uint32_t channels, uint32_t sampleRate, \
     uint32_t flags, uint32_t deviceIndex, GuestPtr<void> effects),                                              \
    AudioEngineCreateFinalVoice)
REX_VIRTUAL_INTERFACE(AudioEngineVt, 11, AUDIO_ENGINE_VIRTUALS);

// A voice's operations (a final voice takes only the state query and destruction).
TITLE_FUNCTION_AUTO(int32_t, AudioVoiceGetState, (GuestPtr<AudioVoice> voice, GuestPtr<AudioVoiceState> state));
TITLE_FUNCTION_AUTO(int32_t, AudioVoiceDestroy, (GuestPtr<AudioVoice> voice));
TITLE_FUNCTION_AUTO(int32_t, AudioVoiceStart, (GuestPtr<AudioVoice> voice, uint32_t flags, uint32_t operationSet));
TITLE_FUNCTION_AUTO(int32_t, AudioVoiceStop, (GuestPtr<AudioVoice> voice, uint32_t flags, uint32_t operationSet));
TITLE_FUNCTION_AUTO(int32_t, AudioVoiceSubmitBuffer,
                    (GuestPtr<AudioVoice> voice, GuestPtr<AudioBuffer> buffer, GuestPtr<void> extra));

#define AUDIO_VOICE_VIRTUALS(X)                                                                             \
  X(0, GetState, int32_t, (GuestPtr<AudioVoice> voice, GuestPtr<AudioVoiceState> state), AudioVoiceGetState) \
  X(4, Destroy, int32_t, (GuestPtr<AudioVoice> voice), AudioVoiceDestroy)                                   \
  X(8, Start, int32_t, (GuestPtr<AudioVoice> voice, uint32_t flags, uint32_t operationSet), AudioVoiceStart) \
  X(12, Stop, int32_t, (GuestPtr<AudioVoice> voice, uint32_t flags, uint32_t operationSet), AudioVoiceStop)  \
  X(16, SubmitBuffer, int32_t, (GuestPtr<AudioVoice> voice, GuestPtr<AudioBuffer> buffer, GuestPtr<void> extra), \
    AudioVoiceSubmitBuffer)
REX_VIRTUAL_INTERFACE(AudioVoiceVt, 5, AUDIO_VOICE_VIRTUALS);

// The render thread's body (parameter unused): mixes and submits one block per output request while a
// final voice exists.
TITLE_FUNCTION_AUTO(uint32_t, AudioRenderThreadMain, (uint32_t parameter));

// The title's import thunk for one rendered block: (render driver, guest address of the 1536
// big-endian floats) -> 0. Its body hands the block to the audio output's SubmitFrame with the low
// 16 bits of the driver.
TITLE_FUNCTION(0x8275A71C, uint32_t, XAudioSubmitRenderDriverFrame, (uint32_t driver, GuestPtr<be<float>> samples));

// The render driver index the render thread passes.
inline constexpr uint32_t kRenderDriver = 0;

// The engine number of a guest engine (0 for null or released), for the native face.
uint32_t EngineNumber(GuestPtr<AudioEngine> engine);

// The native face's engine (rex/audio/voice_mixer.h): created and released as by AudioEngineCreate and
// AudioEngineRelease, for a caller that holds no guest word for the result. The engine stays a guest
// object, so that it can be handed on to guest code; the native voice operations name it by its
// EngineNumber.
namespace native {
int32_t CreateEngine(uint32_t processor_mask, GuestPtr<AudioEngine>* engine);
int32_t ReleaseEngine(GuestPtr<AudioEngine> engine);
}  // namespace native

// Forgets every engine and voice and the render thread's state (tests, after the kernel ended its
// threads).
void ResetAudioForTest();

}  // namespace rex::audio
