// The audio engine: the platform device's start-up flow, the middleware's looping ring, the render
// thunk and its override, sample formats and rate conversion.
#include <cmath>
#include <numbers>
#include <vector>

#include "audio_test.h"
#include "rex/override.h"

namespace rex::audio::test {
namespace {

// ---- The platform audio device's start-up, as the title does it ------------------------------------

// The title's device record: vtable, engine, output voice, the middleware's driver data (word 7 the
// engine), the middleware's system.
struct DeviceRecord {
  be<uint32_t> vtable;
  GuestPtr<AudioEngine> engine;
  GuestPtr<AudioVoice> outputVoice;
  be<uint32_t> driverData[8];
  be<uint32_t> soundSystem;
};
GUEST_SIZE(DeviceRecord, 48);
GUEST_FIELD(DeviceRecord, driverData, 12);
GUEST_FIELD(DeviceRecord, soundSystem, 44);

// A double of the title's device start-up and shut-down over the engine, with a middleware double.
struct DeviceDouble {
  GuestPtr<DeviceRecord> device = nullptr;
  int32_t references = 0;
  int systems_created = 0;
  int systems_initialised = 0;
  bool system_create_fails = false;
  bool system_init_fails = false;

  void Initialize() {
    ++references;
    if (device) return;
    device = GuestPtr<DeviceRecord>(SystemHeapAlloc(sizeof(DeviceRecord)));
    std::memset(device.get(), 0, sizeof(DeviceRecord));
    if (AudioEngineCreate(GuestPtr<GuestPtr<AudioEngine>>::FromHost(&device->engine), 0, 16) < 0) return;
    if (AudioEngineVt::CreateFinalVoice(device->engine, GuestPtr<GuestPtr<AudioVoice>>::FromHost(&device->outputVoice),
                                        6, 48000, 0, 0, nullptr) < 0) {
      return;
    }
    ++systems_created;
    if (system_create_fails) return;
    device->soundSystem = 0x40001000;
    device->driverData[7] = device->engine.address();
    ++systems_initialised;
    if (system_init_fails) return;
  }
  void Shutdown() {
    if (!device) return;
    if (--references > 0) return;
    SystemHeapFree(device.address());
    device = nullptr;
  }
};

class PlatformDeviceTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(Override<&AudioEngineCreate>(
        [this](auto original, GuestPtr<GuestPtr<AudioEngine>> engine, uint32_t flags, uint32_t mask) -> int32_t {
          ++engines_created_;
          if (engine_fails_) return data::kOutOfMemory;
          return original(engine, flags, mask);
        }));
    ASSERT_TRUE(Override<&AudioEngineCreateFinalVoice>(
        [this](auto original, GuestPtr<AudioEngine> engine, GuestPtr<GuestPtr<AudioVoice>> voice, uint32_t channels,
               uint32_t rate, uint32_t flags, uint32_t device, GuestPtr<void> effects) -> int32_t {
          ++final_voices_asked_;
          if (final_voice_fails_) return data::kInvalidArgument;
          return original(engine, voice, channels, rate, flags, device, effects);
        }));
  }

  int engines_created_ = 0;
  int final_voices_asked_ = 0;
  bool engine_fails_ = false;
  bool final_voice_fails_ = false;
};

TEST_F(PlatformDeviceTest, TwoInitialisesMakeOneEngineWhoseSlot40MadeTheFinalVoice) {
  DeviceDouble title;
  title.Initialize();
  title.Initialize();
  EXPECT_EQ(title.references, 2);
  EXPECT_EQ(engines_created_, 1);
  EXPECT_EQ(final_voices_asked_, 1);
  EXPECT_EQ(title.systems_initialised, 1);
  GuestPtr<AudioEngine> engine = title.device->engine;
  ASSERT_TRUE(engine);
  EXPECT_EQ(AudioEngineVt::CreateFinalVoice.Target(engine), AudioEngineCreateFinalVoice.address());
  EXPECT_EQ(title.device->driverData[7].get(), engine.address());
  // The output voice is a voice object of the engine; the render thread it started delivers blocks.
  GuestPtr<AudioVoice> voice = title.device->outputVoice;
  ASSERT_TRUE(voice);
  auto state = Alloc<AudioVoiceState>();
  EXPECT_EQ(AudioVoiceVt::GetState(voice, state), 0);
  RenderUntil(3);
  EXPECT_EQ(capture_.Drivers(), (std::vector<uint32_t>{0, 0, 0}));

  // The last release deletes the device; the next start-up makes a new engine.
  title.Shutdown();
  title.Shutdown();
  EXPECT_FALSE(title.device);
  title.Shutdown();
  EXPECT_EQ(title.references, 0);
  title.Initialize();
  EXPECT_EQ(engines_created_, 2);
  EXPECT_NE(title.device->engine.address(), 0u);
}

