// Fixture tests: streams encoded at test time by lame (layer III) and twolame (layer II) from
// generated signals, decoded by the Vesk decoder and by libmpg123 and compared.
#include <gtest/gtest.h>

#include <cstdio>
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
