#include "rex/audio/audio_engine.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "rex/audio/audio_data.h"
#include "rex/audio/voice_mixer.h"
#include "rex/heaps/physical_heap.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/object.h"
#include "rex/kernel/thread.h"
#include "rex/log.h"
#include "rex/system/kernel_state.h"

namespace rex::audio {
namespace {

Logger AudioLog() {
  static const Logger logger = LogCategory("audio");
  return logger;
}

const image::SyntheticVtable kAudioEngineVtable{"AudioEngine", AudioEngineVt::Image()};
const image::SyntheticVtable kAudioVoiceVtable{"AudioVoice", AudioVoiceVt::Image()};

int32_t Refuse(int32_t result, std::string_view operation, std::string_view why) {
  AudioLog().warn("audio {} refused ({:08X}): {}", operation, static_cast<uint32_t>(result), why);
  return result;
}

// The render thread: running from the first final voice until none is left.
struct RenderThread {
  std::mutex mutex;
  bool running = false;
  uint32_t processor_mask = 0;
};

RenderThread& Render() {
  static RenderThread render;
  return render;
}

void StartRenderThread() {
  RenderThread& render = Render();
  std::lock_guard lock(render.mutex);
  if (render.running) return;
  uint32_t handle = kernel::CreateGuestThread(AudioRenderThreadMain.address(), 0, 0, 0);
  if (handle == 0) {
    AudioLog().error("the audio render thread does not start");
    return;
  }
  if (render.processor_mask != 0) kernel::SetThreadProcessor(handle, std::countr_zero(render.processor_mask));
  render.running = true;
}

// A new guest voice object for a host voice.
GuestPtr<AudioVoice> MakeVoiceObject(VoiceId id) {
  uint32_t address = SystemHeapAlloc(sizeof(AudioVoice));
  if (address == 0) return nullptr;
  GuestPtr<AudioVoice> voice(address);
  voice->vtable = kAudioVoiceVtable.address();
  voice->id = id;
  return voice;
}

// The host voice of a guest voice object, or 0 (logged) for a null or destroyed one.
VoiceId VoiceOf(GuestPtr<AudioVoice> voice, std::string_view operation) {
  VoiceId id = voice ? voice->id.get() : 0;
  if (id == 0) Refuse(data::kInvalidCall, operation, "null or destroyed voice");
  return id;
}

WaveFormat ReadFormat(const GuestWaveFormat& guest) {
  WaveFormat format;
  format.format_tag = guest.formatTag;
  format.channels = guest.channels;
  format.sample_rate = guest.sampleRate;
  format.bytes_per_second = guest.bytesPerSecond;
  format.block_align = guest.blockAlign;
  format.bits_per_sample = guest.bitsPerSample;
  format.extra_size = guest.extraSize;
  format.valid_bits = guest.validBits;
  format.channel_mask = guest.channelMask;
  format.sub_format = guest.subFormat;
  // The identifier's two 16-bit fields in host order, as the host record keeps them.
  const uint16_t word2 = guest.subFormatWord2;
  const uint16_t word3 = guest.subFormatWord3;
  std::memcpy(format.sub_format_tail, &word2, 2);
  std::memcpy(format.sub_format_tail + 2, &word3, 2);
  std::memcpy(format.sub_format_tail + 4, guest.subFormatBytes, sizeof(guest.subFormatBytes));
  return format;
}

}  // namespace

// The final voice starts the render thread (defined here, beside it).
int32_t native::CreateFinalVoice(uint32_t engine, VoiceId* voice, uint32_t channels, uint32_t rate, uint32_t,
                                 uint32_t device_index) {
  int32_t result = detail::CreateFinalVoice(engine, voice, channels, rate, device_index);
  if (result == 0) StartRenderThread();
  return result;
}

uint32_t EngineNumber(GuestPtr<AudioEngine> engine) {
  if (!engine) return 0;
  uint32_t number = engine->number;
  return detail::EngineAlive(number) ? number : 0;
}

int32_t native::CreateEngine(uint32_t processor_mask, GuestPtr<AudioEngine>* engine) {
  if (!engine) return Refuse(data::kInvalidArgument, "engine creation", "null out pointer");
  *engine = nullptr;
  const uint32_t word = SystemHeapAlloc(sizeof(GuestPtr<AudioEngine>));
  if (word == 0) return Refuse(data::kOutOfMemory, "engine creation", "no guest memory");
  GuestPtr<GuestPtr<AudioEngine>> out(word);
  *out = nullptr;
  const int32_t result = AudioEngineCreate(out, 0, processor_mask);
  *engine = *out;
  SystemHeapFree(word);
  return result;
}

int32_t native::ReleaseEngine(GuestPtr<AudioEngine> engine) { return AudioEngineRelease(engine); }

int32_t AudioEngineCreateBody(GuestPtr<GuestPtr<AudioEngine>> engine, uint32_t, uint32_t processorMask) {
  constexpr std::string_view kOperation = "engine creation";
  if (!engine) return Refuse(data::kInvalidArgument, kOperation, "null out pointer");
  *engine = nullptr;
  if (processorMask > 0x3F) return Refuse(data::kInvalidArgument, kOperation, "processor mask beyond hardware thread 5");
  uint32_t address = SystemHeapAlloc(sizeof(AudioEngine));
  if (address == 0) return Refuse(data::kOutOfMemory, kOperation, "no guest memory");
  GuestPtr<AudioEngine> created(address);
  created->vtable = kAudioEngineVtable.address();
  created->number = detail::RegisterEngine();
  {
    RenderThread& render = Render();
    std::lock_guard lock(render.mutex);
    if (render.processor_mask == 0) render.processor_mask = processorMask;
  }
  *engine = created;
  return 0;
}
TITLE_ENTRY(AudioEngineCreate);

int32_t AudioEngineReleaseBody(GuestPtr<AudioEngine> engine) {
  uint32_t number = EngineNumber(engine);
  if (number == 0) return Refuse(data::kInvalidCall, "engine release", "null or released engine");
  detail::ReleaseEngine(number);
  engine->number = 0;  // the object stays, so a later call on it is refused rather than faulting
  return 0;
}
TITLE_ENTRY(AudioEngineRelease);

int32_t AudioEngineCreateSourceVoiceBody(GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice,
                                         GuestPtr<GuestWaveFormat> format, uint32_t, float maxFrequencyRatio,
                                         GuestPtr<void> callback, GuestPtr<void> sends, GuestPtr<void> effects) {
  constexpr std::string_view kOperation = "source voice creation";
  if (!voice) return Refuse(data::kInvalidArgument, kOperation, "null out pointer");
  *voice = nullptr;
  if (!format) return Refuse(data::kInvalidArgument, kOperation, "null format record");
  if (callback || sends || effects) {
    return Refuse(data::kInvalidArgument, kOperation, "callbacks, sends and effect chains are not supported");
  }
  uint32_t number = EngineNumber(engine);
  if (number == 0) return Refuse(data::kInvalidCall, kOperation, "null or released engine");
  VoiceId id = 0;
  int32_t result = detail::CreateSourceVoice(number, &id, ReadFormat(*format), maxFrequencyRatio, detail::ByteOrder::kBig);
  if (result != 0) return result;
  GuestPtr<AudioVoice> created = MakeVoiceObject(id);
  if (!created) {
    native::DestroyVoice(id);
    return Refuse(data::kOutOfMemory, kOperation, "no guest memory");
  }
  *voice = created;
  return 0;
}
TITLE_ENTRY(AudioEngineCreateSourceVoice);

int32_t AudioEngineCreateFinalVoiceBody(GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice,
                                        uint32_t channels, uint32_t sampleRate, uint32_t, uint32_t deviceIndex,
                                        GuestPtr<void> effects) {
  constexpr std::string_view kOperation = "final voice creation";
  if (!voice) return Refuse(data::kInvalidArgument, kOperation, "null out pointer");
  *voice = nullptr;
  if (effects) return Refuse(data::kInvalidArgument, kOperation, "effect chains are not supported");
  uint32_t number = EngineNumber(engine);
  if (number == 0) return Refuse(data::kInvalidCall, kOperation, "null or released engine");
  VoiceId id = 0;
  int32_t result = native::CreateFinalVoice(number, &id, channels, sampleRate, 0, deviceIndex);
  if (result != 0) return result;
  GuestPtr<AudioVoice> created = MakeVoiceObject(id);
  if (!created) {
    native::DestroyVoice(id);
    return Refuse(data::kOutOfMemory, kOperation, "no guest memory");
  }
  *voice = created;
  return 0;
}
TITLE_ENTRY(AudioEngineCreateFinalVoice);

int32_t AudioVoiceGetStateBody(GuestPtr<AudioVoice> voice, GuestPtr<AudioVoiceState> state) {
  if (!state) return Refuse(data::kInvalidArgument, "voice state", "null out pointer");
  VoiceId id = VoiceOf(voice, "voice state");
  if (id == 0) return data::kInvalidCall;
  VoiceState host;
  int32_t result = native::GetState(id, &host);
  if (result != 0) return result;
  state->context = host.context;
  state->buffersQueued = host.buffers_queued;
  state->framesPlayed = host.frames_played;
  return 0;
}
TITLE_ENTRY(AudioVoiceGetState);

int32_t AudioVoiceDestroyBody(GuestPtr<AudioVoice> voice) {
  VoiceId id = VoiceOf(voice, "voice destruction");
  if (id == 0) return data::kInvalidCall;
  int32_t result = native::DestroyVoice(id);
  voice->id = 0;  // the object stays, so a later call on it is refused rather than faulting
  return result;
}
TITLE_ENTRY(AudioVoiceDestroy);

int32_t AudioVoiceStartBody(GuestPtr<AudioVoice> voice, uint32_t, uint32_t) {
  VoiceId id = VoiceOf(voice, "voice start");
  return id == 0 ? data::kInvalidCall : native::Start(id);
}
TITLE_ENTRY(AudioVoiceStart);

int32_t AudioVoiceStopBody(GuestPtr<AudioVoice> voice, uint32_t, uint32_t) {
  VoiceId id = VoiceOf(voice, "voice stop");
  return id == 0 ? data::kInvalidCall : native::Stop(id);
}
TITLE_ENTRY(AudioVoiceStop);

int32_t AudioVoiceSubmitBufferBody(GuestPtr<AudioVoice> voice, GuestPtr<AudioBuffer> buffer, GuestPtr<void>) {
  constexpr std::string_view kOperation = "buffer submission";
  if (!buffer) return Refuse(data::kInvalidArgument, kOperation, "null buffer record");
  VoiceId id = VoiceOf(voice, kOperation);
  if (id == 0) return data::kInvalidCall;
  const uint32_t address = buffer->data.address();
  const uint32_t bytes = buffer->byteCount;
  if (!GuestRangeReadable(address, bytes)) {
    AudioLog().warn("audio buffer submission refused ({:08X}): {} bytes at {:08X} lie outside guest memory",
                    static_cast<uint32_t>(data::kBufferOutOfRange), bytes, address);
    return data::kBufferOutOfRange;
  }
  VoiceBuffer host;
  host.data = GuestToHost(address);
  host.byte_count = bytes;
  host.loop_count = buffer->loopCount;
  host.context = buffer->context;
  return native::SubmitBuffer(id, host);
}
TITLE_ENTRY(AudioVoiceSubmitBuffer);

uint32_t AudioRenderThreadMainBody(uint32_t) {
  const uint32_t block_address = SystemHeapAlloc(kBlockSamples * sizeof(float));
  if (block_address == 0) {
    AudioLog().error("the audio render thread has no guest memory for its block");
    std::lock_guard lock(Render().mutex);
    Render().running = false;
    return 1;
  }
  struct FreeBlock {
    uint32_t address;
    ~FreeBlock() { SystemHeapFree(address); }
  } free_block{block_address};
  Block block;
  const uint64_t start = kernel::CurrentClock().Nanoseconds();
  for (uint64_t index = 0;; ++index) {
    system::kernel_state()->audio_system()->WaitForBlock(start, index);
    kernel::detail::ThrowIfTerminating();
    if (!detail::MixBlock(block)) {
      RenderThread& render = Render();
      std::lock_guard lock(render.mutex);
      if (!detail::HasFinalVoice()) {
        render.running = false;
        return 0;
      }
      continue;
    }
    uint8_t* out = GuestToHost(block_address);
    for (uint32_t i = 0; i < kBlockSamples; ++i) {
      uint32_t word = __builtin_bswap32(std::bit_cast<uint32_t>(block[i]));
      std::memcpy(out + 4 * i, &word, 4);
    }
    XAudioSubmitRenderDriverFrame(kRenderDriver, GuestPtr<be<float>>(block_address));
  }
}
TITLE_ENTRY(AudioRenderThreadMain);

uint32_t XAudioSubmitRenderDriverFrameBody(uint32_t driver, GuestPtr<be<float>> samples) {
  system::kernel_state()->audio_system()->SubmitFrame(driver & 0xFFFF, samples.address());
  return 0;
}
TITLE_ENTRY(XAudioSubmitRenderDriverFrame);

void ResetAudioForTest() {
  detail::ResetVoices();
  RenderThread& render = Render();
  std::lock_guard lock(render.mutex);
  render.running = false;
  render.processor_mask = 0;
}

}  // namespace rex::audio