TEST_F(PlatformDeviceTest, EachFailurePointStopsTheStartUpThere) {
  struct Case {
    const char* name;
    bool engine, final_voice, system_create, system_init;
    bool has_engine, has_voice;
    int systems_created, systems_initialised;
  };
  const Case cases[] = {
      {"engine", true, false, false, false, false, false, 0, 0},
      {"final voice", false, true, false, false, true, false, 0, 0},
      {"middleware creation", false, false, true, false, true, true, 1, 0},
      {"middleware initialisation", false, false, false, true, true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_fails_ = c.engine;
    final_voice_fails_ = c.final_voice;
    DeviceDouble title;
    title.system_create_fails = c.system_create;
    title.system_init_fails = c.system_init;
    title.Initialize();
    ASSERT_TRUE(title.device);
    EXPECT_EQ(bool(title.device->engine), c.has_engine);
    EXPECT_EQ(bool(title.device->outputVoice), c.has_voice);
    EXPECT_EQ(title.systems_created, c.systems_created);
    EXPECT_EQ(title.systems_initialised, c.systems_initialised);
    EXPECT_EQ(title.device->soundSystem.get() != 0, c.system_init || (!c.engine && !c.final_voice && !c.system_create));
    // No retry: the device exists, a second initialise only counts.
    int engines = engines_created_;
    title.Initialize();
    EXPECT_EQ(engines_created_, engines);
    EXPECT_EQ(title.references, 2);
  }
}

// ---- The middleware's ring: submitted once, looping for ever, written behind the play cursor ---------

TEST_F(AudioTest, RingWrittenBehindThePlayCursorPlaysContinuouslyAcrossTheWrap) {
  constexpr uint32_t kRingFrames = 1024;  // mix block 256 x 4 blocks, 16-bit stereo: 4096 bytes
  constexpr double kTone = 440.0;
  auto tone = [](uint64_t frame) {
    return static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * kTone * frame / 48000.0)));
  };
  GuestPtr<AudioEngine> engine = CreateEngine();
  const uint32_t number = EngineNumber(engine);
  VoiceId final = 0, source = 0;
  ASSERT_EQ(native::CreateFinalVoice(number, &final, 2, 48000, 0, 0), 0);
  ASSERT_EQ(native::CreateSourceVoice(number, &source, MakeWaveFormat(2, 48000, SampleKind::kSigned16), 4, 2.0f), 0);
  std::vector<int16_t> ring(kRingFrames * 2, 0);  // host memory, host byte order
  VoiceBuffer buffer;
  buffer.data = ring.data();
  buffer.byte_count = static_cast<uint32_t>(ring.size() * 2);
  buffer.loop_count = kLoopForever;
  ASSERT_EQ(native::SubmitBuffer(source, buffer), 0);
  RenderUntil(1);  // a block before the voice starts: silence
  ASSERT_EQ(native::Start(source), 0);

  // After each block: the position is frames played modulo the ring; the frames just played are
  // rewritten with the tone's frames one ring later.
  uint64_t written = kRingFrames;  // absolute frame of the next frame to write
  constexpr size_t kBlocks = 30;
  for (size_t block = 2; block <= kBlocks; ++block) {
    RenderUntil(block);
    VoiceState state;
    ASSERT_EQ(native::GetState(source, &state), 0);
    ASSERT_EQ(state.frames_played, 256u * (block - 1));
    ASSERT_EQ(state.buffers_queued, 1u);
    const uint64_t position = state.frames_played % kRingFrames;
    for (; written < state.frames_played + kRingFrames; ++written) {
      ring[2 * (written % kRingFrames)] = tone(written);
      ring[2 * (written % kRingFrames) + 1] = static_cast<int16_t>(-tone(written));
    }
    EXPECT_EQ(written % kRingFrames, position);
  }
  // The voice started with block 1 (output frame 256): ring frame n plays at output frame 256 + n.
  std::vector<float> out = capture_.Samples();
  ASSERT_EQ(out.size(), kBlocks * kBlockSamples);
  double worst = 0;
  for (uint64_t n = kRingFrames; n + 256 < kBlocks * kBlockFrames; ++n) {
    worst = std::max(worst, std::abs(Captured(out, 256 + n, 0) - tone(n) / 32768.0));
    worst = std::max(worst, std::abs(Captured(out, 256 + n, 1) + tone(n) / 32768.0));
  }
  EXPECT_LT(worst, 1e-6);
  for (size_t frame = 0; frame < 256 + kRingFrames; ++frame) ASSERT_EQ(Captured(out, frame, 0), 0.0f) << frame;

  // The capture writes a 6-channel float file of every block.
  std::filesystem::path wav = std::filesystem::temp_directory_path() / "vesk_audio_ring_test.wav";
  ASSERT_TRUE(capture_.WriteWav(wav));
  EXPECT_EQ(std::filesystem::file_size(wav), 68 + kBlocks * kBlockSamples * 4);
  std::filesystem::remove(wav);
}

