#include "rex/audio/xma.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "rex/audio/audio_system.h"
#include "rex/audio/xma_decoder.h"
#include "rex/log.h"

namespace rex::audio {
namespace {

struct InputBuffer {
  uint32_t address;
  uint32_t packets;
  uint32_t next = 0;
};

struct Stream {
  uint32_t channels = 0;
  uint32_t output_samples = 0;
  uint32_t output_buffer = 0;
  std::unique_ptr<XmaStreamDecoder> decoder;
  std::deque<InputBuffer> inputs;
  std::vector<int16_t> decoded;  // interleaved, not yet taken
  bool failed = false;
};

struct Playback {
  uint32_t address = 0;
  bool halted = false;
  std::vector<Stream> streams;
};

struct Engine {
  std::mutex mutex;
  std::vector<std::unique_ptr<Playback>> slots;  // host index - 1
  XmaDecoderFactory factory;
};

Engine& TheEngine() {
  static Engine* engine = new Engine();
  return *engine;
}

bool ValidParams(uint32_t stream_count, GuestPtr<XmaStreamParams> params) {
  if (stream_count == 0 || stream_count > kXmaMaxStreams || !params ||
      !GuestRangeReadable(params.address(), stream_count * sizeof(XmaStreamParams))) {
    return false;
  }
  for (uint32_t s = 0; s < stream_count; ++s) {
    const XmaStreamParams& p = params[s];
    if (p.channels != 1 && p.channels != 2) return false;
    if (p.sample_rate == 0u || p.sample_rate > kXmaMaxSampleRate || p.output_samples == 0u || p.output_samples > kXmaMaxOutputSamples) return false;
  }
  return true;
}

uint32_t MemorySize(uint32_t stream_count, GuestPtr<XmaStreamParams> params) {
  uint32_t size = sizeof(XmaPlayback);
  for (uint32_t s = 0; s < stream_count; ++s) {
    size += sizeof(XmaStreamRecord) + params[s].output_samples * params[s].channels * 2;
  }
  return size;
}

// Under the engine lock: the live object behind a handle, or null (logged).
Playback* Find(GuestPtr<XmaPlayback> handle, const char* entry) {
  Engine& engine = TheEngine();
  Playback* found = nullptr;
  if (handle && GuestRangeReadable(handle.address(), sizeof(XmaPlayback)) && handle->marker == kXmaPlaybackMarker) {
    uint32_t index = handle->host_index;
    if (index >= 1 && index <= engine.slots.size() && engine.slots[index - 1] &&
        engine.slots[index - 1]->address == handle.address()) {
      found = engine.slots[index - 1].get();
    }
  }
  if (!found) RuntimeLog().error("{}: {:08X} is no XMA playback object", entry, handle.address());
  return found;
}

Stream* FindStream(Playback* playback, uint32_t stream, const char* entry) {
  if (!playback) return nullptr;
  if (stream >= playback->streams.size()) {
    RuntimeLog().error("{}: stream {} of XMA playback {:08X}, which has {}", entry, stream, playback->address,
                       playback->streams.size());
    return nullptr;
  }
  return &playback->streams[stream];
}

void Fail(const Playback& playback, uint32_t index, Stream& stream) {
  RuntimeLog().error("XMA playback {:08X} stream {}: a packet cannot be decoded; the stream stops",
                     playback.address, index);
  stream.failed = true;
  stream.inputs.clear();
}

// Decodes queued packets of a running object's stream until its output buffer's worth is ready.
void CatchUp(Playback& playback, uint32_t index) {
  if (playback.halted) return;
  Stream& stream = playback.streams[index];
  const size_t full = size_t{stream.output_samples} * stream.channels;
  while (!stream.failed && !stream.inputs.empty() && stream.decoded.size() < full) {
    InputBuffer& input = stream.inputs.front();
    if (input.next < input.packets) {
      const uint8_t* packet = GuestToHost(input.address + input.next * kXmaPacketBytes);
      ++input.next;
      if (!stream.decoder->Decode(packet, stream.decoded)) {
        Fail(playback, index, stream);
        break;
      }
    }
    if (input.next >= input.packets) stream.inputs.pop_front();
  }
}

void CatchUpAll(Playback& playback) {
  for (uint32_t s = 0; s < playback.streams.size(); ++s) CatchUp(playback, s);
}

}  // namespace

void SetXmaDecoderFactory(XmaDecoderFactory factory) {
  std::lock_guard guard(TheEngine().mutex);
  TheEngine().factory = std::move(factory);
}

int32_t XmaPlatformInitBody() {
  static const int32_t status = [] {
    XmaDecoderError error;
    if (MakeLibavXmaDecoder(48000, 2, error) || error != XmaDecoderError::kUnavailable) return kXmaOk;
    RuntimeLog().error("XMA playback: this build's libavcodec has no XMA decoder; compressed sounds stay silent");
    return kXmaErrorDecoderUnavailable;
  }();
  return status;
}
TITLE_ENTRY(XmaPlatformInit);

uint32_t XmaPlaybackQueryMemorySizeBody(uint32_t stream_count, GuestPtr<XmaStreamParams> params) {
  if (!ValidParams(stream_count, params)) {
    RuntimeLog().error("XmaPlaybackQueryMemorySize: {} streams with parameters at {:08X} are not usable",
                       stream_count, params.address());
    return 0;
  }
  return MemorySize(stream_count, params);
}
TITLE_ENTRY(XmaPlaybackQueryMemorySize);

int32_t XmaPlaybackCreateBody(uint32_t stream_count, GuestPtr<XmaStreamParams> params, uint32_t flags,
                              GuestPtr<GuestPtr<XmaPlayback>> out_playback, GuestPtr<uint8_t> memory,
                              uint32_t memory_size) {
  (void)flags;
  if (!out_playback || !ValidParams(stream_count, params) || !memory || (memory.address() & 3) != 0 ||
      !GuestRangeReadable(memory.address(), memory_size) || memory_size < MemorySize(stream_count, params)) {
    RuntimeLog().error("XmaPlaybackCreate: bad arguments ({} streams, parameters {:08X}, out {:08X}, memory "
                       "{:08X} of {} bytes)",
                       stream_count, params.address(), out_playback.address(), memory.address(), memory_size);
    return kXmaErrorInvalidArgument;
  }
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.mutex);
  auto head = memory.cast<XmaPlayback>();
  if (head->marker == kXmaPlaybackMarker) {
    uint32_t index = head->host_index;
    if (index >= 1 && index <= engine.slots.size() && engine.slots[index - 1] &&
        engine.slots[index - 1]->address == memory.address()) {
      RuntimeLog().error("XmaPlaybackCreate: memory {:08X} holds a playback object that was not destroyed",
                         memory.address());
      return kXmaErrorInvalidArgument;
    }
  }
  try {
    auto playback = std::make_unique<Playback>();
    playback->address = memory.address();
    playback->streams.resize(stream_count);
    uint32_t output = memory.address() + sizeof(XmaPlayback) + stream_count * sizeof(XmaStreamRecord);
    for (uint32_t s = 0; s < stream_count; ++s) {
      const XmaStreamParams& p = params[s];
      Stream& stream = playback->streams[s];
      stream.channels = p.channels;
      stream.output_samples = p.output_samples;
      stream.output_buffer = output;
      output += stream.output_samples * stream.channels * 2;
      XmaDecoderError error = XmaDecoderError::kNone;
      stream.decoder = engine.factory ? engine.factory(p.sample_rate, p.channels, error)
                                      : MakeLibavXmaDecoder(p.sample_rate, p.channels, error);
      if (!stream.decoder) {
        if (error == XmaDecoderError::kOutOfMemory) {
          RuntimeLog().error("XmaPlaybackCreate: out of memory for the decoder of stream {}", s);
          return kXmaErrorOutOfMemory;
        }
        RuntimeLog().error("XmaPlaybackCreate: no XMA decoder for stream {} ({} Hz, {} channels)", s,
                           p.sample_rate.get(), static_cast<uint32_t>(p.channels));
        return kXmaErrorDecoderUnavailable;
      }
    }
    size_t slot = 0;
    while (slot < engine.slots.size() && engine.slots[slot]) ++slot;
    if (slot == engine.slots.size()) engine.slots.emplace_back();
    engine.slots[slot] = std::move(playback);

    std::memset(memory.get(), 0, MemorySize(stream_count, params));
    head->marker = kXmaPlaybackMarker;
    head->host_index = static_cast<uint32_t>(slot + 1);
    head->stream_count = stream_count;
    head->memory_size = MemorySize(stream_count, params);
    auto records = GuestPtr<XmaStreamRecord>(memory.address() + sizeof(XmaPlayback));
    for (uint32_t s = 0; s < stream_count; ++s) {
      XmaStreamRecord& record = records[s];
      record.sample_rate = params[s].sample_rate.get();
      record.output_samples = params[s].output_samples.get();
      record.channels = params[s].channels;
      record.decode_step = params[s].decode_step;
      record.output_buffer = engine.slots[slot]->streams[s].output_buffer;
    }
    *out_playback = head;
    return kXmaOk;
  } catch (const std::bad_alloc&) {
    RuntimeLog().error("XmaPlaybackCreate: out of memory");
    return kXmaErrorOutOfMemory;
  }
}
TITLE_ENTRY(XmaPlaybackCreate);

