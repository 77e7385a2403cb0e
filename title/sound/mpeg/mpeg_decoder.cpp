// MPEG decoder spine: bit readers, frame decoding, reset and the Xing VBR header; the synthesis
// driver and the output layout of a frame.
#include "sound/mpeg/mpeg_decoder.h"

#include <cstring>

#include "sound/mpeg/mpeg_bounded_read.h"

namespace title::sound {

namespace {

SndMpegStreamState* FirstStreamState(const SndMpegDecoder& d) {
  if (!d.streamStateBlock) return nullptr;
  const uintptr_t a = (reinterpret_cast<uintptr_t>(d.streamStateBlock) + 15) & ~static_cast<uintptr_t>(15);
  return reinterpret_cast<SndMpegStreamState*>(a);
}

int32_t SndStrNCmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    const int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    if (d != 0 || a[i] == 0) return d;
  }
  return 0;
}

uint32_t ReadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

}  // namespace

uint32_t SndMpegDecoder::GetBits(int32_t n) {
  SndMpegStreamState& s = *streamState;
  if (n <= 0) return 0;
  if (n > 17) n = 17;  // the 24-bit window holds at most 17 bits at any position
  const uint8_t* p = s.readPtr;
  const uint32_t w = detail::BoundedByte(s, p) << 16 | detail::BoundedByte(s, p + 1) << 8 | detail::BoundedByte(s, p + 2);
  const uint32_t r = ((w << s.bitIndex) & 0xFFFFFFu) >> (24 - n);
  const int32_t q = s.bitIndex + n;
  s.readPtr += q >> 3;
  s.bitIndex = q & 7;
  return r;
}

uint32_t SndMpegDecoder::GetBitsFast(int32_t n) {
  SndMpegStreamState& s = *streamState;
  if (n < 0) n = 0;
  if (n > 9) n = 9;  // the 16-bit window holds at most 9 bits at any position
  const uint8_t* p = s.readPtr;
  const uint32_t w = detail::BoundedByte(s, p) << 8 | detail::BoundedByte(s, p + 1);
  const uint32_t r = ((w << s.bitIndex) & 0xFFFFu) >> (16 - n);
  const int32_t q = s.bitIndex + n;
  s.readPtr += q >> 3;
  s.bitIndex = q & 7;
  return r;
}

int32_t SndMpegDecoder::Reset() {
  if (!streamState) return 0;
  const int32_t count = streamCount > 1 ? streamCount : 1;
  for (int32_t k = 0; k < count; ++k) {
    SndMpegStreamState& s = streamState[k];
    // The VBR data describes the stream, not the decoding position: kept together with the frame
    // table (the codec's seek reads the three VBR fields after Reset).
    const uint32_t frameCount = s.vbrFrameCount;
    void* const frameTable = s.frameTable;
    uint8_t toc[100];
    std::memcpy(toc, s.vbrToc, sizeof toc);
    const uint8_t countValid = s.vbrFrameCountValid;
    const uint8_t tocValid = s.vbrTocValid;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.vbrFrameCount = frameCount;
    s.frameTable = frameTable;
    std::memcpy(s.vbrToc, toc, sizeof toc);
    s.vbrFrameCountValid = countValid;
    s.vbrTocValid = tocValid;
    s.synthOffset = 1;
    s.previousBodyBytes = -1;
    s.synthBuffers = s.synthStorage;
    s.readPtr = s.bitBuffer[0];
    s.readBase = s.bitBuffer[0];
    s.readLimit = s.bitBuffer[0];
  }
  return 0;
}

int32_t SndMpegDecoder::ParseVbrHeader(const uint8_t* frame, int32_t frameSize, uint8_t* toc, uint32_t* frameCount) {
  if (!frame || frameSize < 4 || !streamState) return kSndMpegBadHeader;
  const bool mpeg1 = (frame[1] >> 3) & 1;
  const bool mono = ((frame[3] >> 6) & 3) == 3;
  int32_t at = mpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
  if (at + 8 > frameSize) return kSndMpegBadHeader;
  if (SndStrNCmp(reinterpret_cast<const char*>(frame + at), "Xing", 4) != 0) return kSndMpegBadHeader;
  const uint32_t vbrFlags = ReadBe32(frame + at + 4);
  const int32_t need = at + 8 + ((vbrFlags & 1) ? 4 : 0) + ((vbrFlags & 2) ? 4 : 0) + ((vbrFlags & 4) ? 100 : 0);
  if (need > frameSize) return kSndMpegBadHeader;  // the header does not fit the frame's bytes
  SndMpegStreamState& s = *streamState;
  at += 8;
  if (vbrFlags & 1) {
    if (frameCount) *frameCount = ReadBe32(frame + at);
    s.vbrFrameCountValid = 1;
    at += 4;
  }
  if (vbrFlags & 2) at += 4;
  if (vbrFlags & 4) {
    if (toc) std::memcpy(toc, frame + at, 100);
    s.vbrTocValid = 1;
  }
  return kSndMpegOk;
}