// ---- The render thunk ------------------------------------------------------------------------------

TEST_F(AudioTest, RenderThunkBodyHandsEveryBlockToTheOutputAndAnOverrideSeesEachWithItsRegisters) {
  // A meter at the thunk's address, in the register form: r3 driver, r4 the block.
  struct Seen {
    std::vector<uint64_t> r3, r4;
    double energy = 0;
  };
  auto seen = std::make_shared<Seen>();
  ASSERT_TRUE(InstallOverride(XAudioSubmitRenderDriverFrame,
                              [seen](PPCContext& ctx, uint8_t* base, const Original& original) {
                                seen->r3.push_back(ctx.r[3]);
                                seen->r4.push_back(ctx.r[4]);
                                if (seen->r3.size() > 1) {  // the meter counts from the first block of sound
                                  for (uint32_t i = 0; i < kBlockSamples; ++i) {
                                    double sample = Load<float>(static_cast<uint32_t>(ctx.r[4]) + 4 * i);
                                    if (std::isfinite(sample)) seen->energy += sample * sample;
                                  }
                                }
                                original(ctx, base);
                                EXPECT_EQ(ctx.r[3], 0u);
                              }));
  // A known signal: a mono float voice of 0.5 (front left and right) from a big-endian guest buffer.
  GuestPtr<AudioEngine> engine = CreateEngine();
  CreateFinalVoice(engine);
  GuestPtr<AudioVoice> voice;
  ASSERT_EQ(CreateSourceVoice(engine, MakeWaveFormat(1, 48000, SampleKind::kFloat32), &voice), 0);
  auto samples = Alloc<be<float>>(1024 * 4);
  for (int i = 0; i < 1024; ++i) samples[i] = 0.5f;
  ASSERT_EQ(AudioVoiceVt::SubmitBuffer(voice, BufferRecord(samples.address(), 4096, kLoopForever), nullptr), 0);
  RenderUntil(1);
  ASSERT_EQ(AudioVoiceVt::Start(voice, 0, 0), 0);
  constexpr size_t kMeterBlocks = 188;
  RenderUntil(1 + kMeterBlocks);

  ASSERT_EQ(seen->r3.size(), 1 + kMeterBlocks);
  EXPECT_EQ(system::kernel_state()->audio_system()->blocks_submitted(), 1 + kMeterBlocks);
  for (size_t i = 0; i < seen->r3.size(); ++i) {
    EXPECT_EQ(seen->r3[i], kRenderDriver);
    EXPECT_EQ(seen->r4[i], seen->r4[0]);
    EXPECT_TRUE(GuestRangeReadable(static_cast<uint32_t>(seen->r4[i]), kBlockSamples * 4));
  }
  // RMS of 2 channels of 0.5 among 6: sqrt(0.25 * 2 / 6).
  EXPECT_NEAR(std::sqrt(seen->energy / (kMeterBlocks * kBlockSamples)), std::sqrt(0.25 / 3), 1e-9);
  std::vector<float> out = capture_.Samples();
  for (size_t frame = 256; frame < out.size() / kOutputChannels; ++frame) {
    ASSERT_EQ(Captured(out, frame, 0), 0.5f);
    ASSERT_EQ(Captured(out, frame, 1), 0.5f);
    ASSERT_EQ(Captured(out, frame, 2), 0.0f);
  }
}

// ---- Sample formats and rate conversion ----------------------------------------------------------------

