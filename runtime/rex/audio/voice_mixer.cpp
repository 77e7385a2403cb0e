#include "rex/audio/voice_mixer.h"

#include <samplerate.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "rex/audio/audio_data.h"
#include "rex/log.h"

namespace rex::audio {
namespace {

Logger AudioLog() {
  static const Logger logger = LogCategory("audio");
  return logger;
}

uint32_t BytesOf(SampleKind kind) {
  switch (kind) {
    case SampleKind::kUnsigned8: return 1;
    case SampleKind::kSigned16: return 2;
    case SampleKind::kSigned24: return 3;
    case SampleKind::kSigned32:
    case SampleKind::kFloat32: return 4;
  }
  return 0;
}

struct QueuedBuffer {
  const uint8_t* data;
  uint32_t frames;
  uint32_t loops_left;  // kLoopForever: without end
  uint32_t context;
  uint32_t cursor = 0;  // frames of this pass already read
};

struct Voice {
  uint32_t engine = 0;
  bool final = false;
  uint16_t channels = 0;
  uint32_t rate = 0;
  SampleKind kind = SampleKind::kSigned16;
  uint32_t frame_bytes = 0;
  bool big_endian = false;
  bool started = false;
  std::deque<QueuedBuffer> queue;
  uint64_t frames_played = 0;
  // Rate conversion (rate other than 48000): converted frames not mixed yet.
  SRC_STATE* converter = nullptr;
  double ratio = 1.0;
  std::vector<float> input;
  std::vector<float> converted;
  size_t converted_frames = 0;

