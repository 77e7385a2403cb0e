// The decoder behind each stream of an XMA playback object: 2048-byte packets in, interleaved 16-bit
// samples (host byte order) out. The default decoder is libavcodec's; tests put a decoder of their own
// behind the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rex::audio {

inline constexpr uint32_t kXmaPacketBytes = 2048;

class XmaStreamDecoder {
 public:
  virtual ~XmaStreamDecoder() = default;
  // Decodes one packet and appends what it gives to out (interleaved, the stream's channels). False
  // when the packet cannot be decoded: the stream has failed.
  virtual bool Decode(const uint8_t* packet, std::vector<int16_t>& out) = 0;
  // Forgets every packet seen so far: the next packet starts a new stream.
  virtual void Reset() = 0;
};

enum class XmaDecoderError { kNone, kUnavailable, kOutOfMemory };

// Makes the decoder of one stream (sample rate, 1 or 2 channels); on failure null with the reason.
using XmaDecoderFactory =
    std::function<std::unique_ptr<XmaStreamDecoder>(uint32_t sample_rate, uint32_t channels, XmaDecoderError& error)>;

// libavcodec's decoder (kUnavailable when the library has none).
std::unique_ptr<XmaStreamDecoder> MakeLibavXmaDecoder(uint32_t sample_rate, uint32_t channels, XmaDecoderError& error);

// The factory that playback objects created from now on use; an empty one restores libavcodec's.
void SetXmaDecoderFactory(XmaDecoderFactory factory);

}  // namespace rex::audio
