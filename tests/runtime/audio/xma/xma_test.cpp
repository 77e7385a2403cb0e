// XMA playback's state rules (ready, submit, halt, resume, flush, take, drained), its memory sizes and
// its answers to bad input, with a decoder double: each packet's first byte says how many blocks of 256
// frames it gives (0xFF: the packet is damaged), its second byte the sample value.
#include <cstring>
#include <functional>

#include "xma_test_support.h"

namespace rex::audio::test {
namespace {

class FakeDecoder final : public XmaStreamDecoder {
 public:
  explicit FakeDecoder(uint32_t channels) : channels_(channels) {}
  bool Decode(const uint8_t* packet, std::vector<int16_t>& out) override {
    if (packet[0] == 0xFF) return false;
    for (uint32_t i = 0; i < packet[0] * 256u * channels_; ++i) {
      out.push_back(static_cast<int16_t>(packet[1] * 100 + i % channels_));
    }
    return true;
  }
  void Reset() override { ++resets; }
  static inline int resets = 0;

 private:
  uint32_t channels_;
};

class XmaStates : public XmaTest {
 protected:
  void SetUp() override {
    XmaTest::SetUp();
    FakeDecoder::resets = 0;
    SetXmaDecoderFactory([](uint32_t, uint32_t channels, XmaDecoderError&) {
      return std::make_unique<FakeDecoder>(channels);
    });
  }
  // One packet: blocks of 256 frames with this value.
  GuestPtr<uint8_t> Packet(uint8_t blocks, uint8_t value) {
    return Packets(1, [&](uint32_t, uint8_t* p) {
      p[0] = blocks;
      p[1] = value;
    });
  }
  // Takes up to max frames of a stream; the samples, interleaved.
  std::vector<int16_t> Take(GuestPtr<XmaPlayback> playback, uint32_t stream, uint32_t max, uint32_t channels) {
    auto out = AllocRecord<GuestPtr<int16_t>>();
    uint32_t got = XmaTakeDecodedSamples(playback, stream, max, out);
    const int16_t* samples = out->get();
    return std::vector<int16_t>(samples, samples + got * channels);
  }
};


TEST_F(XmaStates, MemorySizes) {
  EXPECT_EQ(XmaPlaybackQueryMemorySize(1, Params({2})), 4736u);
  EXPECT_EQ(XmaPlaybackQueryMemorySize(1, Params({1})), 2688u);
  EXPECT_LE(XmaPlaybackQueryMemorySize(8, Params({2, 2, 2, 2, 2, 2, 2, 2})), 37888u);
  EXPECT_LE(XmaPlaybackQueryMemorySize(8, Params({2, 2, 2, 2, 2, 2, 2, 1})), 37888u);
  // The object uses what it asked for and no more: its last output buffer ends at the size.
  auto playback = Create({2, 2, 1});
  uint32_t size = XmaPlaybackQueryMemorySize(3, Params({2, 2, 1}));
  EXPECT_EQ(playback->memory_size.get(), size);
  auto records = GuestPtr<XmaStreamRecord>(playback.address() + sizeof(XmaPlayback));
  EXPECT_EQ(records[2].output_buffer.get() + 1024 * 2, playback.address() + size);
}

TEST_F(XmaStates, HandleHoldsMarkerAndHostIndex) {
  auto first = Create({2});
  auto second = Create({2});
  EXPECT_EQ(first->marker.get(), kXmaPlaybackMarker);
  EXPECT_NE(first->host_index.get(), 0u);
  EXPECT_NE(first->host_index.get(), second->host_index.get());
  EXPECT_EQ(XmaPlaybackDestroy(first), kXmaOk);
  EXPECT_EQ(first->marker.get(), 0u);
  ExpectError("is no XMA playback object");
  EXPECT_EQ(XmaPlaybackDestroy(first), kXmaErrorInvalidHandle);
  EXPECT_EQ(XmaRequestHalt(second), kXmaOk);  // the other object is untouched
}

TEST_F(XmaStates, SubmitHaltResumeTakeDrain) {
  auto playback = Create({2});
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 1u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 1u);

  // Halted, the engine queues input but decodes nothing.
  ASSERT_EQ(XmaRequestHalt(playback), kXmaOk);
  ASSERT_EQ(XmaWaitHalted(playback), kXmaOk);
  EXPECT_EQ(XmaSubmitBuffer(playback, 0, Packet(2, 1), kXmaPacketBytes), kXmaOk);
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 1u);
  EXPECT_EQ(XmaSubmitBuffer(playback, 0, Packet(2, 2), kXmaPacketBytes), kXmaOk);
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 0u);
  ExpectError("buffers queued already");
  EXPECT_EQ(XmaSubmitBuffer(playback, 0, Packet(1, 3), kXmaPacketBytes), kXmaErrorInputQueueFull);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 0u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 0u);

  // Running, it decodes until a full output buffer (1024 frames) is ready.
  ASSERT_EQ(XmaResumeDecoding(playback), kXmaOk);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 1024u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 1u);
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 1u);

  // Takes come from the stream's output buffer, in order, at most the asked count.
  auto out = AllocRecord<GuestPtr<int16_t>>();
  EXPECT_EQ(XmaTakeDecodedSamples(playback, 0, 300, out), 300u);
  auto records = GuestPtr<XmaStreamRecord>(playback.address() + sizeof(XmaPlayback));
  EXPECT_EQ(out->address(), records[0].output_buffer.get());
  EXPECT_EQ((*out)[0], 100);
  EXPECT_EQ((*out)[1], 101);
  std::vector<int16_t> rest = Take(playback, 0, 5000, 2);
  ASSERT_EQ(rest.size(), 2u * 724);
  EXPECT_EQ(rest[2 * 211], 100);   // the last frame of the first packet
  EXPECT_EQ(rest[2 * 212], 200);   // the second packet follows without a gap
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 0u);
  EXPECT_EQ(XmaTakeDecodedSamples(playback, 0, 512, out), 0u);
}