void SndMpegDecoder::OutputLayout(int32_t* synthChannels, int32_t* stride, int32_t* advance) const {
  const SndMpegStreamState& s = *streamState;
  const int32_t frameCh = s.channels > 2 ? 2 : (s.channels < 1 ? 1 : s.channels);
  const int32_t soundCh = format && format->channels > 0 ? format->channels : frameCh;
  int32_t room = soundCh;  // output channels of the sound from this stream's first channel on
  if (soundCh > 2) {
    const SndMpegStreamState* first = FirstStreamState(*this);
    if (first && streamState >= first && streamState < first + soundCh) room = soundCh - static_cast<int32_t>(streamState - first);
  }
  *synthChannels = frameCh < room ? frameCh : room;
  *stride = soundCh;
  *advance = 32 * soundCh;
}

void SndMpegDecoder::SilenceFrame(int16_t* out, int32_t samplesPerChannel) {
  SndMpegStreamState& s = *streamState;
  if (out) {
    int32_t ch, stride, advance;
    OutputLayout(&ch, &stride, &advance);
    for (int32_t n = 0; n < samplesPerChannel; ++n)
      for (int32_t c = 0; c < ch; ++c) out[n * stride + c] = 0;
  }
  // The damaged frame leaves no history behind: the next frame starts from silence, as after a reset
  // (the bit reservoir, the offsets and the stream's layer are kept).
  std::memset(s.synthStorage, 0, sizeof s.synthStorage);
  std::memset(s.l3Overlap, 0, sizeof s.l3Overlap);
}

int32_t SndMpegDecoder::DecodeFrame(const uint8_t* frame, int16_t* out, int32_t* outBytes, int32_t frameSize) {
  if (!streamState) return kSndMpegInvalidArg;
  SndMpegStreamState& s = *streamState;
  // 1. Header.
  if (s.pendingFrameBytes == 0) {
    if (!frame || (frameSize >= 0 && frameSize < 4)) return kSndMpegBadHeader;
    const int32_t r = DecodeHeader(frame, nullptr, nullptr, nullptr);
    if (r != 0) return r;
  }
  const int32_t body = s.pendingFrameBytes;
  if (!frame || body < 0 || body > kSndMpegMaxFrameBodyBytes || (frameSize >= 0 && frameSize < 4 + body)) {
    s.pendingFrameBytes = 0;  // not decodable: the frame's bytes are missing
    return kSndMpegBadHeader;
  }
  // 2./3. Body into the next bit-stream buffer.
  uint8_t* const buffer = s.bitBuffer[s.bufferSelect];
  s.bufferSelect ^= 1;
  s.readPtr = buffer + kSndMpegHeadRoom;
  s.bitIndex = 0;
  std::memcpy(s.readPtr, frame + 4, static_cast<size_t>(body));
  s.readBase = buffer;
  s.readLimit = buffer + kSndMpegHeadRoom + body;
  // 4. CRC word, not verified.
  if (s.errorProtection) GetBits(16);
  // 5. Layer.
  int32_t result = 0;
  int32_t samples = 0;
  int32_t produced = 0;
  if (s.layer == 2) {
    samples = 1152;
    result = DecodeLayer2(out, &produced);
  } else if (s.layer == 3) {
    samples = s.lsf ? 576 : 1152;
    result = DecodeLayer3(out, &produced);
  }
  // A damaged frame yields silence for the frame's whole duration; decoding goes on with the next.
  if (result != 0) {
    SilenceFrame(out, samples);
    produced = s.channels * 2 * samples;
  }
  if (samples && outBytes) *outBytes = produced;
  // 6. Bookkeeping.
  s.previousBodyBytes = body;
  s.pendingFrameBytes = 0;
  return result;
}

int32_t SndMpegDecoder::Synthesize(int16_t* out, const float* subbands, int32_t channelCount,
                                   int32_t outChannelStride) {
  SndMpegStreamState& s = *streamState;
  s.synthOffset = (s.synthOffset - 1) & 15;
  if (!out) return kSndMpegInvalidArg;
  const int32_t off = s.synthOffset;
  const int32_t odd = off & 1;
  const int32_t next = odd ? off : off + 1;
  if (channelCount > 2) channelCount = 2;  // the stream state holds two channels of history
  // Runs channel c's matrixing into its synthesis buffer and gives the half its window reads.
  const auto matrix = [&](int32_t c) -> const float* {
    float* const h0 = s.synthBuffers + 576 * c;
    float* const h1 = h0 + 288;
    const float* sub = nullptr;
    if (s.layer == 2) sub = subbands + 128 * c;
    else if (s.layer == 3) sub = subbands + 576 * c;
    if (sub) SynthMatrix((odd ? h1 : h0) + ((off + odd) & 15), (odd ? h0 : h1) + next, sub);
    return odd ? h0 : h1;
  };
  if (channelCount == 2 && outChannelStride == 2) {
    // Both channels' matrixing, then both windows written together (the channels share no data, so
    // this gives what the per-channel order gives).
    const float* const left = matrix(0);
    const float* const right = matrix(1);
    SynthWindowPair(left, right, next, out);
    return kSndMpegOk;
  }
  for (int32_t c = 0; c < channelCount; ++c) SynthWindow(matrix(c), next, outChannelStride, out + c);
  return kSndMpegOk;
}

}  // namespace title::sound
