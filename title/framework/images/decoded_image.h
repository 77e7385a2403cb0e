// A decoded image file: its size and its 32-bit pixels. The layout is complete.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;

struct DecodedImage {
  be<uint32_t> vtable;
  be<int32_t> width;
  be<int32_t> height;
  GuestPtr<be<uint32_t>> bits;  // width × height words 0xAARRGGBB
};
GUEST_FIELD(DecodedImage, vtable, 0);
GUEST_FIELD(DecodedImage, width, 4);
GUEST_FIELD(DecodedImage, height, 8);
GUEST_FIELD(DecodedImage, bits, 12);
GUEST_SIZE(DecodedImage, 16);

// The decoded image's virtual interface: the deleting destructor (flags bit 0 frees the memory). The
// table's length is not known; the interface ends at its last known slot.
#define DECODED_IMAGE_VIRTUALS(X) \
  X(0, DeletingDestructor, GuestPtr<DecodedImage>, (GuestPtr<DecodedImage> image, uint32_t flags), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(DecodedImageVt, 1, DECODED_IMAGE_VIRTUALS);

TITLE_IMPORT(0x824EA7C8, GuestPtr<DecodedImage>, DecodedImageConstruct, (GuestPtr<DecodedImage> image));

}  // namespace title::framework
