// Scratch guest memory and stream parameters for the XMA playback tests.
#pragma once

#include <vector>

#include "../../kernel/kernel_test.h"
#include "rex/audio/xma.h"
#include "rex/audio/xma_decoder.h"

namespace rex::audio::test {

class XmaTest : public kernel::test::KernelTest {
 protected:
  void TearDown() override {
    for (GuestPtr<XmaPlayback> playback : live_) {
      if (playback->marker == kXmaPlaybackMarker) XmaPlaybackDestroy(playback);
    }
    SetXmaDecoderFactory(nullptr);
    KernelTest::TearDown();
  }

  // Parameters of streams with these channel counts (1024 output samples, step 4).
  GuestPtr<XmaStreamParams> Params(std::vector<uint8_t> channels, uint32_t output_samples = 1024,
                                   uint32_t sample_rate = 44100) {
    auto params = GuestPtr<XmaStreamParams>(Alloc(static_cast<uint32_t>(channels.size() * sizeof(XmaStreamParams))));
    for (size_t s = 0; s < channels.size(); ++s) {
      params[s].sample_rate = sample_rate;
      params[s].output_samples = output_samples;
      params[s].channels = channels[s];
      params[s].decode_step = 4;
    }
    return params;
  }

  // A playback object in fresh memory (128-byte aligned), as its caller makes one.
  GuestPtr<XmaPlayback> Create(std::vector<uint8_t> channels, uint32_t output_samples = 1024) {
    auto params = Params(channels, output_samples);
    const auto count = static_cast<uint32_t>(channels.size());
    uint32_t size = XmaPlaybackQueryMemorySize(count, params);
    EXPECT_NE(size, 0u);
    GuestPtr<uint8_t> memory((Alloc(size + 128) + 127) & ~127u);
    auto out = AllocRecord<GuestPtr<XmaPlayback>>();
    EXPECT_EQ(XmaPlaybackCreate(count, params, 2, out, memory, size), kXmaOk);
    live_.push_back(*out);
    return *out;
  }

  // count packets of 2048 bytes, each filled by fill(packet index, bytes).
  template <typename Fill>
  GuestPtr<uint8_t> Packets(uint32_t count, Fill fill) {
    GuestPtr<uint8_t> data(Alloc(count * kXmaPacketBytes));
    for (uint32_t i = 0; i < count; ++i) fill(i, data.get() + i * kXmaPacketBytes);
    return data;
  }

  std::vector<GuestPtr<XmaPlayback>> live_;
};

}  // namespace rex::audio::test
