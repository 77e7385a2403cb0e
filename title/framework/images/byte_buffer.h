// The framework's growable buffer of bits: values are appended at a write position and read back from
// a read position, both counted in bits, least significant bit first. The layout is complete.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/containers/vector.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct ByteBuffer {
  be<uint32_t> vtable;
  rex::stl::GuestVector<uint8_t> bytes;
  be<int32_t> bitCount;       // the highest write position reached
  be<int32_t> readPosition;   // in bits from the first byte
  be<int32_t> writePosition;  // in bits from the first byte
};
GUEST_FIELD(ByteBuffer, vtable, 0);
GUEST_FIELD(ByteBuffer, bytes, 4);
GUEST_FIELD(ByteBuffer, bytes.untyped.first, 16);
GUEST_FIELD(ByteBuffer, bytes.untyped.last, 20);
GUEST_FIELD(ByteBuffer, bitCount, 28);
GUEST_FIELD(ByteBuffer, readPosition, 32);
GUEST_FIELD(ByteBuffer, writePosition, 36);
GUEST_SIZE(ByteBuffer, 40);

inline constexpr uint32_t kByteBufferVtable = 0x82065E0C;

TITLE_IMPORT(0x824B6990, void, ByteBufferConstruct, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x824B63B8, void, ByteBufferDestruct, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x824B6198, uint32_t, ByteBufferReadBoolean, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x824B5FD8, uint32_t, ByteBufferReadByte, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x824B6B48, void, ByteBufferWriteNumBits, (GuestPtr<ByteBuffer> buffer, int32_t value, int32_t bits));
TITLE_IMPORT(0x837FE600, int32_t, ByteBufferReadNumBits,
             (GuestPtr<ByteBuffer> buffer, int32_t bits, uint32_t isSigned));
TITLE_IMPORT(0x824B6A90, void, ByteBufferWriteByte, (GuestPtr<ByteBuffer> buffer, uint32_t value));
TITLE_IMPORT(0x837FE608, void, ByteBufferWriteBoolean, (GuestPtr<ByteBuffer> buffer, uint32_t value));
TITLE_IMPORT(0x837FE60C, void, ByteBufferWriteLong, (GuestPtr<ByteBuffer> buffer, int32_t value));
TITLE_IMPORT(0x837FE610, int32_t, ByteBufferReadLong, (GuestPtr<ByteBuffer> buffer));
// (buffer, bytes, count).
TITLE_IMPORT(0x837FE614, void, ByteBufferWriteBytes,
             (GuestPtr<ByteBuffer> buffer, GuestPtr<uint8_t> bytes, int32_t count));
TITLE_IMPORT(0x837FE618, void, ByteBufferWriteString,
             (GuestPtr<ByteBuffer> buffer, GuestPtr<rex::stl::StlString> text));
TITLE_IMPORT(0x837FE61C, rex::stl::StlString, ByteBufferReadString, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x824B6A28, void, ByteBufferClear, (GuestPtr<ByteBuffer> buffer, uint32_t keepOneByte));
TITLE_IMPORT(0x837FE624, void, ByteBufferSeekFront, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x837FE628, uint32_t, ByteBufferAtEnd, (GuestPtr<ByteBuffer> buffer));
// The first byte.
TITLE_IMPORT(0x837FE62C, GuestPtr<uint8_t>, ByteBufferGetDataPtr, (GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x824B5F78, int32_t, ByteBufferGetDataLen, (GuestPtr<ByteBuffer> buffer));
// (buffer, bytes, count): the bytes become the whole content.
TITLE_IMPORT(0x824B6918, void, ByteBufferSetData, (GuestPtr<ByteBuffer> buffer, GuestPtr<uint8_t> data, int32_t count));

}  // namespace title::framework
