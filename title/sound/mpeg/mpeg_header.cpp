// MPEG audio frame header decoding (ISO/IEC 11172-3, 2.4.2.3) and the layer II table choice.
#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/mpeg_tables.h"

namespace title::sound {

namespace {

constexpr int32_t kSampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Bit rates in kbit/s, [lsf][layer - 1][index] (ISO/IEC 11172-3, ISO/IEC 13818-3).
constexpr int32_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

}  // namespace

void SndMpegDecoder::SelectLayer2Table() {
  SndMpegStreamState& s = *streamState;
  int table = 4;
  if (s.lsf != 1) {
    int row = 2 * s.sampleRateIndex + 2 - s.channels;
    if (row < 0) row = 0;
    if (row > 5) row = 5;
    table = SndMpegL2TableSelect[row][s.bitRateIndex & 15];
  }
  s.layer2AllocTable = SndMpegL2AllocTables[table];
  s.layer2SubbandLimit = SndMpegL2SubbandLimits[table];
}

int32_t SndMpegDecoder::DecodeHeader(const uint8_t* headerBytes, int32_t* outSampleRate, int32_t* outChannels,
                                     int32_t* outFrameBytes) {
  if (!streamState || !headerBytes) return kSndMpegInvalidArg;
  SndMpegStreamState& s = *streamState;
  const uint32_t h = static_cast<uint32_t>(headerBytes[0]) << 24 | static_cast<uint32_t>(headerBytes[1]) << 16 |
                     static_cast<uint32_t>(headerBytes[2]) << 8 | headerBytes[3];
  // 1./2. Sync.
  s.header = h;
  if ((h & 0xFFE00000u) != 0xFFE00000u) return kSndMpegBadHeader;
  // 3. Version.
  if (h & (1u << 20)) {
    s.lsf = 1 - static_cast<int32_t>((h >> 19) & 1);
    s.mpeg25 = 0;
  } else {
    if (h & (1u << 19)) return kSndMpegBadHeader;
    s.lsf = 1;
    s.mpeg25 = 1;
  }
  // 4. Layer.
  s.layer = 4 - static_cast<int32_t>((h >> 17) & 3);
  if (s.layer != 2 && s.layer != 3) return kSndMpegBadHeader;
  // 5. Layer lock.
  if (s.lockedLayer == 0) s.lockedLayer = s.layer;
  if (s.layer != s.lockedLayer) return kSndMpegBadHeader;
  // 6./7. Sampling frequency.
  const int32_t sf = static_cast<int32_t>((h >> 10) & 3);
  if (sf == 3) return kSndMpegBadHeader;
  s.sampleRateIndex = s.mpeg25 ? sf + 6 : sf + 3 * s.lsf;
  const int32_t sampleRate = kSampleRates[s.sampleRateIndex];
  if (outSampleRate) *outSampleRate = sampleRate;
  // 8. Fields.
  s.errorProtection = 1 - static_cast<int32_t>((h >> 16) & 1);
  s.bitRateIndex = static_cast<int32_t>((h >> 12) & 15);
  s.padding = static_cast<int32_t>((h >> 9) & 1);
  s.privateBit = static_cast<int32_t>((h >> 8) & 1);
  s.mode = static_cast<int32_t>((h >> 6) & 3);
  s.modeExtension = static_cast<int32_t>((h >> 4) & 3);
  s.copyright = static_cast<int32_t>((h >> 3) & 1);
  s.original = static_cast<int32_t>((h >> 2) & 1);
  s.emphasis = static_cast<int32_t>(h & 3);
  s.channels = s.mode == 3 ? 1 : 2;
  // 9. Free format and the forbidden index.
  if (s.bitRateIndex == 0 || s.bitRateIndex == 15) return kSndMpegBadHeader;
  // 10. Layer II plausibility.
  if (s.layer == 2) {
    if (!(flags & 0x2u)) {
      const int32_t r = kBitRates[s.lsf][1][s.bitRateIndex];
      if (s.mode == 3) {
        if (r >= 224) return kSndMpegBadHeader;
      } else if (r == 32 || r == 48 || r == 56 || r == 80) {
        return kSndMpegBadHeader;
      }
    }
    if (s.mode != 1 && s.modeExtension != 0) return kSndMpegBadHeader;
  }
  // 11. Channels.
  if (outChannels) {
    *outChannels = s.channels;
  } else {
    const int32_t described = format ? format->channels : s.channels;
    if (s.channels != described && streamCount == 0) return kSndMpegBadHeader;
  }
  // 12. Frame length.
  int32_t n;
  if (s.layer == 2) {
    SelectLayer2Table();
    s.jointStereoBound = s.mode == 1 ? 4 * s.modeExtension + 4 : s.layer2SubbandLimit;
    n = kBitRates[s.lsf][1][s.bitRateIndex] * 144000 / sampleRate;
  } else {
    n = kBitRates[s.lsf][2][s.bitRateIndex] * 144000 / (sampleRate << s.lsf);
  }
  // 13. Body size. Bodies that do not fit the codec's frame buffer and the decoder's bit-stream buffer
  // (layer II at MPEG-2.5 rates and high bit rates) are refused as well.
  s.frameBytes = n + s.padding - 4;
  if (s.frameBytes < 16 || s.frameBytes > kSndMpegMaxFrameBodyBytes) return kSndMpegBadHeader;
  // 14./15.
  s.pendingFrameBytes = s.frameBytes;
  if (outFrameBytes) {
    int32_t reported = s.frameBytes;
    if (flags & 0x2u) {
      if (format && format->channels > 2) {
        reported = ((s.frameBytes + 19) & ~15) - 4;
      } else if (s.layer == 3) {
        if (flags & 0x8u) reported = ((s.frameBytes + 5) & ~1) - 4;
        else if (flags & 0x80u) reported = ((s.frameBytes + 7) & ~3) - 4;
      }
    }
    *outFrameBytes = reported;
  }
  return kSndMpegOk;
}

}  // namespace title::sound
