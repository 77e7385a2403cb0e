// SHA-1 digests for the title. The title keeps a digest state record of its own (on its stack or in an
// object); the record holds only a marker and the index of a host digest context, like the critical
// sections keep their state beside the records.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

// Bytes of a SHA-1 digest.
inline constexpr uint32_t kShaDigestSize = 20;

// The state record the title reserves for one digest. Its size is what callers reserve: room for a
// digest's running words, byte count and one input block, though only the first two words are used.
struct ShaState {
  be<uint32_t> marker;   // kShaStateMarker while a digest is running
  be<uint32_t> context;  // index of the host digest context
  Pad<80> reserved;      // untouched
};
GUEST_FIELD(ShaState, marker, 0);
GUEST_FIELD(ShaState, context, 4);
GUEST_SIZE(ShaState, 88);

inline constexpr uint32_t kShaStateMarker = 0x53484131;  // "SHA1"

// Starts a digest in the record; a record whose digest is still running starts afresh.
TITLE_FUNCTION_AUTO(void, XeCryptShaInit, (GuestPtr<ShaState> state));
// Adds size bytes at input to the digest. A record without a running digest, or a range that leaves the
// guest space, is logged and changes nothing.
TITLE_FUNCTION_AUTO(void, XeCryptShaUpdate, (GuestPtr<ShaState> state, GuestPtr<uint8_t> input, uint32_t size));
// Writes the first min(size, 20) bytes of the digest to output and ends the digest (the record no longer
// holds one). A record without a running digest is logged and nothing is written.
TITLE_FUNCTION_AUTO(void, XeCryptShaFinal, (GuestPtr<ShaState> state, GuestPtr<uint8_t> output, uint32_t size));

// Host digest contexts in use (tests).
size_t LiveShaContexts();

}  // namespace rex::kernel