int32_t XmaPlaybackDestroyBody(GuestPtr<XmaPlayback> handle) {
  Engine& engine = TheEngine();
  std::lock_guard guard(engine.mutex);
  if (!Find(handle, "XmaPlaybackDestroy")) return kXmaErrorInvalidHandle;
  engine.slots[handle->host_index - 1].reset();
  handle->marker = 0u;
  handle->host_index = 0u;
  return kXmaOk;
}
TITLE_ENTRY(XmaPlaybackDestroy);

int32_t XmaRequestHaltBody(GuestPtr<XmaPlayback> handle) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaRequestHalt");
  if (!playback) return kXmaErrorInvalidHandle;
  playback->halted = true;
  return kXmaOk;
}
TITLE_ENTRY(XmaRequestHalt);

// Decoding happens inside the entries, so a halt takes effect at once.
int32_t XmaWaitHaltedBody(GuestPtr<XmaPlayback> handle) {
  std::lock_guard guard(TheEngine().mutex);
  return Find(handle, "XmaWaitHalted") ? kXmaOk : kXmaErrorInvalidHandle;
}
TITLE_ENTRY(XmaWaitHalted);

int32_t XmaResumeDecodingBody(GuestPtr<XmaPlayback> handle) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaResumeDecoding");
  if (!playback) return kXmaErrorInvalidHandle;
  playback->halted = false;
  CatchUpAll(*playback);
  return kXmaOk;
}
TITLE_ENTRY(XmaResumeDecoding);

