// Counted references to shared images: a record holds an image and the number of references to it; a
// reference holds a record, or an image of its own. The layouts are complete.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct Image;

struct SharedImageRecord {
  // Copied bytewise in containers; whoever drops a record deletes its image first.
  static constexpr bool kGuestPlainData = true;
  GuestPtr<Image> image;  // owned; null until loaded
  be<int32_t> count;      // references that hold the record
};
GUEST_FIELD(SharedImageRecord, image, 0);
GUEST_FIELD(SharedImageRecord, count, 4);
GUEST_SIZE(SharedImageRecord, 8);

struct SharedImageRef {
  GuestPtr<SharedImageRecord> shared;  // counted, or null
  GuestPtr<Image> unshared;            // an image held without counting, or null
  uint8_t ownsUnshared;                // the unshared image is deleted with the reference
  Pad<3> pad9;
};
GUEST_FIELD(SharedImageRef, shared, 0);
GUEST_FIELD(SharedImageRef, unshared, 4);
GUEST_FIELD(SharedImageRef, ownsUnshared, 8);
GUEST_SIZE(SharedImageRef, 12);

}  // namespace title::framework