  ~Voice() {
    if (converter) src_delete(converter);
  }
};

struct Voices {
  std::mutex mutex;
  std::map<VoiceId, std::unique_ptr<Voice>> voices;
  std::set<uint32_t> engines;
  VoiceId next_voice = 1;
  uint32_t next_engine = 1;
  size_t final_voices = 0;
};

Voices& State() {
  static Voices state;
  return state;
}

// Reads up to want frames as floats; loops and retires buffers; counts the frames played.
size_t ReadFrames(Voice& voice, float* out, size_t want) {
  size_t got = 0;
  while (got < want && !voice.queue.empty()) {
    QueuedBuffer& buffer = voice.queue.front();
    size_t take = std::min<size_t>(want - got, buffer.frames - buffer.cursor);
    ConvertSamples(buffer.data + size_t{buffer.cursor} * voice.frame_bytes, voice.kind, voice.big_endian,
                   take * voice.channels, out + got * voice.channels);
    got += take;
    buffer.cursor += static_cast<uint32_t>(take);
    if (buffer.cursor == buffer.frames) {
      if (buffer.loops_left == kLoopForever) {
        buffer.cursor = 0;
      } else if (buffer.loops_left > 0) {
        --buffer.loops_left;
        buffer.cursor = 0;
      } else {
        voice.queue.pop_front();
      }
    }
  }
  voice.frames_played += got;
  return got;
}

void AddToBlock(const Voice& voice, const float* frames, size_t count, Block& block) {
  const size_t channels = voice.channels;
  for (size_t f = 0; f < count; ++f) {
    const float* in = frames + f * channels;
    float* out = block.data() + f * kOutputChannels;
    if (channels == 1) {
      out[0] += in[0];
      out[1] += in[0];
    } else {
      for (size_t c = 0; c < channels; ++c) out[c] += in[c];
    }
  }
}

void MixVoice(Voice& voice, Block& block) {
  const size_t channels = voice.channels;
  if (!voice.converter) {
    voice.input.resize(kBlockFrames * channels);
    size_t got = ReadFrames(voice, voice.input.data(), kBlockFrames);
    AddToBlock(voice, voice.input.data(), got, block);
    return;
  }
  while (voice.converted_frames < kBlockFrames) {
    size_t missing = kBlockFrames - voice.converted_frames;
    size_t want = static_cast<size_t>(std::ceil(static_cast<double>(missing) / voice.ratio)) + 4;
    voice.input.resize(want * channels);
    size_t got = ReadFrames(voice, voice.input.data(), want);
    if (got == 0) break;
    size_t room = voice.converted_frames + static_cast<size_t>(std::ceil((got + 16) * voice.ratio)) + 64;
    if (voice.converted.size() < room * channels) voice.converted.resize(room * channels);
    SRC_DATA data{};
    data.data_in = voice.input.data();
    data.input_frames = static_cast<long>(got);
    data.data_out = voice.converted.data() + voice.converted_frames * channels;
    data.output_frames = static_cast<long>(room - voice.converted_frames);
    data.src_ratio = voice.ratio;
    int error = src_process(voice.converter, &data);
    if (error != 0) {
      AudioLog().error("rate conversion failed: {}", src_strerror(error));
      break;
    }
    voice.converted_frames += static_cast<size_t>(data.output_frames_gen);
  }
  size_t mix = std::min<size_t>(voice.converted_frames, kBlockFrames);
  AddToBlock(voice, voice.converted.data(), mix, block);
  voice.converted_frames -= mix;
  std::memmove(voice.converted.data(), voice.converted.data() + mix * channels,
               voice.converted_frames * channels * sizeof(float));
}

// The sample kind of a format record, or an error result.
int32_t CheckFormat(const WaveFormat& format, SampleKind* kind) {
  if (format.format_tag != kFormatTagExtensible || format.extra_size < kExtensibleExtraSize ||
      std::memcmp(format.sub_format_tail, kSubFormatTail, sizeof(kSubFormatTail)) != 0) {
    return data::kUnsupportedFormat;
  }
  if (format.channels < 1 || format.channels > kOutputChannels) return data::kUnsupportedFormat;
  if (format.sample_rate < data::kMinSourceRate || format.sample_rate > data::kMaxSourceRate) {
    return data::kUnsupportedFormat;
  }
  const uint16_t bits = format.bits_per_sample;
  if (format.sub_format == kSubFormatFloat && bits == 32) {
    *kind = SampleKind::kFloat32;
  } else if (format.sub_format == kSubFormatPcm && bits == 8) {
    *kind = SampleKind::kUnsigned8;
  } else if (format.sub_format == kSubFormatPcm && bits == 16) {
    *kind = SampleKind::kSigned16;
  } else if (format.sub_format == kSubFormatPcm && bits == 24) {
    *kind = SampleKind::kSigned24;
  } else if (format.sub_format == kSubFormatPcm && bits == 32) {
    *kind = SampleKind::kSigned32;
  } else {
    return data::kUnsupportedFormat;
  }
  if (format.valid_bits != bits || format.block_align != format.channels * bits / 8) return data::kUnsupportedFormat;
  return 0;
}

int32_t Refuse(int32_t result, std::string_view operation, std::string_view why) {
  AudioLog().warn("audio {} refused ({:08X}): {}", operation, static_cast<uint32_t>(result), why);
  return result;
}

// The voice by number, or null (with the refusal logged).
Voice* Find(Voices& state, VoiceId id, std::string_view operation) {
  auto it = state.voices.find(id);
  if (it == state.voices.end()) {
    Refuse(data::kInvalidCall, operation, "no such voice (destroyed?)");
    return nullptr;
  }
  return it->second.get();
}

}  // namespace

WaveFormat MakeWaveFormat(uint16_t channels, uint32_t rate, SampleKind kind) {
  WaveFormat format;
  format.channels = channels;
  format.sample_rate = rate;
  format.bits_per_sample = static_cast<uint16_t>(BytesOf(kind) * 8);
  format.valid_bits = format.bits_per_sample;
  format.block_align = static_cast<uint16_t>(channels * BytesOf(kind));
  format.bytes_per_second = format.block_align * rate;
  format.sub_format = kind == SampleKind::kFloat32 ? kSubFormatFloat : kSubFormatPcm;
  std::memcpy(format.sub_format_tail, kSubFormatTail, sizeof(kSubFormatTail));
  return format;
}

void ConvertSamples(const uint8_t* source, SampleKind kind, bool big_endian, size_t count, float* out) {
  switch (kind) {
    case SampleKind::kUnsigned8:
      for (size_t i = 0; i < count; ++i) out[i] = (static_cast<float>(source[i]) - 128.0f) * (1.0f / 128.0f);
      return;
    case SampleKind::kSigned16:
      for (size_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, source + 2 * i, 2);
        if (big_endian) v = __builtin_bswap16(v);
        out[i] = static_cast<float>(static_cast<int16_t>(v)) * (1.0f / 32768.0f);
      }
      return;
    case SampleKind::kSigned24:
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = source + 3 * i;
        uint32_t v = big_endian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8)
                                : (uint32_t{p[2]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 8);
        out[i] = static_cast<float>(static_cast<int32_t>(v)) * (1.0f / 2147483648.0f);
      }
      return;
    case SampleKind::kSigned32:
    case SampleKind::kFloat32:
      for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, source + 4 * i, 4);
        if (big_endian) v = __builtin_bswap32(v);
        out[i] = kind == SampleKind::kFloat32 ? std::bit_cast<float>(v)
                                              : static_cast<float>(static_cast<int32_t>(v)) * (1.0f / 2147483648.0f);
      }
      return;
  }
}

