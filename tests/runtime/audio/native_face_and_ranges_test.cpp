// Memory the engines read later must be committed guest memory; a format record keeps its identifier
// big-endian like its other fields; native code makes and releases an engine without a guest word.
#include <cstring>
#include <functional>
#include <vector>

#include "audio_test.h"
#include "rex/audio/xma.h"
#include "rex/audio/xma_decoder.h"

namespace rex::audio::test {
namespace {

// A heap address past what the physical heap has committed in a fresh guest space.
constexpr uint32_t kUncommittedHeapAddress = 0xB0000000;

TEST_F(AudioTest, UncommittedHeapMemoryIsRefusedBeforeAnythingReadsIt) {
  EXPECT_FALSE(GuestRangeReadable(kUncommittedHeapAddress, 4096));
  const uint32_t block = SystemHeapAlloc(kBlockSamples * 4);
  EXPECT_TRUE(GuestRangeReadable(block, kBlockSamples * 4));

  // The output refuses a block there.
  ExpectError("lies outside guest memory");
  system::kernel_state()->audio_system()->SubmitFrame(0, kUncommittedHeapAddress);
  EXPECT_EQ(capture_.block_count(), 0u);

  // A voice refuses a buffer there.
  GuestPtr<AudioEngine> engine = CreateEngine();
  CreateFinalVoice(engine);
  GuestPtr<AudioVoice> voice;
  ASSERT_EQ(CreateSourceVoice(engine, MakeWaveFormat(2, 48000, SampleKind::kSigned16), &voice), 0);
  EXPECT_EQ(AudioVoiceVt::SubmitBuffer(voice, BufferRecord(kUncommittedHeapAddress, 4096, 0), nullptr),
            data::kBufferOutOfRange);
}

class FlatDecoder final : public XmaStreamDecoder {
 public:
  bool Decode(const uint8_t*, std::vector<int16_t>& out) override {
    out.resize(out.size() + 512, 1);
    return true;
  }
  void Reset() override {}
};

TEST_F(AudioTest, XmaEntriesRefuseUncommittedMemoryWithoutTouchingIt) {
  SetXmaDecoderFactory([](uint32_t, uint32_t, XmaDecoderError&) { return std::make_unique<FlatDecoder>(); });
  auto params = Alloc<XmaStreamParams>();
  params->sample_rate = 44100u;
  params->output_samples = 1024u;
  params->channels = 2;
  params->decode_step = 4;
  const uint32_t size = XmaPlaybackQueryMemorySize(1, params);
  ASSERT_EQ(size, 4736u);
  auto out = Alloc<GuestPtr<XmaPlayback>>();
  GuestPtr<uint8_t> memory = Alloc<uint8_t>(size);
  ASSERT_EQ(XmaPlaybackCreate(1, params, 2, out, memory, size), kXmaOk);
  GuestPtr<XmaPlayback> playback = *out;
  GuestPtr<uint8_t> packet = Alloc<uint8_t>(kXmaPacketBytes);
  GuestPtr<XmaPlayback> nowhere(kUncommittedHeapAddress);

  struct Case {
    const char* what;
    std::function<int64_t()> call;
    int64_t expected;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"size with parameters there",
       [&] { return XmaPlaybackQueryMemorySize(1, GuestPtr<XmaStreamParams>(kUncommittedHeapAddress)); }, 0,
       "not usable"},
      {"create in memory there",
       [&] { return XmaPlaybackCreate(1, params, 2, out, GuestPtr<uint8_t>(kUncommittedHeapAddress), size); },
       kXmaErrorInvalidArgument, "bad arguments"},
      {"halt of a handle there", [&] { return XmaRequestHalt(nowhere); }, kXmaErrorInvalidHandle,
       "is no XMA playback object"},
      {"destroy of a handle there", [&] { return XmaPlaybackDestroy(nowhere); }, kXmaErrorInvalidHandle,
       "is no XMA playback object"},
      {"packets there",
       [&] { return XmaSubmitBuffer(playback, 0, GuestPtr<uint8_t>(kUncommittedHeapAddress), kXmaPacketBytes); },
       kXmaErrorInvalidArgument, "lie outside memory"},
  };
  for (const Case& c : cases) {
    ExpectError(c.logged);
    EXPECT_EQ(c.call(), c.expected) << c.what;
  }
  // The object still works.
  ASSERT_EQ(XmaSubmitBuffer(playback, 0, packet, kXmaPacketBytes), kXmaOk);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 256u);
  EXPECT_EQ(XmaPlaybackDestroy(playback), kXmaOk);
  SetXmaDecoderFactory(nullptr);
}

