// How an image is placed: a cached matrix and the parts it is made of. The layout is partial as far as
// the drawing context reads it.
#pragma once

#include <cstdint>

#include "framework/images/image.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

struct ImageTransform {
  Matrix3 matrix;       // valid only through ImageTransformGetMatrix
  uint8_t matrixStale;  // the matrix must be rebuilt before use
  uint8_t complex;      // drawable only through the matrix
  uint8_t hasRotation;
  uint8_t hasScale;
  be<float> preTransX;  // applied first, to the image centred on its middle
  be<float> preTransY;
  be<float> postTransX;  // applied last
  be<float> postTransY;
  be<float> scaleX;
  be<float> scaleY;
  be<float> angle;  // radians
};
GUEST_FIELD(ImageTransform, matrix, 0);
GUEST_FIELD(ImageTransform, matrixStale, 36);
GUEST_FIELD(ImageTransform, complex, 37);
GUEST_FIELD(ImageTransform, hasRotation, 38);
GUEST_FIELD(ImageTransform, hasScale, 39);
GUEST_FIELD(ImageTransform, preTransX, 40);
GUEST_FIELD(ImageTransform, preTransY, 44);
GUEST_FIELD(ImageTransform, postTransX, 48);
GUEST_FIELD(ImageTransform, postTransY, 52);
GUEST_FIELD(ImageTransform, scaleX, 56);
GUEST_FIELD(ImageTransform, scaleY, 60);
GUEST_FIELD(ImageTransform, angle, 64);

// Brings the cached matrix up to date and returns it.
TITLE_IMPORT(0x837FED04, GuestPtr<Matrix3>, ImageTransformGetMatrix, (GuestPtr<ImageTransform> transform));

}  // namespace title::framework
