#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "rex/audio/xma_decoder.h"
#include "rex/log.h"

namespace rex::audio {
namespace {

int16_t ToPcm16(float sample) {
  if (!(sample == sample)) return 0;  // NaN
  float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lrintf(scaled));
}

class LibavXmaDecoder final : public XmaStreamDecoder {
 public:
  ~LibavXmaDecoder() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }

  XmaDecoderError Open(uint32_t sample_rate, uint32_t channels) {
    // The library's own messages about damaged packets would flood the console; a failed stream is
    // reported once by the playback object instead.
    static const bool quiet = [] {
      av_log_set_level(AV_LOG_QUIET);
      return true;
    }();
    (void)quiet;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_XMA2);
    if (!codec) return XmaDecoderError::kUnavailable;
    context_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!context_ || !packet_ || !frame_) return XmaDecoderError::kOutOfMemory;
    channels_ = channels;
    context_->sample_rate = static_cast<int>(sample_rate);
    av_channel_layout_default(&context_->ch_layout, static_cast<int>(channels));
    context_->block_align = static_cast<int>(kXmaPacketBytes);
    // The 34-byte stream description the decoder reads (little-endian): one stream, no channel mask.
    constexpr int kDescriptionBytes = 34;
    context_->extradata = static_cast<uint8_t*>(av_mallocz(kDescriptionBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context_->extradata) return XmaDecoderError::kOutOfMemory;
    context_->extradata_size = kDescriptionBytes;
    context_->extradata[0] = 1;  // stream count
    int result = avcodec_open2(context_, codec, nullptr);
    if (result == AVERROR(ENOMEM)) return XmaDecoderError::kOutOfMemory;
    if (result < 0) {
      RuntimeLog().error("XMA decoder: libavcodec refused a stream of {} Hz, {} channels ({})", sample_rate,
                         channels, result);
      return XmaDecoderError::kUnavailable;
    }
    return XmaDecoderError::kNone;
  }

  bool Decode(const uint8_t* packet, std::vector<int16_t>& out) override {
    if (av_new_packet(packet_, static_cast<int>(kXmaPacketBytes)) < 0) return false;
    std::memcpy(packet_->data, packet, kXmaPacketBytes);
    int result = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (result < 0) return false;
    for (;;) {
      result = avcodec_receive_frame(context_, frame_);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      Append(out);
      av_frame_unref(frame_);
    }
  }

  void Reset() override { avcodec_flush_buffers(context_); }

 private:
  void Append(std::vector<int16_t>& out) const {
    const int frames = frame_->nb_samples;
    const int channels = std::min<int>(frame_->ch_layout.nb_channels, static_cast<int>(channels_));
    if (frames <= 0 || channels <= 0) return;
    const size_t first = out.size();
    out.resize(first + static_cast<size_t>(frames) * channels_, 0);
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame_->format));
    const bool is_float = frame_->format == AV_SAMPLE_FMT_FLTP || frame_->format == AV_SAMPLE_FMT_FLT;
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frames; ++i) {
        int16_t value;
        if (is_float) {
          const float* data = planar ? reinterpret_cast<const float*>(frame_->extended_data[c])
                                     : reinterpret_cast<const float*>(frame_->extended_data[0]) + c;
          value = ToPcm16(data[planar ? i : i * frame_->ch_layout.nb_channels]);
        } else {
          const int16_t* data = planar ? reinterpret_cast<const int16_t*>(frame_->extended_data[c])
                                       : reinterpret_cast<const int16_t*>(frame_->extended_data[0]) + c;
          value = data[planar ? i : i * frame_->ch_layout.nb_channels];
        }
        out[first + static_cast<size_t>(i) * channels_ + c] = value;
      }
    }
  }

  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  uint32_t channels_ = 0;
};

}  // namespace

std::unique_ptr<XmaStreamDecoder> MakeLibavXmaDecoder(uint32_t sample_rate, uint32_t channels, XmaDecoderError& error) {
  auto decoder = std::make_unique<LibavXmaDecoder>();
  error = decoder->Open(sample_rate, channels);
  if (error != XmaDecoderError::kNone) return nullptr;
  return decoder;
}

}  // namespace rex::audio