TEST_F(XmaStates, OutputBufferBoundsDecoding) {
  // Packets of 1024 frames each: the second waits until the first is taken.
  auto playback = Create({1});
  XmaRequestHalt(playback);
  XmaSubmitBuffer(playback, 0, Packets(2, [](uint32_t i, uint8_t* p) {
                    p[0] = 4;
                    p[1] = static_cast<uint8_t>(i + 1);
                  }),
                  2 * kXmaPacketBytes + 100);  // the partial tail is ignored
  XmaResumeDecoding(playback);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 1024u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 0u);
  EXPECT_EQ(Take(playback, 0, 1024, 1).back(), 100);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 1024u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 1u);
  EXPECT_EQ(Take(playback, 0, 1024, 1).front(), 200);
}

TEST_F(XmaStates, FlushEmptiesTheStreamAndSetPositionIsKept) {
  auto playback = Create({2, 2});
  XmaRequestHalt(playback);
  XmaSubmitBuffer(playback, 0, Packet(1, 1), kXmaPacketBytes);
  XmaSubmitBuffer(playback, 0, Packet(1, 2), kXmaPacketBytes);
  XmaSubmitBuffer(playback, 1, Packet(1, 3), kXmaPacketBytes);
  XmaResumeDecoding(playback);
  ASSERT_EQ(XmaDecodedSamplesReady(playback, 0), 512u);
  EXPECT_EQ(XmaFlushStream(playback, 0), kXmaOk);
  EXPECT_EQ(FakeDecoder::resets, 1);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 0u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 1u);
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 1u);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 1), 256u);  // the other stream keeps its samples
  EXPECT_EQ(XmaSetStreamPosition(playback, 1, 0, 0), kXmaOk);
  auto records = GuestPtr<XmaStreamRecord>(playback.address() + sizeof(XmaPlayback));
  EXPECT_EQ(records[1].position_a.get(), 0u);
}

TEST_F(XmaStates, DamagedPacketFailsOnlyItsStream) {
  auto playback = Create({2, 1});
  XmaRequestHalt(playback);
  XmaSubmitBuffer(playback, 0, Packet(1, 1), kXmaPacketBytes);
  XmaSubmitBuffer(playback, 0, Packet(0xFF, 0), kXmaPacketBytes);
  XmaSubmitBuffer(playback, 1, Packet(1, 5), kXmaPacketBytes);
  ExpectError("stream 0: a packet cannot be decoded");
  XmaResumeDecoding(playback);
  // What came before the damage is kept; the stream then reads as drained and refuses input.
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 256u);
  EXPECT_EQ(XmaIsInputDrained(playback, 0), 1u);
  EXPECT_EQ(XmaIsReadyForInput(playback, 0), 1u);
  ExpectError("has failed; flush it first");
  EXPECT_EQ(XmaSubmitBuffer(playback, 0, Packet(1, 2), kXmaPacketBytes), kXmaErrorStreamFailed);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 1), 256u);
  EXPECT_EQ(Take(playback, 1, 256, 1).front(), 500);
  // A flush makes it usable again.
  XmaFlushStream(playback, 0);
  EXPECT_EQ(XmaSubmitBuffer(playback, 0, Packet(1, 2), kXmaPacketBytes), kXmaOk);
  EXPECT_EQ(Take(playback, 0, 256, 2).front(), 200);
}