namespace detail {

uint32_t RegisterEngine() {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  uint32_t number = state.next_engine++;
  state.engines.insert(number);
  return number;
}

bool EngineAlive(uint32_t engine) {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  return state.engines.count(engine) != 0;
}

void ReleaseEngine(uint32_t engine) {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  state.engines.erase(engine);
  for (auto it = state.voices.begin(); it != state.voices.end();) {
    if (it->second->engine == engine) {
      if (it->second->final) --state.final_voices;
      it = state.voices.erase(it);
    } else {
      ++it;
    }
  }
}

int32_t CreateFinalVoice(uint32_t engine, VoiceId* voice, uint32_t channels, uint32_t rate, uint32_t device_index) {
  constexpr std::string_view kOperation = "final voice creation";
  if (!voice) return Refuse(data::kInvalidArgument, kOperation, "null out pointer");
  *voice = 0;
  if (channels < 1 || channels > kOutputChannels || rate != kOutputRate) {
    return Refuse(data::kInvalidArgument, kOperation, "a final voice has 1 to 6 channels at 48000 Hz");
  }
  if (device_index != 0) return Refuse(data::kInvalidArgument, kOperation, "no audio device but index 0");
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.engines.count(engine)) return Refuse(data::kInvalidCall, kOperation, "the engine was released");
  for (const auto& [id, existing] : state.voices) {
    if (existing->engine == engine && existing->final) {
      return Refuse(data::kInvalidCall, kOperation, "the engine has its final voice");
    }
  }
  auto created = std::make_unique<Voice>();
  created->engine = engine;
  created->final = true;
  created->channels = static_cast<uint16_t>(channels);
  created->rate = rate;
  *voice = state.next_voice++;
  state.voices.emplace(*voice, std::move(created));
  ++state.final_voices;
  return 0;
}

int32_t CreateSourceVoice(uint32_t engine, VoiceId* voice, const WaveFormat& format, float max_frequency_ratio,
                          ByteOrder order) {
  constexpr std::string_view kOperation = "source voice creation";
  if (!voice) return Refuse(data::kInvalidArgument, kOperation, "null out pointer");
  *voice = 0;
  SampleKind kind;
  if (int32_t result = CheckFormat(format, &kind); result != 0) {
    AudioLog().warn("audio source voice creation refused ({:08X}): format {:04X}, {} channels, {} Hz, {} bits, "
                    "sub-format {}",
                    static_cast<uint32_t>(result), format.format_tag, format.channels, format.sample_rate,
                    format.bits_per_sample, format.sub_format);
    return result;
  }
  if (!(max_frequency_ratio > 0.0f && max_frequency_ratio <= data::kMaxFrequencyRatio)) {
    return Refuse(data::kInvalidArgument, kOperation, "maximum frequency ratio outside 0..1024");
  }
  auto created = std::make_unique<Voice>();
  created->engine = engine;
  created->channels = format.channels;
  created->rate = format.sample_rate;
  created->kind = kind;
  created->frame_bytes = format.block_align;
  created->big_endian = order == ByteOrder::kBig;
  if (created->rate != kOutputRate) {
    int error = 0;
    created->converter = src_new(SRC_SINC_FASTEST, created->channels, &error);
    if (!created->converter) return Refuse(data::kOutOfMemory, kOperation, src_strerror(error));
    created->ratio = static_cast<double>(kOutputRate) / created->rate;
  }
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.engines.count(engine)) return Refuse(data::kInvalidCall, kOperation, "the engine was released");
  bool has_final = std::any_of(state.voices.begin(), state.voices.end(),
                               [&](const auto& entry) { return entry.second->engine == engine && entry.second->final; });
  if (!has_final) return Refuse(data::kInvalidCall, kOperation, "the engine has no final voice yet");
  *voice = state.next_voice++;
  state.voices.emplace(*voice, std::move(created));
  return 0;
}

