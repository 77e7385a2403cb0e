// The audio output (sample cleaning, the SDL device through the dummy driver) and the engine's
// refusals of bad input.
#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_test.h"

namespace rex::audio::test {
namespace {

// A guest block with the awkward samples first: NaN, infinities, out of range, in range.
uint32_t AwkwardGuestBlock() {
  const float awkward[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 2.5f, -7.0f, 0.25f};
  uint32_t address = SystemHeapAlloc(kBlockSamples * 4);
  for (uint32_t i = 0; i < kBlockSamples; ++i) Store<float>(address + 4 * i, awkward[i % std::size(awkward)]);
  return address;
}

TEST_F(AudioTest, ThunkBodyHandsBlocksToTheOutputFiniteAndClipped) {
  // Through the thunk's own body, which passes the low 16 bits of the driver.
  EXPECT_EQ(XAudioSubmitRenderDriverFrame(0x00070003, GuestPtr<be<float>>(AwkwardGuestBlock())), 0u);
  std::vector<float> out = capture_.Samples();
  ASSERT_EQ(out.size(), kBlockSamples);
  EXPECT_EQ(capture_.Drivers(), std::vector<uint32_t>{3});
  const float expected[] = {0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.25f};
  for (uint32_t i = 0; i < kBlockSamples; ++i) ASSERT_EQ(out[i], expected[i % 6]) << i;

  ExpectError("lies outside guest memory");
  system::kernel_state()->audio_system()->SubmitFrame(0, 0x10000000);
  EXPECT_EQ(capture_.block_count(), 1u);
}

class SdlOutputTest : public rex::test::GuestTest {};

TEST_F(SdlOutputTest, DummyDeviceGetsBoundedLatencyAndNoNonFiniteSample) {
  SdlAudioSystem output;
  ASSERT_TRUE(output.opened()) << SDL_GetError();
  EXPECT_EQ(output.device_name(), "sdl:dummy");
  std::mutex mutex;
  size_t seen = 0;
  bool all_clean = true;
  float loudest = 0;
  output.SetDeviceTap([&](std::span<const float> samples) {
    std::lock_guard lock(mutex);
    for (float s : samples) {
      if (!std::isfinite(s) || std::abs(s) > 1.0f) all_clean = false;
      loudest = std::max(loudest, std::abs(s));
    }
    seen += samples.size();
  });
  // Far more blocks than the queue holds, at once: the oldest go, the queue stays bounded.
  const uint32_t block = AwkwardGuestBlock();
  constexpr int kBlocks = 100;
  for (int i = 0; i < kBlocks; ++i) {
    output.SubmitFrame(0, block);
    ASSERT_LE(output.queued_blocks(), data::kSdlMaxQueuedBlocks);
  }
  EXPECT_GE(output.dropped_blocks(), kBlocks - data::kSdlMaxQueuedBlocks - 16u);  // a few may have played
  // The render side waits while the queue is full, but not for ever (two blocks' time at most).
  auto before = std::chrono::steady_clock::now();
  output.WaitForBlock(0, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  // The device plays the queue out.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(mutex);
      if (seen >= 4 * kBlockSamples && output.queued_blocks() == 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  output.SetDeviceTap(nullptr);
  EXPECT_EQ(output.queued_blocks(), 0u);
  EXPECT_GE(seen, 4 * kBlockSamples);
  EXPECT_TRUE(all_clean);
  EXPECT_EQ(loudest, 1.0f);
}

// ---- Bad input ------------------------------------------------------------------------------------------

TEST_F(AudioTest, BadInputGetsANegativeResultAndALogLine) {
  GuestPtr<AudioEngine> engine = CreateEngine();
  auto voice_out = Alloc<GuestPtr<AudioVoice>>();
  auto data = Alloc<uint8_t>(4096);
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
  };
  std::vector<Case> cases = {
      {"engine: null out", [&] { return AudioEngineCreate(nullptr, 0, 16); }, data::kInvalidArgument},
      {"engine: processor 6", [&] { return AudioEngineCreate(Alloc<GuestPtr<AudioEngine>>(), 0, 0x40); },
       data::kInvalidArgument},
      {"final voice: null out",
       [&] { return AudioEngineVt::CreateFinalVoice(engine, nullptr, 6, 48000, 0, 0, nullptr); },
       data::kInvalidArgument},
      {"final voice: 7 channels",
       [&] { return AudioEngineVt::CreateFinalVoice(engine, voice_out, 7, 48000, 0, 0, nullptr); },
       data::kInvalidArgument},
      {"final voice: 0 channels",
       [&] { return AudioEngineVt::CreateFinalVoice(engine, voice_out, 0, 48000, 0, 0, nullptr); },
       data::kInvalidArgument},
      {"final voice: 44100 Hz",
       [&] { return AudioEngineVt::CreateFinalVoice(engine, voice_out, 6, 44100, 0, 0, nullptr); },
       data::kInvalidArgument},
      {"final voice: device 1",
       [&] { return AudioEngineVt::CreateFinalVoice(engine, voice_out, 6, 48000, 0, 1, nullptr); },
       data::kInvalidArgument},
      {"source voice before the final voice",
       [&] {
         GuestPtr<AudioVoice> v;
         return CreateSourceVoice(engine, MakeWaveFormat(2, 48000, SampleKind::kSigned16), &v);
       },
       data::kInvalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
  }
  EXPECT_FALSE(*voice_out);
  CreateFinalVoice(engine);

  auto format_with = [](auto change) {
    WaveFormat format = MakeWaveFormat(2, 48000, SampleKind::kSigned16);
    change(format);
    return format;
  };
  const WaveFormat bad_formats[] = {
      format_with([](WaveFormat& f) { f.format_tag = 1; }),
      format_with([](WaveFormat& f) { f.channels = 0; }),
      format_with([](WaveFormat& f) { f = MakeWaveFormat(7, 48000, SampleKind::kSigned16); }),
      format_with([](WaveFormat& f) { f.sample_rate = 500; }),
      format_with([](WaveFormat& f) { f.sample_rate = 384000; }),
      format_with([](WaveFormat& f) { f.bits_per_sample = f.valid_bits = 12; f.block_align = 3; }),
      format_with([](WaveFormat& f) { f.block_align = 3; }),
      format_with([](WaveFormat& f) { f.sub_format = kSubFormatFloat; }),  // 16-bit float
      format_with([](WaveFormat& f) { f.sub_format_tail[0] = 1; }),
  };
  for (const WaveFormat& format : bad_formats) {
    GuestPtr<AudioVoice> v;
    EXPECT_EQ(CreateSourceVoice(engine, format, &v), data::kUnsupportedFormat);
    EXPECT_FALSE(v);
  }
  GuestPtr<GuestWaveFormat> good = GuestFormat(MakeWaveFormat(2, 48000, SampleKind::kSigned16));
  EXPECT_EQ(AudioEngineVt::CreateSourceVoice(engine, nullptr, good, 0, 2.0f, nullptr, nullptr, nullptr),
            data::kInvalidArgument);
  EXPECT_EQ(AudioEngineVt::CreateSourceVoice(engine, voice_out, nullptr, 0, 2.0f, nullptr, nullptr, nullptr),
            data::kInvalidArgument);
  EXPECT_EQ(AudioEngineVt::CreateSourceVoice(engine, voice_out, good, 0, 2.0f, GuestPtr<void>(data.address()), nullptr,
                                             nullptr),
            data::kInvalidArgument);
  EXPECT_EQ(AudioEngineVt::CreateSourceVoice(engine, voice_out, good, 0, std::nanf(""), nullptr, nullptr, nullptr),
            data::kInvalidArgument);
  EXPECT_EQ(AudioEngineVt::CreateFinalVoice(engine, voice_out, 6, 48000, 0, 0, nullptr), data::kInvalidCall);

  // Buffers: outside guest memory, across two heaps, empty, a full queue.
  GuestPtr<AudioVoice> voice;
  ASSERT_EQ(CreateSourceVoice(engine, MakeWaveFormat(2, 48000, SampleKind::kSigned16), &voice), 0);
  const uint32_t physical_end = 0xB8000000;
  struct BufferCase {
    uint32_t address, bytes, loops;
    int32_t result;
  };
  const BufferCase buffer_cases[] = {
      {0, 4096, 0, data::kBufferOutOfRange},
      {0x10000000, 4096, 0, data::kBufferOutOfRange},
      {physical_end - 256, 4096, 0, data::kBufferOutOfRange},
      {0xFFFFF000, 0x2000, 0, data::kBufferOutOfRange},
      {data.address(), 0, 0, data::kBufferOutOfRange},
      {data.address(), 2, 0, data::kInvalidArgument},  // less than one frame
      {data.address(), 4096, 256, data::kInvalidArgument},
  };
  for (const BufferCase& c : buffer_cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(AudioVoiceVt::SubmitBuffer(voice, BufferRecord(c.address, c.bytes, c.loops), nullptr), c.result);
  }
  EXPECT_EQ(AudioVoiceVt::SubmitBuffer(voice, nullptr, nullptr), data::kInvalidArgument);
  GuestPtr<AudioBuffer> record = BufferRecord(data.address(), 4096, 0);
  for (uint32_t i = 0; i < data::kMaxQueuedBuffers; ++i) ASSERT_EQ(AudioVoiceVt::SubmitBuffer(voice, record, nullptr), 0);
  EXPECT_EQ(AudioVoiceVt::SubmitBuffer(voice, record, nullptr), data::kBufferQueueFull);
  EXPECT_EQ(AudioVoiceVt::GetState(voice, nullptr), data::kInvalidArgument);

  // A destroyed voice refuses every call; a released engine too.
  ASSERT_EQ(AudioVoiceVt::Destroy(voice), 0);
  auto state = Alloc<AudioVoiceState>();
  EXPECT_EQ(AudioVoiceVt::Start(voice, 0, 0), data::kInvalidCall);
  EXPECT_EQ(AudioVoiceVt::Stop(voice, 0, 0), data::kInvalidCall);
  EXPECT_EQ(AudioVoiceVt::GetState(voice, state), data::kInvalidCall);
  EXPECT_EQ(AudioVoiceVt::SubmitBuffer(voice, record, nullptr), data::kInvalidCall);
  EXPECT_EQ(AudioVoiceVt::Destroy(voice), data::kInvalidCall);
  VoiceId native_voice = 0;
  EXPECT_EQ(native::Start(12345), data::kInvalidCall);
  ASSERT_EQ(AudioEngineVt::Release(engine), 0);
  EXPECT_EQ(native::CreateSourceVoice(EngineNumber(engine), &native_voice, MakeWaveFormat(1, 48000, SampleKind::kSigned16),
                                      0, 2.0f),
            data::kInvalidCall);
  EXPECT_EQ(AudioEngineVt::Release(engine), data::kInvalidCall);
  EXPECT_TRUE(Logged("refused"));
}

}  // namespace
}  // namespace rex::audio::test
