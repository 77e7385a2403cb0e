// The audio tests' fixture: a fresh guest space whose audio output keeps every block, and helpers that
// make guest engines, voices and records.
#pragma once

#include <cstring>

#include "rex/audio/audio_data.h"
#include "rex/audio/audio_engine.h"
#include "rex/audio/audio_system.h"
#include "rex/audio/voice_mixer.h"
#include "rex/heaps/physical_heap.h"
#include "rex/system/kernel_state.h"
#include "support/guest_test.h"

namespace rex::audio::test {

class AudioTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    system::kernel_state()->set_audio_system(&capture_);
  }
  void TearDown() override {
    GuestTest::TearDown();  // ends the render thread
    system::kernel_state()->set_audio_system(nullptr);
  }

  template <typename T>
  GuestPtr<T> Alloc(uint32_t size = sizeof(T)) {
    uint32_t address = SystemHeapAlloc(size);
    std::memset(GuestToHost(address), 0, size);
    return GuestPtr<T>(address);
  }

  GuestPtr<AudioEngine> CreateEngine() {
    auto out = Alloc<GuestPtr<AudioEngine>>();
    EXPECT_EQ(AudioEngineCreate(out, 0, 16), 0);
    return *out;
  }
  GuestPtr<AudioVoice> CreateFinalVoice(GuestPtr<AudioEngine> engine, uint32_t channels = 6) {
    auto out = Alloc<GuestPtr<AudioVoice>>();
    EXPECT_EQ(AudioEngineVt::CreateFinalVoice(engine, out, channels, 48000, 0, 0, nullptr), 0);
    return *out;
  }
  GuestPtr<GuestWaveFormat> GuestFormat(const WaveFormat& format) {
    auto record = Alloc<GuestWaveFormat>();
    record->formatTag = format.format_tag;
    record->channels = format.channels;
    record->sampleRate = format.sample_rate;
    record->bytesPerSecond = format.bytes_per_second;
    record->blockAlign = format.block_align;
    record->bitsPerSample = format.bits_per_sample;
    record->extraSize = format.extra_size;
    record->validBits = format.valid_bits;
    record->channelMask = format.channel_mask;
    record->subFormat = format.sub_format;
    uint16_t word2, word3;
    std::memcpy(&word2, format.sub_format_tail, 2);
    std::memcpy(&word3, format.sub_format_tail + 2, 2);
    record->subFormatWord2 = word2;
    record->subFormatWord3 = word3;
    std::memcpy(record->subFormatBytes, format.sub_format_tail + 4, 8);
    return record;
  }
  // (engine, out voice, format) through slot +36 with the arguments the middleware passes.
  int32_t CreateSourceVoice(GuestPtr<AudioEngine> engine, const WaveFormat& format, GuestPtr<AudioVoice>* voice) {
    auto out = Alloc<GuestPtr<AudioVoice>>();
    int32_t result = AudioEngineVt::CreateSourceVoice(engine, out, GuestFormat(format), 4, 2.0f, nullptr, nullptr, nullptr);
    *voice = *out;
    return result;
  }
  GuestPtr<AudioBuffer> BufferRecord(uint32_t data, uint32_t bytes, uint32_t loop_count) {
    auto record = Alloc<AudioBuffer>();
    record->byteCount = bytes;
    record->data = GuestPtr<uint8_t>(data);
    record->loopCount = loop_count;
    return record;
  }

  // Lets the render thread make blocks until count are kept (block 0 comes as the thread starts; the
  // fake clock gives one more per 256/48000 s).
  void RenderUntil(size_t count) {
    for (size_t index = capture_.block_count(); index < count; ++index) {
      if (index > 0) {
        ASSERT_TRUE(fake_clock().WaitForBlocked(1));
        fake_clock().Advance(BlockDeadline(index) - fake_clock().Nanoseconds());
      }
      ASSERT_TRUE(capture_.WaitForBlocks(index + 1)) << "block " << index;
    }
  }

  // Sample channel of frame in the captured output.
  float Captured(const std::vector<float>& samples, size_t frame, size_t channel) {
    return samples[frame * kOutputChannels + channel];
  }

  CaptureAudioSystem capture_;
};

}  // namespace rex::audio::test