bool MixBlock(Block& block) {
  block.fill(0.0f);
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  if (state.final_voices == 0) return false;
  for (auto& [id, voice] : state.voices) {
    if (voice->started && !voice->final) MixVoice(*voice, block);
  }
  return true;
}

bool HasFinalVoice() {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  return state.final_voices != 0;
}

void ResetVoices() {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  state.voices.clear();
  state.engines.clear();
  state.next_voice = 1;
  state.next_engine = 1;
  state.final_voices = 0;
}

}  // namespace detail

namespace native {

int32_t CreateSourceVoice(uint32_t engine, VoiceId* voice, const WaveFormat& format, uint32_t,
                          float max_frequency_ratio) {
  return detail::CreateSourceVoice(engine, voice, format, max_frequency_ratio, detail::ByteOrder::kHost);
}

int32_t SubmitBuffer(VoiceId id, const VoiceBuffer& buffer) {
  constexpr std::string_view kOperation = "buffer submission";
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  Voice* voice = Find(state, id, kOperation);
  if (!voice) return data::kInvalidCall;
  if (voice->final) return Refuse(data::kInvalidCall, kOperation, "a final voice takes no buffers");
  if (!buffer.data || buffer.byte_count < voice->frame_bytes) {
    return Refuse(data::kInvalidArgument, kOperation, "no data, or less than one frame");
  }
  if (buffer.loop_count > kLoopForever) return Refuse(data::kInvalidArgument, kOperation, "loop count above 255");
  if (voice->queue.size() >= data::kMaxQueuedBuffers) {
    return Refuse(data::kBufferQueueFull, kOperation, "the voice's buffer queue is full");
  }
  voice->queue.push_back(QueuedBuffer{static_cast<const uint8_t*>(buffer.data), buffer.byte_count / voice->frame_bytes,
                                      buffer.loop_count, buffer.context});
  return 0;
}

int32_t Start(VoiceId id) {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  Voice* voice = Find(state, id, "voice start");
  if (!voice) return data::kInvalidCall;
  voice->started = true;
  return 0;
}

int32_t Stop(VoiceId id) {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  Voice* voice = Find(state, id, "voice stop");
  if (!voice) return data::kInvalidCall;
  voice->started = false;
  return 0;
}

int32_t GetState(VoiceId id, VoiceState* out) {
  if (!out) return Refuse(data::kInvalidArgument, "voice state", "null out pointer");
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  Voice* voice = Find(state, id, "voice state");
  if (!voice) return data::kInvalidCall;
  out->context = voice->queue.empty() ? 0 : voice->queue.front().context;
  out->buffers_queued = static_cast<uint32_t>(voice->queue.size());
  out->frames_played = voice->frames_played;
  return 0;
}

int32_t DestroyVoice(VoiceId id) {
  Voices& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.voices.find(id);
  if (it == state.voices.end()) return Refuse(data::kInvalidCall, "voice destruction", "no such voice (destroyed?)");
  if (it->second->final) --state.final_voices;
  state.voices.erase(it);
  return 0;
}

}  // namespace native
}  // namespace rex::audio
