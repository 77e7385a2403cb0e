// Damaged and random packets through the real decoder: each stream either decodes or fails on its own,
// the process goes on, and a flushed stream decodes again.
#include <random>

#include "xma_test_support.h"

namespace rex::audio::test {
namespace {

using XmaLibav = XmaTest;

TEST_F(XmaLibav, PlatformInitFindsTheDecoder) { EXPECT_EQ(XmaPlatformInit(), kXmaOk); }

// Feeds every packet through one stream the way a reader does: halt, submit when ready, resume, take
// everything. Returns the number of times the stream failed (each failure is followed by a flush).
int Feed(GuestPtr<XmaPlayback> playback, uint32_t stream, GuestPtr<uint8_t> packets, uint32_t count,
         GuestPtr<GuestPtr<int16_t>> out, uint64_t& frames) {
  int failures = 0;
  for (uint32_t i = 0; i < count; ++i) {
    XmaRequestHalt(playback);
    XmaWaitHalted(playback);
    while (!XmaIsReadyForInput(playback, stream)) XmaTakeDecodedSamples(playback, stream, 512, out);
    XmaSubmitBuffer(playback, stream, packets + static_cast<int32_t>(i * kXmaPacketBytes), kXmaPacketBytes);
    XmaResumeDecoding(playback);
    while (uint32_t got = XmaTakeDecodedSamples(playback, stream, 512, out)) frames += got;
    if (XmaIsInputDrained(playback, stream) && XmaDecodedSamplesReady(playback, stream) == 0) {
      // A failed stream refuses input; find out by offering it nothing.
      if (XmaSubmitBuffer(playback, stream, packets, 0) == kXmaErrorStreamFailed) {
        ++failures;
        XmaFlushStream(playback, stream);
      }
    }
  }
  return failures;
}

TEST_F(XmaLibav, RandomPacketsFailStreamsNotTheProcess) {
  auto playback = Create({2, 1});
  auto out = AllocRecord<GuestPtr<int16_t>>();
  std::mt19937 random(23);
  constexpr uint32_t kCount = 48;
  auto packets = Packets(kCount, [&](uint32_t, uint8_t* p) {
    for (uint32_t b = 0; b < kXmaPacketBytes; ++b) p[b] = static_cast<uint8_t>(random());
  });
  ExpectError("a packet cannot be decoded");
  ExpectError("has failed; flush it first");
  uint64_t frames = 0;
  int failures = Feed(playback, 0, packets, kCount, out, frames) + Feed(playback, 1, packets, kCount, out, frames);
  EXPECT_GT(failures, 0);
  EXPECT_LE(frames, uint64_t{kCount} * 2 * 4096);  // never more than the packets could hold
}

TEST_F(XmaLibav, DamagedPacketsAfterAPlausibleHeader) {
  // Packet headers that promise frames, followed by bit patterns the decoder must reject or survive:
  // all ones, all zeros, a counting pattern, and a truncated copy of random data.
  auto playback = Create({2});
  auto out = AllocRecord<GuestPtr<int16_t>>();
  std::mt19937 random(7);
  constexpr uint32_t kCount = 16;
  auto packets = Packets(kCount, [&](uint32_t i, uint8_t* p) {
    for (uint32_t b = 0; b < kXmaPacketBytes; ++b) {
      switch (i % 4) {
        case 0: p[b] = 0xFF; break;
        case 1: p[b] = 0; break;
        case 2: p[b] = static_cast<uint8_t>(b); break;
        default: p[b] = b < 100 ? static_cast<uint8_t>(random()) : 0; break;
      }
    }
    // The header word (big-endian): 4 frames, the first at bit 32, no packets skipped.
    constexpr uint32_t kHeader = (4u << 26) | (32u << 11);
    p[0] = kHeader >> 24;
    p[1] = (kHeader >> 16) & 0xFF;
    p[2] = (kHeader >> 8) & 0xFF;
    p[3] = kHeader & 0xFF;
  });
  ExpectError("a packet cannot be decoded");
  ExpectError("has failed; flush it first");
  uint64_t frames = 0;
  EXPECT_GT(Feed(playback, 0, packets, kCount, out, frames), 0);
  // The stream is usable after its last flush.
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 1u);
}

}  // namespace
}  // namespace rex::audio::test
