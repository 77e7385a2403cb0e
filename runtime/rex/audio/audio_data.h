// Values of the audio engine and the audio output chosen here.
#pragma once

#include <cstdint>

namespace rex::audio::data {

// ---- Results of the engine's operations (0 is success) -------------------------------------------

// A null out pointer, a number outside its range, a final voice other than up to 6 channels at
// 48000 Hz, a device index other than 0.
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);
// No guest memory left for an engine, a voice or the render block.
inline constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
// A format record outside the supported list.
inline constexpr int32_t kUnsupportedFormat = static_cast<int32_t>(0x88AA0001);
// A call on a destroyed voice or released engine, or one the voice's kind does not take.
inline constexpr int32_t kInvalidCall = static_cast<int32_t>(0x88AA0002);
// A buffer whose bytes do not lie inside one block of readable memory.
inline constexpr int32_t kBufferOutOfRange = static_cast<int32_t>(0x88AA0003);
// The voice already holds kMaxQueuedBuffers buffers.
inline constexpr int32_t kBufferQueueFull = static_cast<int32_t>(0x88AA0004);

// ---- Voices ----------------------------------------------------------------------------------------

// Buffers a source voice holds at once.
inline constexpr uint32_t kMaxQueuedBuffers = 64;
// Source rates a voice accepts (Hz): libsamplerate converts within a factor of 256 either way.
inline constexpr uint32_t kMinSourceRate = 1000;
inline constexpr uint32_t kMaxSourceRate = 192000;
// The largest frequency ratio a source voice may be created with.
inline constexpr float kMaxFrequencyRatio = 1024.0f;

// ---- Output ----------------------------------------------------------------------------------------

// Blocks the SDL output holds at most (the latency bound: 8 x 256 frames, 42.7 ms); a block beyond it
// drops the oldest.
inline constexpr uint32_t kSdlMaxQueuedBlocks = 8;
// The render thread waits while the SDL output holds this many blocks or more (16 ms).
inline constexpr uint32_t kSdlTargetQueuedBlocks = 3;
// Frames per SDL device callback.
inline constexpr uint16_t kSdlDeviceFrames = 256;

}  // namespace rex::audio::data