TEST_F(AudioTest, FormatIdentifierIsReadBigEndian) {
  GuestPtr<AudioEngine> engine = CreateEngine();
  CreateFinalVoice(engine);
  // The integer-PCM identifier as a big-endian writer stores it.
  const uint8_t pcm[16] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10,
                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  GuestPtr<GuestWaveFormat> record = GuestFormat(MakeWaveFormat(2, 48000, SampleKind::kSigned16));
  EXPECT_EQ(std::memcmp(GuestToHost(record.address() + 24), pcm, 16), 0);
  auto voice = Alloc<GuestPtr<AudioVoice>>();
  EXPECT_EQ(AudioEngineVt::CreateSourceVoice(engine, voice, record, 4, 2.0f, nullptr, nullptr, nullptr), 0);
  // The third field in the other byte order is another identifier.
  std::swap(GuestToHost(record.address() + 30)[0], GuestToHost(record.address() + 30)[1]);
  EXPECT_EQ(AudioEngineVt::CreateSourceVoice(engine, voice, record, 4, 2.0f, nullptr, nullptr, nullptr),
            data::kUnsupportedFormat);
}

TEST_F(AudioTest, NativeCallerCreatesPlaysAndReleasesAnEngine) {
  GuestPtr<AudioEngine> engine;
  ASSERT_EQ(native::CreateEngine(4, &engine), 0);
  ASSERT_TRUE(engine);
  const uint32_t number = EngineNumber(engine);
  ASSERT_NE(number, 0u);
  VoiceId final = 0, source = 0;
  ASSERT_EQ(native::CreateFinalVoice(number, &final, 2, 48000, 0, 0), 0);
  ASSERT_EQ(native::CreateSourceVoice(number, &source, MakeWaveFormat(2, 48000, SampleKind::kSigned16), 4, 2.0f), 0);
  std::vector<int16_t> ring(512 * 2, 8192);  // host memory, host byte order: 0.25
  ASSERT_EQ(native::SubmitBuffer(source, VoiceBuffer{ring.data(), 2048, kLoopForever, 0}), 0);
  ASSERT_EQ(native::Start(source), 0);
  RenderUntil(3);
  std::vector<float> out = capture_.Samples();
  EXPECT_EQ(Captured(out, 2 * 256 + 10, 0), 0.25f);
  EXPECT_EQ(Captured(out, 2 * 256 + 10, 1), 0.25f);
  ASSERT_EQ(native::Stop(source), 0);

  EXPECT_EQ(native::ReleaseEngine(engine), 0);
  EXPECT_EQ(EngineNumber(engine), 0u);
  EXPECT_EQ(native::Start(source), data::kInvalidCall);  // its voices went with it
  EXPECT_EQ(native::ReleaseEngine(engine), data::kInvalidCall);
  EXPECT_EQ(native::CreateEngine(0x40, &engine), data::kInvalidArgument);
  EXPECT_FALSE(engine);
  EXPECT_EQ(native::CreateEngine(0, nullptr), data::kInvalidArgument);
  EXPECT_TRUE(Logged("refused"));
}

}  // namespace
}  // namespace rex::audio::test