int32_t XmaFlushStreamBody(GuestPtr<XmaPlayback> handle, uint32_t index) {
  std::lock_guard guard(TheEngine().mutex);
  Stream* stream = FindStream(Find(handle, "XmaFlushStream"), index, "XmaFlushStream");
  if (!stream) return kXmaErrorInvalidHandle;
  stream->inputs.clear();
  stream->decoded.clear();
  stream->failed = false;
  stream->decoder->Reset();
  return kXmaOk;
}
TITLE_ENTRY(XmaFlushStream);

int32_t XmaSetStreamPositionBody(GuestPtr<XmaPlayback> handle, uint32_t index, uint32_t position_a,
                                 uint32_t position_b) {
  std::lock_guard guard(TheEngine().mutex);
  if (!FindStream(Find(handle, "XmaSetStreamPosition"), index, "XmaSetStreamPosition")) return kXmaErrorInvalidHandle;
  auto record = GuestPtr<XmaStreamRecord>(handle.address() + sizeof(XmaPlayback)) + static_cast<int32_t>(index);
  record->position_a = position_a;
  record->position_b = position_b;
  return kXmaOk;
}
TITLE_ENTRY(XmaSetStreamPosition);

uint32_t XmaIsReadyForInputBody(GuestPtr<XmaPlayback> handle, uint32_t index) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaIsReadyForInput");
  Stream* stream = FindStream(playback, index, "XmaIsReadyForInput");
  if (!stream) return 0;
  CatchUp(*playback, index);
  return stream->inputs.size() < kXmaMaxQueuedBuffers ? 1 : 0;
}
TITLE_ENTRY(XmaIsReadyForInput);

