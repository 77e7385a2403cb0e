// libFuzzer target over the MPEG audio frame decoder (title/sound/mpeg): the input is a stream of
// frames, decoded as the middleware's codec drives the decoder. Run under ASan/UBSan
// (-DVESK_SANITIZE=ON): any read outside the frame's bytes and bit-stream buffers, any write outside the
// frame's output region, and any undefined behaviour is a finding.
//
// Input: byte 0 picks the set-up (sound channels 1, 2 or 4 with two interleaved stream states, codec
// flags, whether the codec parses each header itself), then frames follow as they would in a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

using namespace title::sound;

namespace {

struct Setup {
  SndMpegStreamState* states;  // 4 stream states
  void* block;
  Setup() {
    InitDecoderTables();
    block = std::aligned_alloc(16, 4 * sizeof(SndMpegStreamState));
    states = static_cast<SndMpegStreamState*>(block);
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  data += 1;
  size -= 1;

  static const int32_t kSoundChannels[4] = {1, 2, 2, 4};
  SndMpegSoundFormat format{kSoundChannels[mode & 3]};
  SndMpegDecoder d;
  d.format = &format;
  d.flags = (mode & 4) ? 0x2u | ((mode & 8) ? 0x8u : 0x80u) : 0u;
  d.streamStateBlock = setup.block;
  d.streamCount = format.channels > 2 ? format.channels : 0;
  std::memset(static_cast<void*>(setup.states), 0, 4 * sizeof(SndMpegStreamState));
  d.streamState = setup.states;
  d.Reset();
  // With 4 output channels, the second stereo stream (state 2) writes at output channel 2.
  const int stream = format.channels == 4 && (mode & 0x10) ? 2 : 0;
  d.streamState = setup.states + stream;
  const bool codecParses = (mode & 0x20) != 0;

  const int32_t outSamples = 1152 * format.channels;
  std::vector<int16_t> out(static_cast<size_t>(outSamples));

  // The first frame may carry a Xing VBR header.
  uint8_t toc[100];
  uint32_t frames = 0;
  d.ParseVbrHeader(data, static_cast<int32_t>(size), toc, &frames);

  size_t pos = 0;
  int decoded = 0;
  while (pos + 4 <= size && decoded < 64) {
    const int32_t remaining = static_cast<int32_t>(size - pos);
    int32_t bytes = -1;
    int32_t result;
    int32_t body = 0;
    if (codecParses) {
      int32_t rate = 0, ch = 0;
      if (d.DecodeHeader(data + pos, &rate, &ch, &body) != 0) {
        d.streamState->lockedLayer = (mode & 0x40) ? 0 : d.streamState->lockedLayer;
        ++pos;
        continue;
      }
      body = d.streamState->pendingFrameBytes;
    }
    result = d.DecodeFrame(data + pos, out.data() + stream, &bytes, remaining);
    Check(result == 0 || result == kSndMpegBadData || result == kSndMpegBadHeader || result == kSndMpegInvalidArg);
    if (result == kSndMpegBadHeader) {
      ++pos;
      continue;
    }
    // Output accounting: frame channels x 2 bytes x samples (1152 or 576) per channel.
    Check(bytes == 2304 || bytes == 4608 || bytes == 1152);
    const SndMpegStreamState& s = *d.streamState;
    Check(s.bitIndex >= 0 && s.bitIndex < 8 && s.synthOffset >= 0 && s.synthOffset < 16);
    Check(s.bufferSelect == 0 || s.bufferSelect == 1);
    Check(s.pendingFrameBytes == 0);
    body = s.previousBodyBytes;
    pos += 4 + static_cast<size_t>(body > 0 ? body : 0);
    ++decoded;
  }
  return 0;
}
