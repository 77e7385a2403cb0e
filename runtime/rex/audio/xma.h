// XMA playback: the console's compressed-audio decoding engine. A playback object decodes 1 to 8
// streams of one or two channels each. It lives in memory its caller provides (a header with a marker
// and the index of its host state, then one record and one output buffer per stream); the decoding
// state stays on the host. Input goes in as buffers of whole 2048-byte packets, at most two queued per
// stream; decoded samples come out as interleaved 16-bit samples in host byte order, taken from the
// stream's output buffer inside the playback memory.
//
// The engine decodes only while it runs: queued input is decoded whenever an entry touches a running
// object, until the stream holds a full output buffer of samples. A halted object decodes nothing, so
// its caller may look at and feed its streams without racing it. A packet the decoder cannot read fails
// its stream: its queued input is dropped, it takes no more until flushed, and the other streams go on.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::audio {

inline constexpr uint32_t kXmaMaxStreams = 8;
inline constexpr uint32_t kXmaMaxQueuedBuffers = 2;       // input buffers queued per stream
inline constexpr uint32_t kXmaMaxOutputSamples = 4096;    // output buffer length per stream, samples
inline constexpr uint32_t kXmaMaxSampleRate = 192000;
inline constexpr uint32_t kXmaPlaybackMarker = 0x584D4150;  // "XMAP"

// Statuses (negative on failure).
inline constexpr int32_t kXmaOk = 0;
inline constexpr int32_t kXmaErrorInvalidArgument = static_cast<int32_t>(0x80070057);
inline constexpr int32_t kXmaErrorInvalidHandle = static_cast<int32_t>(0x80070006);
inline constexpr int32_t kXmaErrorOutOfMemory = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t kXmaErrorDecoderUnavailable = static_cast<int32_t>(0x8007007E);
inline constexpr int32_t kXmaErrorInputQueueFull = static_cast<int32_t>(0x800700AA);
inline constexpr int32_t kXmaErrorStreamFailed = static_cast<int32_t>(0x8007000D);

// The parameters of one stream, an array of one per stream.
struct XmaStreamParams {
  be<uint32_t> sample_rate;
  be<uint32_t> output_samples;  // output buffer length, samples per channel
  uint8_t channels;             // 1 or 2
  uint8_t decode_step;          // kept
  Pad<2> reserved;
};
GUEST_FIELD(XmaStreamParams, sample_rate, 0);
GUEST_FIELD(XmaStreamParams, output_samples, 4);
GUEST_FIELD(XmaStreamParams, channels, 8);
GUEST_FIELD(XmaStreamParams, decode_step, 9);
GUEST_SIZE(XmaStreamParams, 12);

// The head of the playback memory; the playback handle is its address.
struct XmaPlayback {
  be<uint32_t> marker;        // kXmaPlaybackMarker while the object exists
  be<uint32_t> host_index;    // its host state, 1 and up
  be<uint32_t> stream_count;
  be<uint32_t> memory_size;   // bytes in use
  Pad<112> reserved;
};
GUEST_FIELD(XmaPlayback, marker, 0);
GUEST_FIELD(XmaPlayback, host_index, 4);
GUEST_FIELD(XmaPlayback, stream_count, 8);
GUEST_FIELD(XmaPlayback, memory_size, 12);
GUEST_SIZE(XmaPlayback, 128);

// One per stream after the head, in stream order; the output buffers follow the last record.
struct XmaStreamRecord {
  be<uint32_t> sample_rate;
  be<uint32_t> output_samples;
  be<uint32_t> channels;
  be<uint32_t> decode_step;
  be<uint32_t> output_buffer;   // address of the stream's output buffer
  be<uint32_t> position_a;      // the two position settings last set
  be<uint32_t> position_b;
  Pad<484> reserved;
};
GUEST_FIELD(XmaStreamRecord, output_buffer, 16);
GUEST_SIZE(XmaStreamRecord, 512);

// One-time start of the engine: 0, or kXmaErrorDecoderUnavailable when this build cannot decode.
TITLE_FUNCTION_AUTO(int32_t, XmaPlatformInit, ());
// Bytes of memory a playback object with these streams needs; 0 for parameters it cannot take.
TITLE_FUNCTION_AUTO(uint32_t, XmaPlaybackQueryMemorySize,
                    (uint32_t stream_count, GuestPtr<XmaStreamParams> params));
// Creates the object in the given memory and writes its handle to out_playback. The flags word is kept.
TITLE_FUNCTION_AUTO(int32_t, XmaPlaybackCreate,
                    (uint32_t stream_count, GuestPtr<XmaStreamParams> params, uint32_t flags,
                     GuestPtr<GuestPtr<XmaPlayback>> out_playback, GuestPtr<uint8_t> memory, uint32_t memory_size));
TITLE_FUNCTION_AUTO(int32_t, XmaPlaybackDestroy, (GuestPtr<XmaPlayback> playback));
TITLE_FUNCTION_AUTO(int32_t, XmaRequestHalt, (GuestPtr<XmaPlayback> playback));
TITLE_FUNCTION_AUTO(int32_t, XmaWaitHalted, (GuestPtr<XmaPlayback> playback));
TITLE_FUNCTION_AUTO(int32_t, XmaResumeDecoding, (GuestPtr<XmaPlayback> playback));
// No input buffers, no decoded samples, the decoder restarted, a failed stream usable again.
TITLE_FUNCTION_AUTO(int32_t, XmaFlushStream, (GuestPtr<XmaPlayback> playback, uint32_t stream));
TITLE_FUNCTION_AUTO(int32_t, XmaSetStreamPosition,
                    (GuestPtr<XmaPlayback> playback, uint32_t stream, uint32_t position_a, uint32_t position_b));
// 1 when the stream can queue another input buffer, else 0.
TITLE_FUNCTION_AUTO(uint32_t, XmaIsReadyForInput, (GuestPtr<XmaPlayback> playback, uint32_t stream));
// Queues bytes / 2048 whole packets at data (a shorter tail is ignored). The engine reads them as it
// decodes: the caller leaves them in place until the stream has used them up.
TITLE_FUNCTION_AUTO(int32_t, XmaSubmitBuffer,
                    (GuestPtr<XmaPlayback> playback, uint32_t stream, GuestPtr<uint8_t> data, uint32_t bytes));
// Decoded samples per channel ready to take.
TITLE_FUNCTION_AUTO(uint32_t, XmaDecodedSamplesReady, (GuestPtr<XmaPlayback> playback, uint32_t stream));
// Takes up to max_samples, returns how many and points out_samples at them (valid until the next take).
TITLE_FUNCTION_AUTO(uint32_t, XmaTakeDecodedSamples,
                    (GuestPtr<XmaPlayback> playback, uint32_t stream, uint32_t max_samples,
                     GuestPtr<GuestPtr<int16_t>> out_samples));
// 1 when the stream has no input buffer left, else 0.
TITLE_FUNCTION_AUTO(uint32_t, XmaIsInputDrained, (GuestPtr<XmaPlayback> playback, uint32_t stream));

}  // namespace rex::audio