int32_t XmaSubmitBufferBody(GuestPtr<XmaPlayback> handle, uint32_t index, GuestPtr<uint8_t> data, uint32_t bytes) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaSubmitBuffer");
  Stream* stream = FindStream(playback, index, "XmaSubmitBuffer");
  if (!stream) return kXmaErrorInvalidHandle;
  const uint32_t packets = bytes / kXmaPacketBytes;
  if (!data || (packets > 0 && !GuestRangeReadable(data.address(), packets * kXmaPacketBytes))) {
    RuntimeLog().error("XmaSubmitBuffer: {} bytes at {:08X} lie outside memory", bytes, data.address());
    return kXmaErrorInvalidArgument;
  }
  if (stream->failed) {
    RuntimeLog().error("XmaSubmitBuffer: stream {} of XMA playback {:08X} has failed; flush it first", index,
                       playback->address);
    return kXmaErrorStreamFailed;
  }
  if (stream->inputs.size() >= kXmaMaxQueuedBuffers) {
    RuntimeLog().error("XmaSubmitBuffer: stream {} of XMA playback {:08X} has {} buffers queued already", index,
                       playback->address, kXmaMaxQueuedBuffers);
    return kXmaErrorInputQueueFull;
  }
  if (packets > 0) stream->inputs.push_back(InputBuffer{data.address(), packets});
  CatchUp(*playback, index);
  return kXmaOk;
}
TITLE_ENTRY(XmaSubmitBuffer);

uint32_t XmaDecodedSamplesReadyBody(GuestPtr<XmaPlayback> handle, uint32_t index) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaDecodedSamplesReady");
  Stream* stream = FindStream(playback, index, "XmaDecodedSamplesReady");
  if (!stream) return 0;
  CatchUp(*playback, index);
  return static_cast<uint32_t>(stream->decoded.size() / stream->channels);
}
TITLE_ENTRY(XmaDecodedSamplesReady);

uint32_t XmaTakeDecodedSamplesBody(GuestPtr<XmaPlayback> handle, uint32_t index, uint32_t max_samples,
                                   GuestPtr<GuestPtr<int16_t>> out_samples) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaTakeDecodedSamples");
  Stream* stream = FindStream(playback, index, "XmaTakeDecodedSamples");
  if (!stream) return 0;
  if (!out_samples) {
    RuntimeLog().error("XmaTakeDecodedSamples: no place for the sample pointer");
    return 0;
  }
  CatchUp(*playback, index);
  const size_t ready = stream->decoded.size() / stream->channels;
  const uint32_t taken = static_cast<uint32_t>(std::min<size_t>({max_samples, ready, stream->output_samples}));
  const size_t values = size_t{taken} * stream->channels;
  if (values > 0) {
    std::memcpy(GuestToHost(stream->output_buffer), stream->decoded.data(), values * sizeof(int16_t));
    stream->decoded.erase(stream->decoded.begin(), stream->decoded.begin() + static_cast<ptrdiff_t>(values));
  }
  *out_samples = GuestPtr<int16_t>(stream->output_buffer);
  CatchUp(*playback, index);
  return taken;
}
TITLE_ENTRY(XmaTakeDecodedSamples);

uint32_t XmaIsInputDrainedBody(GuestPtr<XmaPlayback> handle, uint32_t index) {
  std::lock_guard guard(TheEngine().mutex);
  Playback* playback = Find(handle, "XmaIsInputDrained");
  Stream* stream = FindStream(playback, index, "XmaIsInputDrained");
  if (!stream) return 0;
  CatchUp(*playback, index);
  return stream->inputs.empty() ? 1 : 0;
}
TITLE_ENTRY(XmaIsInputDrained);

}  // namespace rex::audio