TEST_F(XmaStates, CreateFailures) {
  auto params = Params({2});
  auto out = AllocRecord<GuestPtr<XmaPlayback>>();
  GuestPtr<uint8_t> memory(Alloc(8192));

  SetXmaDecoderFactory([](uint32_t, uint32_t, XmaDecoderError& error) -> std::unique_ptr<XmaStreamDecoder> {
    error = XmaDecoderError::kOutOfMemory;
    return nullptr;
  });
  ExpectError("out of memory for the decoder");
  EXPECT_EQ(XmaPlaybackCreate(1, params, 2, out, memory, 4736), static_cast<int32_t>(0x8007000E));

  SetXmaDecoderFactory([](uint32_t, uint32_t, XmaDecoderError& error) -> std::unique_ptr<XmaStreamDecoder> {
    error = XmaDecoderError::kUnavailable;
    return nullptr;
  });
  ExpectError("no XMA decoder for stream 0");
  int32_t missing = XmaPlaybackCreate(1, params, 2, out, memory, 4736);
  EXPECT_LT(missing, 0);
  EXPECT_NE(missing, static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(out->address(), 0u);
  EXPECT_NE(memory.cast<XmaPlayback>()->marker.get(), kXmaPlaybackMarker);
}

// Bad input: each case answers a failure and logs it, and the object stays usable.
TEST_F(XmaStates, BadInputTable) {
  auto playback = Create({2});
  auto params = Params({2});
  auto out = AllocRecord<GuestPtr<XmaPlayback>>();
  auto samples = AllocRecord<GuestPtr<int16_t>>();
  GuestPtr<uint8_t> memory(Alloc(8192));
  GuestPtr<XmaPlayback> garbage(Alloc(256));
  garbage->marker = kXmaPlaybackMarker;  // a marker without a live host index
  garbage->host_index = 77u;
  auto bad_params = Params({3});
  auto data = Packet(1, 1);

  struct Case {
    const char* what;
    std::function<int64_t()> call;
    int64_t expected;
    const char* logged;
  };
  const int64_t invalid = kXmaErrorInvalidArgument, handle = kXmaErrorInvalidHandle;
  std::vector<Case> cases = {
      {"size of no streams", [&] { return XmaPlaybackQueryMemorySize(0, params); }, 0, "not usable"},
      {"size of nine streams", [&] { return XmaPlaybackQueryMemorySize(9, Params({2, 2, 2, 2, 2, 2, 2, 2, 2})); }, 0, "not usable"},
      {"size of three channels", [&] { return XmaPlaybackQueryMemorySize(1, bad_params); }, 0, "not usable"},
      {"size at a rate of 0", [&] { return XmaPlaybackQueryMemorySize(1, Params({2}, 1024, 0)); }, 0, "not usable"},
      {"size of a 5000-sample output", [&] { return XmaPlaybackQueryMemorySize(1, Params({2}, 5000)); }, 0, "not usable"},
      {"size without parameters", [&] { return XmaPlaybackQueryMemorySize(1, nullptr); }, 0, "not usable"},
      {"create without out", [&] { return XmaPlaybackCreate(1, params, 2, nullptr, memory, 4736); }, invalid, "bad arguments"},
      {"create without memory", [&] { return XmaPlaybackCreate(1, params, 2, out, nullptr, 4736); }, invalid, "bad arguments"},
      {"create in too little memory", [&] { return XmaPlaybackCreate(1, params, 2, out, memory, 4735); }, invalid, "bad arguments"},
      {"create over a live object", [&] { return XmaPlaybackCreate(1, params, 2, out, playback.cast<uint8_t>(), 4736); }, invalid, "was not destroyed"},
      {"create with memory wrapping", [&] { return XmaPlaybackCreate(1, params, 2, out, GuestPtr<uint8_t>(0xFFFFF000), 4736); }, invalid, "bad arguments"},
      {"halt of null", [&] { return XmaRequestHalt(nullptr); }, handle, "is no XMA playback object"},
      {"halt of garbage", [&] { return XmaRequestHalt(garbage); }, handle, "is no XMA playback object"},
      {"resume of garbage", [&] { return XmaResumeDecoding(garbage); }, handle, "is no XMA playback object"},
      {"flush of stream 1", [&] { return XmaFlushStream(playback, 1); }, handle, "stream 1 of XMA playback"},
      {"position of stream 8", [&] { return XmaSetStreamPosition(playback, 8, 0, 0); }, handle, "stream 8 of XMA playback"},
      {"ready of garbage", [&] { return XmaIsReadyForInput(garbage, 0); }, 0, "is no XMA playback object"},
      {"drained of stream 1", [&] { return XmaIsInputDrained(playback, 1); }, 0, "stream 1 of XMA playback"},
      {"submit of null data", [&] { return XmaSubmitBuffer(playback, 0, nullptr, 2048); }, invalid, "lie outside memory"},
      {"submit wrapping", [&] { return XmaSubmitBuffer(playback, 0, GuestPtr<uint8_t>(0xFFFFF800), 4096); }, invalid, "lie outside memory"},
      {"submit of a negative length", [&] { return XmaSubmitBuffer(playback, 0, data, 0u - 2048u); }, invalid, "lie outside memory"},
      {"take without out", [&] { return XmaTakeDecodedSamples(playback, 0, 512, nullptr); }, 0, "no place for the sample pointer"},
      {"take of garbage", [&] { return XmaTakeDecodedSamples(garbage, 0, 512, samples); }, 0, "is no XMA playback object"},
      {"samples of stream 2", [&] { return XmaDecodedSamplesReady(playback, 2); }, 0, "stream 2 of XMA playback"},
  };
  for (const Case& c : cases) {
    ExpectError(c.logged);
    EXPECT_EQ(c.call(), c.expected) << c.what;
  }
  EXPECT_EQ(XmaSubmitBuffer(playback, 0, data, kXmaPacketBytes), kXmaOk);
  EXPECT_EQ(XmaDecodedSamplesReady(playback, 0), 256u);
}

}  // namespace
}  // namespace rex::audio::test
