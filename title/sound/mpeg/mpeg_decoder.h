// MPEG audio decoder of the sound middleware: layers II and III of MPEG-1, MPEG-2 (lower sampling
// frequencies) and MPEG-2.5, decoded into interleaved signed 16-bit PCM (ISO/IEC 11172-3 and
// ISO/IEC 13818-3).
//
// Native C++ in host byte order: the records below are plain host structs, the decoder works on the
// buffers it is given and on its stream states, and it allocates nothing per frame.
//
// Each elementary stream has a SndMpegStreamState: its bit-stream buffers, synthesis and overlap
// history, and the fields of the last parsed frame header. SndMpegDecoder is the codec instance the
// operations run on; synthesis is done in two stages, SynthMatrix (matrixing) and SynthWindow
// (windowing and PCM output).
#pragma once

#include <cstddef>
#include <cstdint>

namespace title::sound {

// Result codes of the middleware met by the decoder.
inline constexpr int32_t kSndMpegOk = 0;
inline constexpr int32_t kSndMpegBadData = 19;     // invalid layer III / layer II stream data
inline constexpr int32_t kSndMpegBadHeader = 25;   // undecodable frame header, no Xing VBR header
inline constexpr int32_t kSndMpegInvalidArg = 37;  // null output pointer

// Sizes fixed by the data model.
inline constexpr int32_t kSndMpegHeadRoom = 512;          // reservoir room in front of a body
inline constexpr int32_t kSndMpegMaxBodyBytes = 1792;     // room for a body behind the head room
inline constexpr int32_t kSndMpegBitBufferBytes = kSndMpegHeadRoom + kSndMpegMaxBodyBytes;
// The codec's frame buffer holds 1,792 bytes including the 4 header bytes, so a header announcing
// a longer body is refused by the header parser.
inline constexpr int32_t kSndMpegMaxFrameBodyBytes = kSndMpegMaxBodyBytes - 4;

// The part of the sound's format record that the decoder reads: its total output channel count.
struct SndMpegSoundFormat {
  int32_t channels = 0;
};

// One entry of a layer II allocation table: {bits, d} (ISO/IEC 11172-3 Table B.2 and
// Table B.4).
struct SndMpegL2AllocEntry {
  int16_t bits;
  int16_t d;
};

// The state of one elementary stream. 16-byte aligned; zeroed by Reset.
struct alignas(16) SndMpegStreamState {
  uint8_t bitBuffer[2][kSndMpegBitBufferBytes];
  alignas(16) float synthStorage[2 * 576];
  float* synthBuffers;  // start of synthStorage
  alignas(16) float l3Overlap[2][2][576];
  // Fields of the last parsed frame header and the values derived from it.
  int32_t pendingFrameBytes;  // body size of a parsed, not yet decoded frame; 0 = none
  int32_t previousBodyBytes;  // body size of the last decoded frame; -1 after Reset
  const SndMpegL2AllocEntry* layer2AllocTable;
  int32_t channels;
  int32_t jointStereoBound;
  int32_t layer2SubbandLimit;
  int32_t lsf;
  int32_t mpeg25;
  int32_t layer;
  int32_t errorProtection;
  int32_t bitRateIndex;
  int32_t sampleRateIndex;
  int32_t padding;
  int32_t privateBit;
  int32_t mode;
  int32_t modeExtension;
  int32_t copyright;
  int32_t original;
  int32_t emphasis;
  int32_t frameBytes;
  uint32_t header;
  int32_t bufferSelect;
  int32_t synthOffset;
  int32_t bitIndex;
  uint8_t* readPtr;
  int32_t l3OverlapSelect[2];
  int32_t lockedLayer;
  uint32_t vbrFrameCount;
  void* frameTable;
  uint8_t vbrToc[100];
  uint8_t vbrFrameCountValid;
  uint8_t vbrTocValid;
  // Hardening: the bytes the bit readers may read, [readBase,
  // readLimit): the current bit-stream buffer up to the end of the current frame's body. Bits
  // beyond it read as zero bits; Reset and DecodeFrame keep them current.
  const uint8_t* readBase;
  const uint8_t* readLimit;
};

// Side information of one layer III granule and channel. The gain references are
// element indices into SndMpegL3GainPow2; a stage adds its offset and clamps to the table.
struct SndMpegL3GranuleInfo {
  int32_t scfsi;
  uint32_t part23Length;
  uint32_t bigValues;
  uint32_t scalefacCompress;
  uint32_t blockType;
  uint32_t mixedBlockFlag;
  uint32_t tableSelect[3];
  uint32_t shortBandEnd[3];
  uint32_t longBandEnd;
  uint32_t activeSubbands;
  uint32_t region1Start;
  uint32_t region2Start;
  uint32_t preflag;
  uint32_t scalefacScale;
  uint32_t count1TableSelect;
  int32_t windowGainEntry[3];
  int32_t gainEntry;
};

struct SndMpegL3SideInfo {
  int32_t mainDataBegin;
  int32_t privateBits;
  SndMpegL3GranuleInfo granule[2][2];  // [channel][granule]
};

// The MPEG codec instance that every decoder operation receives (the fields the decoder uses).
struct SndMpegDecoder {
  const SndMpegSoundFormat* format = nullptr;  // the sound's format record (may be null)
  uint32_t flags = 0;                          // codec flag word (bit 0x2: container-padded frames)
  SndMpegStreamState* streamState = nullptr;   // the stream state the next operation works on
  void* streamStateBlock = nullptr;            // the allocation holding the stream states
  int32_t streamCount = 0;                     // number of stream states; 0 counts as 1

