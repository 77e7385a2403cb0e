// Fixture tests: streams encoded at test time by lame (layer III) and twolame (layer II) from
// generated signals, decoded by the Vesk decoder and by libmpg123 and compared.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "mpeg_test_support.h"

namespace title::sound::test {
namespace {

enum class Encoder { kLame, kTwoLame };

struct FixtureSpec {
  const char* name;
  Encoder encoder;
  const char* options;
  int rate;
  int channels;
  Signal signal;
  double seconds;
  // Expectations on the stream the encoder made (what the fixture is meant to exercise).
  int layer;
  int lsf;
  int mpeg25;
  bool expectMs = false;
  bool expectShort = false;
  bool expectCrc = false;
  bool expectVbr = false;
  bool expectJoint = false;
  bool expectDual = false;
};

const FixtureSpec kFixtures[] = {
    // Layer III, MPEG-1.
    {"l3_mpeg1_44k_stereo_sine", Encoder::kLame, "-m s -b 128", 44100, 2, Signal::kSine, 1.5, 3, 0, 0},
    {"l3_mpeg1_48k_forced_ms", Encoder::kLame, "-m f -b 192", 48000, 2, Signal::kMidSide, 1.5, 3, 0, 0, true},
    {"l3_mpeg1_44k_joint_noise", Encoder::kLame, "-m j -b 256", 44100, 2, Signal::kNoise, 1.0, 3, 0, 0, false, false,
     false, false, true},
    {"l3_mpeg1_32k_mono_transient", Encoder::kLame, "-m m -b 64", 32000, 1, Signal::kTransient, 1.5, 3, 0, 0, false,
     true},
    {"l3_mpeg1_44k_joint_crc_sweep", Encoder::kLame, "-m j -p -b 160", 44100, 2, Signal::kSweep, 1.5, 3, 0, 0, false,
     false, true, false, true},
    {"l3_mpeg1_44k_vbr_mix", Encoder::kLame, "-V 2", 44100, 2, Signal::kMix, 2.0, 3, 0, 0, false, false, false, true},
    {"l3_mpeg1_44k_stereo_transient", Encoder::kLame, "-m s -b 320", 44100, 2, Signal::kTransient, 1.5, 3, 0, 0,
     false, true},
    {"l3_mpeg1_48k_dual_sine", Encoder::kLame, "-m d -b 192", 48000, 2, Signal::kSine, 1.0, 3, 0, 0, false, false,
     false, false, false, true},
    {"l3_mpeg1_44k_silence", Encoder::kLame, "-b 128", 44100, 2, Signal::kSilence, 1.0, 3, 0, 0},
    // Layer III, MPEG-2.
    {"l3_mpeg2_22k_stereo_sweep", Encoder::kLame, "-m s -b 64", 22050, 2, Signal::kSweep, 1.5, 3, 1, 0},
    {"l3_mpeg2_24k_forced_ms", Encoder::kLame, "-m f -b 96", 24000, 2, Signal::kMidSide, 1.5, 3, 1, 0, true},
    {"l3_mpeg2_16k_mono_transient_crc", Encoder::kLame, "-m m -p -b 32", 16000, 1, Signal::kTransient, 1.5, 3, 1, 0,
     false, true, true},
    {"l3_mpeg2_22k_vbr_noise", Encoder::kLame, "-V 5", 22050, 2, Signal::kNoise, 1.5, 3, 1, 0, false, false, false,
     true},
    // Layer III, MPEG-2.5.
    {"l3_mpeg25_11k_joint_mix", Encoder::kLame, "-m j -b 32", 11025, 2, Signal::kMix, 2.0, 3, 1, 1},
    {"l3_mpeg25_12k_mono_sweep", Encoder::kLame, "-m m -b 24", 12000, 1, Signal::kSweep, 2.0, 3, 1, 1},
    {"l3_mpeg25_8k_mono_transient", Encoder::kLame, "-m m -b 16", 8000, 1, Signal::kTransient, 2.0, 3, 1, 1, false,
     true},
    {"l3_mpeg25_8k_forced_ms", Encoder::kLame, "-m f -b 32", 8000, 2, Signal::kMidSide, 2.0, 3, 1, 1, true},
    // Layer II, MPEG-1.
    {"l2_mpeg1_44k_stereo_192", Encoder::kTwoLame, "-m s -b 192", 44100, 2, Signal::kSine, 1.5, 2, 0, 0},
    {"l2_mpeg1_48k_joint_128", Encoder::kTwoLame, "-m j -b 128", 48000, 2, Signal::kMix, 1.5, 2, 0, 0, false, false,
     false, false, true},
    {"l2_mpeg1_32k_mono_64", Encoder::kTwoLame, "-m m -b 64", 32000, 1, Signal::kSweep, 1.5, 2, 0, 0},
    {"l2_mpeg1_32k_mono_48", Encoder::kTwoLame, "-m m -b 48", 32000, 1, Signal::kTransient, 1.5, 2, 0, 0},
    {"l2_mpeg1_48k_stereo_64", Encoder::kTwoLame, "-m s -b 64", 48000, 2, Signal::kSweep, 1.5, 2, 0, 0},
    {"l2_mpeg1_44k_dual_256", Encoder::kTwoLame, "-m d -b 256", 44100, 2, Signal::kNoise, 1.0, 2, 0, 0, false, false,
     false, false, false, true},
    {"l2_mpeg1_44k_joint_crc_384", Encoder::kTwoLame, "-m j -p -b 384", 44100, 2, Signal::kTransient, 1.0, 2, 0, 0,
     false, false, true, false, true},
    {"l2_mpeg1_44k_silence", Encoder::kTwoLame, "-m s -b 128", 44100, 2, Signal::kSilence, 1.0, 2, 0, 0},
    // Layer II, MPEG-2 (lower sampling frequencies).
    {"l2_mpeg2_24k_stereo_96", Encoder::kTwoLame, "-m s -b 96", 24000, 2, Signal::kMix, 1.5, 2, 1, 0},
    {"l2_mpeg2_22k_joint_64", Encoder::kTwoLame, "-m j -b 64", 22050, 2, Signal::kMidSide, 1.5, 2, 1, 0, false,
     false, false, false, true},
    {"l2_mpeg2_16k_mono_crc_32", Encoder::kTwoLame, "-m m -p -b 32", 16000, 1, Signal::kSweep, 1.5, 2, 1, 0, false,
     false, true},
};

// The decoder's own output on each fixture, recorded as digests: a change to the decoder that changes
// any output sample fails here even while it stays within the tolerance against libmpg123. The
// digest of the encoded stream comes with it, so another encoder version (another stream) is reported
// rather than failed.
struct OutputDigest {
  const char* name;
  uint64_t stream;
  uint64_t pcm;
};

const OutputDigest kOutputDigests[] = {
    {"l3_mpeg1_44k_stereo_sine", 0x677fb3f06412f23dull, 0x5f5ccfca7a33b2a2ull},
    {"l3_mpeg1_48k_forced_ms", 0x80889a1436cfd1c7ull, 0x8c0a4b81ff6aa024ull},
    {"l3_mpeg1_44k_joint_noise", 0xb458429e5806f5edull, 0xa5686c3442b0a22cull},
    {"l3_mpeg1_32k_mono_transient", 0x96b3086cd2a03b37ull, 0x350b6d1735ad4f83ull},
    {"l3_mpeg1_44k_joint_crc_sweep", 0x0973b56b3f413ef4ull, 0xbc7c2718569f0a73ull},
    {"l3_mpeg1_44k_vbr_mix", 0x73349c81118e0499ull, 0xd72bd6a229bffd5bull},
    {"l3_mpeg1_44k_stereo_transient", 0xeb84698e2760651cull, 0x9e8c39a8f1a2d1f5ull},
    {"l3_mpeg1_48k_dual_sine", 0x10ab8259660e0d81ull, 0x8506157475d98b74ull},
    {"l3_mpeg1_44k_silence", 0xe513735a24c39acaull, 0x96d63225ea926325ull},
    {"l3_mpeg2_22k_stereo_sweep", 0xbb8fe34fc839f12cull, 0x98adac5cdd21931cull},
    {"l3_mpeg2_24k_forced_ms", 0x44ea9675c4c35d2cull, 0xb1f3581f0eb6cdcaull},
    {"l3_mpeg2_16k_mono_transient_crc", 0xcce24e6d766ef852ull, 0xcbd643e805b05426ull},
    {"l3_mpeg2_22k_vbr_noise", 0xbc161e3d27c92023ull, 0x35bcac44d99734d2ull},
    {"l3_mpeg25_11k_joint_mix", 0xd7f5489d9583361cull, 0xacb793809597893cull},
    {"l3_mpeg25_12k_mono_sweep", 0xa97ffa0f54b1ab9full, 0x8e534cf41137b0baull},
    {"l3_mpeg25_8k_mono_transient", 0xd2e3d1b48247c5d3ull, 0x065b147d6a738854ull},
    {"l3_mpeg25_8k_forced_ms", 0x67e440b6557c26b8ull, 0xef32c1338d25da91ull},
    {"l2_mpeg1_44k_stereo_192", 0xb97e95bb6e337060ull, 0xcf39ea8930f6766cull},
    {"l2_mpeg1_48k_joint_128", 0x29f23d6bf02b9691ull, 0x8d938031333cf08dull},
    {"l2_mpeg1_32k_mono_64", 0x4b2a199e25204721ull, 0x1d3e2bb543a3a9c8ull},
    {"l2_mpeg1_32k_mono_48", 0x13a41f44e4351c7aull, 0x2e42e3bede614573ull},
    {"l2_mpeg1_48k_stereo_64", 0xcec4d284b1521c29ull, 0x82d42ee6c8d66ab8ull},
    {"l2_mpeg1_44k_dual_256", 0xd22163323c61128cull, 0x95e3ba2d9db236f3ull},
    {"l2_mpeg1_44k_joint_crc_384", 0xda1cdb6ff997c9c7ull, 0xa57c13c851a0fd5aull},
    {"l2_mpeg1_44k_silence", 0x352423ad6f9bbda6ull, 0xa15f0eaa98d5fb25ull},
    {"l2_mpeg2_24k_stereo_96", 0x93408aab33372b01ull, 0x9b3ee5ffc4ba8a29ull},
    {"l2_mpeg2_22k_joint_64", 0x2c17ed03fb263581ull, 0x3e60779552ef2119ull},
    {"l2_mpeg2_16k_mono_crc_32", 0xdd1327aed3532746ull, 0xd884bf76581002e5ull},
};

const OutputDigest* FindOutputDigest(const char* name) {
  for (const OutputDigest& d : kOutputDigests)
    if (std::strcmp(d.name, name) == 0) return &d;
  return nullptr;
}

void PrintTo(const FixtureSpec& fixture, std::ostream* os) { *os << fixture.name; }

class MpegFixtureTest : public ::testing::TestWithParam<FixtureSpec> {};

std::string EncoderPath(Encoder e) { return e == Encoder::kLame ? VESK_LAME_PATH : VESK_TWOLAME_PATH; }

TEST_P(MpegFixtureTest, MatchesLibmpg123) {
  const FixtureSpec& fixture = GetParam();
  const std::string encoder = EncoderPath(fixture.encoder);
  if (encoder.empty()) GTEST_SKIP() << "encoder not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string wav = dir.file("in.wav");
  const std::string mp = dir.file(fixture.encoder == Encoder::kLame ? "out.mp3" : "out.mp2");
  ASSERT_TRUE(WriteWav(wav, MakeSignal(fixture.signal, fixture.rate, fixture.channels, fixture.seconds), fixture.rate, fixture.channels));
  std::string cmd = "'" + encoder + "' --quiet " + fixture.options + " ";
  // lame: no Info tag in CBR streams (the decoder recognises only the Xing tag of VBR streams).
  if (fixture.encoder == Encoder::kLame && !fixture.expectVbr) cmd += "-t ";
  cmd += "'" + wav + "' '" + mp + "'";
  ASSERT_TRUE(RunCommand(cmd)) << cmd;
  const std::vector<uint8_t> stream = ReadFile(mp);
  ASSERT_FALSE(stream.empty());

  const StreamStats st = ScanStream(stream);
  EXPECT_EQ(st.layer, fixture.layer);
  EXPECT_EQ(st.lsf, fixture.lsf);
  EXPECT_EQ(st.mpeg25, fixture.mpeg25);
  if (fixture.expectMs) {
    EXPECT_GT(st.msFrames, 0);
  }
  if (fixture.expectShort) {
    EXPECT_GT(st.shortGranules, 0);
  }
  if (fixture.expectCrc) {
    EXPECT_EQ(st.crcFrames, st.frames);
  }
  if (fixture.expectVbr) {
    EXPECT_GT(st.bitrateIndices, 1);
  }
  if (fixture.expectJoint) {
    EXPECT_GT(st.jointFrames, 0);
  }
  if (fixture.expectDual) {
    EXPECT_EQ(st.dualFrames, st.frames);
  }

  const Decoded ours = DecodeVesk(stream);
  const Decoded ref = DecodeMpg123(mp);
  ASSERT_TRUE(ours.ok);
  ASSERT_TRUE(ref.ok);
  EXPECT_EQ(ours.errors, 0);
  EXPECT_EQ(ours.channels, ref.channels);
  EXPECT_EQ(ours.rate, ref.rate);
  EXPECT_EQ(ours.frameSamples.size(), ref.frameSamples.size()) << "frame count";
  EXPECT_EQ(ours.frameSamples, ref.frameSamples) << "frame lengths";
  EXPECT_EQ(ours.pcm.size(), ref.pcm.size()) << "stream length";
  const uint64_t streamDigest = Digest(stream), pcmDigest = Digest(ours.pcm);
  const OutputDigest* known = FindOutputDigest(fixture.name);
  std::printf("[fixture] %-34s digests {\"%s\", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n", fixture.name,
              fixture.name, streamDigest, pcmDigest);
  ASSERT_NE(known, nullptr) << "no recorded output digest";
  if (known->stream == streamDigest) {
    EXPECT_EQ(pcmDigest, known->pcm) << "the decoded output changed";
  } else {
    std::printf("[fixture] %s: the encoder made another stream than the recorded one; output digest not checked\n",
                fixture.name);
  }
  const Comparison c = Compare(ours.pcm, ref.pcm);
  EXPECT_GE(c.fraction(), 0.999) << "max diff " << c.maxDiff;
  std::printf("[fixture] %-34s frames %5zu samples %8zu within1LSB %.6f maxdiff %d | ms %d short %d mixed %d "
              "startstop %d crc %d brs %d\n",
              fixture.name, ours.frameSamples.size(), c.samples, c.fraction(), c.maxDiff, st.msFrames, st.shortGranules,
              st.mixedGranules, st.startStopGranules, st.crcFrames, st.bitrateIndices);
  RecordProperty("within1", std::to_string(c.fraction()));
  RecordProperty("maxdiff", c.maxDiff);
}

INSTANTIATE_TEST_SUITE_P(Encoded, MpegFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureSpec>& info) { return std::string(info.param.name); });

// Free-format streams (bit-rate index 0) are refused by the header parser: no
// frame of such a stream is decoded and nothing is output, while the decoder stays sound.
TEST(MpegFreeFormat, FreeFormatFramesAreRefused) {
  const std::string lame = VESK_LAME_PATH;
  if (lame.empty()) GTEST_SKIP() << "lame not installed";
  TempDir dir;
  const std::string wav = dir.file("in.wav"), mp = dir.file("free.mp3");
  ASSERT_TRUE(WriteWav(wav, MakeSignal(Signal::kSine, 44100, 2, 1.0), 44100, 2));
  ASSERT_TRUE(RunCommand("'" + lame + "' --quiet -t --freeformat -b 200 '" + wav + "' '" + mp + "'"));
  const std::vector<uint8_t> stream = ReadFile(mp);
  ASSERT_GT(stream.size(), 4u);
  EXPECT_GT(ScanStream(stream).freeFormatFrames, 0);
  VeskDecoder v(2);
  int32_t rate = 0, ch = 0, body = 0;
  EXPECT_EQ(v.decoder.DecodeHeader(stream.data(), &rate, &ch, &body), kSndMpegBadHeader);
  std::vector<int16_t> out(2304, 0x5555);
  int32_t bytes = -7;
  EXPECT_EQ(v.decoder.DecodeFrame(stream.data(), out.data(), &bytes, static_cast<int32_t>(stream.size())),
            kSndMpegBadHeader);
  EXPECT_EQ(bytes, -7);
  for (int16_t sample : out) ASSERT_EQ(sample, 0x5555);
}

}  // namespace
}  // namespace title::sound::test
