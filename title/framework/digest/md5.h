// The message digest behind the data-file signature: the four-round 128-bit digest with 32-bit words
// read and written most significant byte first (so its values differ from the little-endian form).
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/title_function.h"

namespace title::framework {

struct Md5Context {
  rex::be<uint32_t> state[4];  // chaining words A, B, C, D
  rex::be<uint32_t> count[2];  // message length in bits mod 2^64: low half, then high half
  uint8_t buffer[64];          // the block being filled; (count[0] / 8) % 64 bytes wait here
};
GUEST_FIELD(Md5Context, state, 0);
GUEST_FIELD(Md5Context, count, 16);
GUEST_FIELD(Md5Context, buffer, 24);
GUEST_SIZE(Md5Context, 88);

inline constexpr uint32_t kMd5DigestSize = 16;

TITLE_FUNCTION_AUTO(void, Md5Init, (rex::GuestPtr<Md5Context> context));
TITLE_FUNCTION_AUTO(void, Md5Update, (rex::GuestPtr<Md5Context> context, rex::GuestPtr<uint8_t> bytes, uint32_t length));
// Writes the 16 digest bytes and clears the whole context.
TITLE_FUNCTION_AUTO(void, Md5Final, (rex::GuestPtr<uint8_t> digest, rex::GuestPtr<Md5Context> context));
// One compression of a 64-byte block into the chaining words.
TITLE_FUNCTION_AUTO(void, Md5Transform, (rex::GuestPtr<Md5Context> context, rex::GuestPtr<uint8_t> block));

}  // namespace title::framework