  // Parses the 4 header bytes into the current stream state; 0 or 25.
  int32_t DecodeHeader(const uint8_t* headerBytes, int32_t* outSampleRate, int32_t* outChannels,
                       int32_t* outFrameBytes);
  // Decodes one frame of the current stream state into out. frameSize, when not
  // negative, is the number of bytes readable at frame (header included); a frame shorter than its
  // header announces is then refused with 25 before anything is touched.
  int32_t DecodeFrame(const uint8_t* frame, int16_t* out, int32_t* outBytes, int32_t frameSize = -1);
  int32_t Reset();
  // Xing VBR header of the first frame. frameSize: bytes readable at frame (header included); the
  // header is looked for only inside them.
  int32_t ParseVbrHeader(const uint8_t* frame, int32_t frameSize, uint8_t* toc, uint32_t* frameCount);

  // Bit readers.
  uint32_t GetBits(int32_t n);
  uint32_t GetBitsFast(int32_t n);

  // Synthesis: the driver, matrixing and windowing.
  int32_t Synthesize(int16_t* out, const float* subbands, int32_t channelCount, int32_t outChannelStride);
  static void SynthMatrix(float* out0, float* out1, const float* samples);
  static void SynthWindow(const float* half, int32_t column, int32_t stride, int16_t* out);
  // SynthWindow of both channels of a slot into stereo-interleaved output (stride 2, channel 0 at out).
  static void SynthWindowPair(const float* half0, const float* half1, int32_t column, int16_t* out);

  // Layer II.
  void SelectLayer2Table();
  int32_t DecodeLayer2(int16_t* out, int32_t* outBytes);
  int32_t ReadLayer2Allocation(int32_t* allocation, int32_t* scaleFactors);
  void DequantizeLayer2(const int32_t* allocation, float* samples, const int32_t* scaleFactors, int32_t part);

  // Layer III.
  int32_t DecodeLayer3(int16_t* out, int32_t* outBytes);
  int32_t ReadSideInfoMpeg1(SndMpegL3SideInfo* sideInfo, int32_t channels, int32_t msStereo, int32_t sampleRateRow);
  int32_t ReadSideInfoLsf(SndMpegL3SideInfo* sideInfo, int32_t channels, int32_t msStereo, int32_t sampleRateRow);
  void ReadScaleFactorsMpeg1(int32_t* scaleFactors, SndMpegL3GranuleInfo* granuleInfo, int32_t* bitsOut);
  void ReadScaleFactorsLsf(int32_t* scaleFactors, SndMpegL3GranuleInfo* granuleInfo, int32_t intensityChannel,
                           int32_t* bitsOut);
  int32_t DecodeSpectrum(float* values, const int32_t* scaleFactors, SndMpegL3GranuleInfo* granuleInfo,
                         int32_t sampleRateRow, int32_t part2Bits);
  int32_t DecodeSpectrumMidSide(float* values, const int32_t* scaleFactors, SndMpegL3GranuleInfo* granuleInfo,
                                int32_t sampleRateRow, int32_t part2Bits);
  void IntensityStereo(float* values, const int32_t* scaleFactors, const SndMpegL3GranuleInfo* granuleInfo,
                       int32_t sampleRateRow, int32_t msStereo, int32_t lsf);
  int32_t AliasReduce(float* values, const SndMpegL3GranuleInfo* granuleInfo);
  void HybridFilter(float* input, float* output, int32_t channel, const SndMpegL3GranuleInfo* granuleInfo);

  // Helpers of this implementation.
  // The output layout of the current frame: channels to synthesise, interleave step, and the
  // samples the output position advances per time slot. Keeps every write inside the frame's
  // output region, whatever the header's mode and the format's channel count.
  void OutputLayout(int32_t* synthChannels, int32_t* stride, int32_t* advance) const;
  // Clears the frame's output region and the stream's filter-bank history after a damaged frame.
  void SilenceFrame(int16_t* out, int32_t samplesPerChannel);
};

// One-time table set-up, in this order: synthesis tables, layer II tables, layer III tables with a
// subband limit of 32. Safe to call from several threads; builds the tables once.
void InitDecoderTables();
int32_t InitSynthTables();
int32_t InitLayer2Tables();
int32_t InitLayer3Tables(int32_t subbandLimit);
// Hybrid filter bank transforms (IMDCT, windowing and overlap-add).
void Imdct36(float* x, const float* previous, float* next, const float* window, float* out);
void Imdct12(float* x, const float* previous, float* next, const float* window, float* out);

}  // namespace title::sound
