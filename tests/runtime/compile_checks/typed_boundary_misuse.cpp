// Misuses of the typed boundary that must not compile, one per CASE; with no CASE the file compiles.
// Built by CTest with GuestPtr's integer constructor explicit (see tests/runtime/CMakeLists.txt).
#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace misuse {

using rex::be;
using rex::GuestPtr;

struct Shape {
  be<uint32_t> vtable;
};
struct Square {
  using GuestBase = Shape;
  Shape shape;
};
struct Stranger {
  be<uint32_t> vtable;
};

TITLE_FUNCTION(0x837E3100, int32_t, ShapeArea, (GuestPtr<Shape> shape));
TITLE_FUNCTION(0x837E3104, uint32_t, ShapeAreaUnsigned, (GuestPtr<Shape> shape));
TITLE_FUNCTION(0x837E3108, int32_t, SquareArea, (GuestPtr<Square> square));
int32_t ShapeAreaBody(GuestPtr<Shape>) { return 1; }
TITLE_ENTRY(ShapeArea);
uint32_t ShapeAreaUnsignedBody(GuestPtr<Shape>) { return 1; }
TITLE_ENTRY(ShapeAreaUnsigned);
int32_t SquareAreaBody(GuestPtr<Square>) { return 2; }
TITLE_ENTRY(SquareArea);

#if defined(CASE_BASE_SIGNATURE)
#define SHAPE_VIRTUALS(X) X(0, Area, int32_t, (GuestPtr<Shape> shape), ShapeAreaUnsigned)
#elif defined(CASE_MISALIGNED_SLOT)
#define SHAPE_VIRTUALS(X) X(6, Area, int32_t, (GuestPtr<Shape> shape), ShapeArea)
#elif defined(CASE_SHARED_SLOT)
#define SHAPE_VIRTUALS(X) \
  X(0, Area, int32_t, (GuestPtr<Shape> shape), ShapeArea) X(0, Size, int32_t, (GuestPtr<Shape> shape), ShapeArea)
#elif defined(CASE_SLOT_PAST_END)
#define SHAPE_VIRTUALS(X) X(8, Area, int32_t, (GuestPtr<Shape> shape), ShapeArea)
#else
#define SHAPE_VIRTUALS(X) X(0, Area, int32_t, (GuestPtr<Shape> shape), ShapeArea)
#endif
REX_VIRTUAL_INTERFACE(ShapeVt, 2, SHAPE_VIRTUALS);

int32_t Use(GuestPtr<Shape> shape, GuestPtr<Square> square, GuestPtr<Stranger> stranger, uint32_t raw) {
  (void)shape, (void)square, (void)stranger, (void)raw;
  int32_t total = ShapeVt::Area(shape) + ShapeVt::Area(square);
#if defined(CASE_WRONG_OBJECT)
  total += ShapeVt::Area(stranger);
#elif defined(CASE_RAW_ADDRESS)
  total += ShapeVt::Area(raw);
#elif defined(CASE_WRONG_ARGUMENT)
  total += ShapeVt::Area(shape, 1);
#elif defined(CASE_WRONG_RESULT)
  GuestPtr<Shape> result = ShapeVt::Area(shape);
#elif defined(CASE_DOWNCAST)
  GuestPtr<Square> down = shape;
#endif
  return total;
}

std::vector<uint32_t> Images() {
#if defined(CASE_BOUND_TO_BASE_IMAGE)
  return ShapeVt::ImageFor<Shape>(ShapeVt::Area.Bind(SquareArea));
#else
  return ShapeVt::ImageFor<Square>(ShapeVt::Area.Bind(SquareArea));
#endif
}

}  // namespace misuse