TEST_F(AudioTest, EveryFormatPlaysFromBigEndianGuestBuffersAtItsLevel) {
  struct Case {
    SampleKind kind;
    std::vector<uint8_t> frame;  // one sample, big-endian
    float level;
  };
  const Case cases[] = {
      {SampleKind::kUnsigned8, {0xC0}, 0.5f},
      {SampleKind::kSigned16, {0xC0, 0x00}, -0.5f},
      {SampleKind::kSigned24, {0x20, 0x00, 0x00}, 0.25f},
      {SampleKind::kSigned32, {0xE0, 0x00, 0x00, 0x00}, -0.25f},
      {SampleKind::kFloat32, {0x3F, 0x40, 0x00, 0x00}, 0.75f},
  };
  GuestPtr<AudioEngine> engine = CreateEngine();
  CreateFinalVoice(engine);
  RenderUntil(1);
  std::vector<GuestPtr<AudioVoice>> voices;
  size_t channel = 0;
  for (const Case& c : cases) {
    // Voice i has i + 2 channels and the level on its channel i (earlier channels 0).
    const uint16_t channels = static_cast<uint16_t>(channel + 2);
    GuestPtr<AudioVoice> voice;
    ASSERT_EQ(CreateSourceVoice(engine, MakeWaveFormat(channels, 48000, c.kind), &voice), 0);
    const uint32_t frame_bytes = static_cast<uint32_t>(c.frame.size()) * channels;
    auto data = Alloc<uint8_t>(frame_bytes * 512);
    for (uint32_t f = 0; f < 512; ++f) {
      for (uint16_t ch = 0; ch < channels; ++ch) {
        uint8_t* out = data.get() + f * frame_bytes + ch * c.frame.size();
        if (ch == channel) {
          std::memcpy(out, c.frame.data(), c.frame.size());
        } else if (c.kind == SampleKind::kUnsigned8) {
          out[0] = 0x80;  // silence
        }
      }
    }
    ASSERT_EQ(AudioVoiceVt::SubmitBuffer(voice, BufferRecord(data.address(), frame_bytes * 512, 0), nullptr), 0);
    ASSERT_EQ(AudioVoiceVt::Start(voice, 0, 0), 0);
    voices.push_back(voice);
    ++channel;
  }
  RenderUntil(4);
  std::vector<float> out = capture_.Samples();
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(Captured(out, 256 + 100, c), cases[c].level, 1e-6);
    EXPECT_NEAR(Captured(out, 256 + 511, c), cases[c].level, 1e-6);
    EXPECT_EQ(Captured(out, 256 + 512, c), 0.0f);  // played once, then done
  }
  auto state = Alloc<AudioVoiceState>();
  ASSERT_EQ(AudioVoiceVt::GetState(voices[0], state), 0);
  EXPECT_EQ(state->framesPlayed.get(), 512u);
  EXPECT_EQ(state->buffersQueued.get(), 0u);
}

TEST_F(AudioTest, A44100HzToneComesOutAt48000HzWithItsPitchAndLevel) {
  GuestPtr<AudioEngine> engine = CreateEngine();
  const uint32_t number = EngineNumber(engine);
  VoiceId final = 0, source = 0;
  ASSERT_EQ(native::CreateFinalVoice(number, &final, 6, 48000, 0, 0), 0);
  ASSERT_EQ(native::CreateSourceVoice(number, &source, MakeWaveFormat(2, 44100, SampleKind::kSigned16), 0, 2.0f), 0);
  std::vector<int16_t> tone(44100 * 2);
  for (size_t i = 0; i < 44100; ++i) {
    tone[2 * i] = tone[2 * i + 1] =
        static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0)));
  }
  ASSERT_EQ(native::SubmitBuffer(source, VoiceBuffer{tone.data(), static_cast<uint32_t>(tone.size() * 2), 0, 0}), 0);
  RenderUntil(1);
  ASSERT_EQ(native::Start(source), 0);
  RenderUntil(1 + 60);  // 0.32 s
  std::vector<float> out = capture_.Samples();
  // Past the converter's start: count rising zero crossings over 9600 frames (0.2 s) -> 200.
  int crossings = 0;
  float peak = 0;
  for (size_t f = 2048; f < 2048 + 9600; ++f) {
    if (Captured(out, f - 1, 0) < 0 && Captured(out, f, 0) >= 0) ++crossings;
    peak = std::max(peak, std::abs(Captured(out, f, 0)));
  }
  EXPECT_NEAR(crossings, 200, 1);
  EXPECT_NEAR(peak, 16000 / 32768.0, 0.01);
  VoiceState state;
  ASSERT_EQ(native::GetState(source, &state), 0);
  EXPECT_NEAR(static_cast<double>(state.frames_played), 60 * 256 * 44100.0 / 48000, 64);
}

}  // namespace
}  // namespace rex::audio::test
