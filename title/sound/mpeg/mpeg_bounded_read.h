// Bounded byte access of the bit readers (internal to the decoder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/mpeg/mpeg_decoder.h"

namespace title::sound::detail {

// A byte of the current bit-stream region, or 0 outside it: the bit readers never read outside
// [readBase, readLimit), the current buffer up to the end of the current frame's body.
inline uint32_t BoundedByte(const SndMpegStreamState& s, const uint8_t* p) {
  const uintptr_t off = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(s.readBase);
  const uintptr_t len = reinterpret_cast<uintptr_t>(s.readLimit) - reinterpret_cast<uintptr_t>(s.readBase);
  return off < len ? s.readBase[off] : 0u;
}

// True when the bit reader stands beyond the end of the frame's bytes.
inline bool ReadPastFrameEnd(const SndMpegStreamState& s) {
  const intptr_t past = reinterpret_cast<intptr_t>(s.readPtr) - reinterpret_cast<intptr_t>(s.readLimit);
  return past > 0 || (past == 0 && s.bitIndex > 0);
}

}  // namespace title::sound::detail
