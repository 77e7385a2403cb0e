// The C runtime's streams over the console's file calls (and so over the virtual file system).
//
// A stream is a small guest record holding a marker and the index of its host side, which keeps the
// file handle and the buffers. Modes: r, w, a, r+, w+, a+, each optionally with b (binary) or t (text,
// the default). In text mode a CR LF pair reads as LF; writes go out unchanged in both modes. A call
// on a null, closed or unknown stream is refused and logged: reads give 0 (or -1 for scans), the
// end-of-file test says yes. A path outside the devices cannot be opened (null, logged).
#pragma once

#include <cstdint>

#include "rex/crt.h"
#include "rex/crt/format.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::crt {

struct Stream {
  be<uint32_t> marker;  // kStreamMarker while open
  be<uint32_t> index;   // the host side's slot
};
GUEST_FIELD(Stream, marker, 0);
GUEST_FIELD(Stream, index, 4);
GUEST_SIZE(Stream, 8);

inline constexpr uint32_t kStreamMarker = 0x5354524D;  // "STRM"
inline constexpr int32_t kEndOfFile = -1;
inline constexpr int32_t kSeekSet = 0;
inline constexpr int32_t kSeekCur = 1;
inline constexpr int32_t kSeekEnd = 2;

// Null when the file cannot be opened or the mode is not one of the above.
TITLE_FUNCTION(0x825FA680, GuestPtr<Stream>, CrtFopen, (GuestPtr<char> path, GuestPtr<char> mode));
// Writes what is buffered and closes; 0, or -1 (also for a stream that is not open).
TITLE_FUNCTION(0x825FA740, int32_t, CrtFclose, (GuestPtr<Stream> stream));
// Non-zero once a read has met the end of the file.
TITLE_FUNCTION(0x825FF0A0, int32_t, CrtFeof, (GuestPtr<Stream> stream));
// Whole elements read or written.
TITLE_FUNCTION_AUTO(uint32_t, CrtFread, (uint32_t buffer, uint32_t size, uint32_t count, GuestPtr<Stream> stream));
TITLE_FUNCTION_AUTO(uint32_t, CrtFwrite, (uint32_t buffer, uint32_t size, uint32_t count, GuestPtr<Stream> stream));
// 0, or -1 (a position before the start, or a bad origin).
TITLE_FUNCTION_AUTO(int32_t, CrtFseek, (GuestPtr<Stream> stream, int32_t offset, int32_t origin));
TITLE_FUNCTION_AUTO(int32_t, CrtFtell, (GuestPtr<Stream> stream));
// At most count - 1 characters, up to and with the first line feed, and a terminator; null when the
// end came before any character.
TITLE_FUNCTION_AUTO(GuestPtr<char>, CrtFgets, (GuestPtr<char> buffer, int32_t count, GuestPtr<Stream> stream));
TITLE_FUNCTION_AUTO(int32_t, CrtFflush, (GuestPtr<Stream> stream));
// Variadic after the format, as the formatting entries.
TITLE_FUNCTION_AUTO(int32_t, CrtFprintf, (GuestPtr<Stream> stream, GuestPtr<char> format));
TITLE_FUNCTION(0x82601F90, int32_t, CrtFscanf, (GuestPtr<Stream> stream, GuestPtr<char> format));

// Typed forms for native callers.
int32_t StreamPrintf(GuestPtr<Stream> stream, GuestPtr<char> format, FormatArgs& args);
int32_t StreamScan(GuestPtr<Stream> stream, GuestPtr<char> format, FormatArgs& args);
// Streams open now (for tests and shutdown checks).
size_t OpenStreamCount();

}  // namespace rex::crt
