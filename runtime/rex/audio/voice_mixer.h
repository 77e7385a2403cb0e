// The audio engine's voices on the host side, and the face that native code (the sound middleware)
// uses: its buffers are host memory in host byte order. Guest callers reach the same voices through the
// guest objects of rex/audio/audio_engine.h, with buffers in guest memory, big-endian.
//
// A source voice plays queued buffers of PCM samples (8-bit unsigned, 16-, 24- or 32-bit signed) or
// 32-bit floats, 1 to 6 channels at any rate from kMinSourceRate to kMaxSourceRate, converted to
// 48000 Hz with libsamplerate. The started source voices are mixed into one 6-channel block of 256
// frames at a time: mono goes to front left and right, 2 to 6 channels to the block's first channels
// in its order.
#pragma once

#include <cstdint>
#include <span>

#include "rex/audio/audio_system.h"

namespace rex::audio {

enum class SampleKind : uint8_t { kUnsigned8, kSigned16, kSigned24, kSigned32, kFloat32 };

// The sub-formats of the extensible format record: integer PCM and floating point. The first word
// tells them apart; the other twelve bytes are shared (as a host record holds them: two 16-bit fields
// in host order, 0x0000 and 0x0010, then eight bytes).
inline constexpr uint32_t kSubFormatPcm = 1;
inline constexpr uint32_t kSubFormatFloat = 3;
inline constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr uint16_t kFormatTagExtensible = 0xFFFE;
inline constexpr uint16_t kExtensibleExtraSize = 22;

// The extensible format record's fields, in host byte order.
struct WaveFormat {
  uint16_t format_tag = kFormatTagExtensible;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t bytes_per_second = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint16_t extra_size = kExtensibleExtraSize;
  uint16_t valid_bits = 0;
  uint32_t channel_mask = 0;
  uint32_t sub_format = kSubFormatPcm;  // first word of the sub-format identifier
  uint8_t sub_format_tail[12] = {};      // its other bytes, as stored
};

// A format record made for channels, rate and kind (what a caller fills in).
WaveFormat MakeWaveFormat(uint16_t channels, uint32_t rate, SampleKind kind);

// A buffer for a source voice: byte_count bytes from data, played once and then loop_count more times
// (kLoopForever: without end).
inline constexpr uint32_t kLoopForever = 255;
struct VoiceBuffer {
  const void* data = nullptr;
  uint32_t byte_count = 0;
  uint32_t loop_count = 0;
  uint32_t context = 0;
};

struct VoiceState {
  uint32_t context = 0;         // of the buffer playing now
  uint32_t buffers_queued = 0;  // including the one playing
  uint64_t frames_played = 0;   // source frames played since the voice was made
};

// A voice's number; 0 is none.
using VoiceId = uint32_t;

// The engine's native face. Every operation returns 0 or a negative result of rex/audio/audio_data.h,
// logged. engine is the guest engine object's number (AudioEngine::number).
namespace native {

int32_t CreateFinalVoice(uint32_t engine, VoiceId* voice, uint32_t channels, uint32_t rate, uint32_t flags,
                         uint32_t device_index);
int32_t CreateSourceVoice(uint32_t engine, VoiceId* voice, const WaveFormat& format, uint32_t flags,
                          float max_frequency_ratio);
// Host memory in host byte order; the caller keeps it alive while it is queued.
int32_t SubmitBuffer(VoiceId voice, const VoiceBuffer& buffer);
int32_t Start(VoiceId voice);
int32_t Stop(VoiceId voice);
int32_t GetState(VoiceId voice, VoiceState* state);
int32_t DestroyVoice(VoiceId voice);

}  // namespace native

namespace detail {

// What the guest objects use: the same operations with the voice's byte order and a checked buffer.
enum class ByteOrder : uint8_t { kHost, kBig };
int32_t CreateSourceVoice(uint32_t engine, VoiceId* voice, const WaveFormat& format, float max_frequency_ratio,
                          ByteOrder order);
int32_t CreateFinalVoice(uint32_t engine, VoiceId* voice, uint32_t channels, uint32_t rate, uint32_t device_index);

// Engines by number (from 1); a released engine's voices are destroyed with it.
uint32_t RegisterEngine();
bool EngineAlive(uint32_t engine);
void ReleaseEngine(uint32_t engine);

// Mixes the next block of every started source voice into block (zeroed first). False when no final
// voice exists.
bool MixBlock(Block& block);
// Whether any final voice exists (the render thread runs while one does).
bool HasFinalVoice();
// Forgets every engine and voice (tests).
void ResetVoices();

}  // namespace detail

// Converts count samples of kind from source (big-endian or host order) to floats in -1..1.
void ConvertSamples(const uint8_t* source, SampleKind kind, bool big_endian, size_t count, float* out);

}  // namespace rex::audio
