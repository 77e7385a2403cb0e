// Virtual interfaces declared once: slot constants, vtable images (base, derived, a listener part, a
// class not built yet) and typed calls through guest vtables, with their compile-time checks.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "rex/image.h"
#include "rex/layout.h"
#include "rex/virtual.h"
#include "support/guest_test.h"

namespace virtual_test {

using rex::be;
using rex::GuestPtr;

// A small class hierarchy: a Shape with a listener part at +8, a Square built on it, a Tile built on
// the Square, and a class that is none of them.
struct ShapeListener {
  be<uint32_t> vtable;
};
struct Shape {
  be<uint32_t> vtable;
  be<int32_t> side;
  ShapeListener listener;
};
GUEST_FIELD(Shape, listener, 8);
GUEST_SIZE(Shape, 12);
struct Square {
  using GuestBase = Shape;
  Shape shape;
  be<int32_t> scale;
};
GUEST_SIZE(Square, 16);
struct Tile {
  using GuestBase = Square;
  Square square;
};
struct Stranger {
  be<uint32_t> vtable;
};

TITLE_FUNCTION(0x837E3000, int32_t, ShapeArea, (GuestPtr<Shape> shape));
TITLE_FUNCTION(0x837E3004, double, ShapeScaled, (GuestPtr<Shape> shape, int32_t factor, double bias));
TITLE_FUNCTION(0x837E3008, void, ShapeIgnore, (GuestPtr<Shape> shape));
TITLE_FUNCTION(0x837E300C, int32_t, SquareArea, (GuestPtr<Square> square));
TITLE_FUNCTION(0x837E3010, double, SquareScaled, (GuestPtr<Shape> shape, int32_t factor, double bias));
TITLE_FUNCTION(0x837E3014, int32_t, SquareCorners, (GuestPtr<Square> square));
TITLE_FUNCTION(0x837E3018, int32_t, ShapeListenerHeard, (GuestPtr<ShapeListener> listener, int32_t code));
TITLE_FUNCTION(0x837E301C, GuestPtr<Shape>, ShapeRelease, (GuestPtr<Shape> shape, uint32_t flags));
TITLE_FUNCTION(0x837E3030, GuestPtr<Square>, SquareRelease, (GuestPtr<Square> square, uint32_t flags));

int32_t ShapeAreaBody(GuestPtr<Shape> shape) { return shape->side * shape->side; }
TITLE_ENTRY(ShapeArea);
double ShapeScaledBody(GuestPtr<Shape> shape, int32_t factor, double bias) {
  return shape->side * factor + bias;
}
TITLE_ENTRY(ShapeScaled);
void ShapeIgnoreBody(GuestPtr<Shape>) {}
TITLE_ENTRY(ShapeIgnore);
int32_t SquareAreaBody(GuestPtr<Square> square) { return ShapeAreaBody(square) * square->scale; }
TITLE_ENTRY(SquareArea);
double SquareScaledBody(GuestPtr<Shape> shape, int32_t factor, double bias) { return -ShapeScaledBody(shape, factor, bias); }
TITLE_ENTRY(SquareScaled);
int32_t SquareCornersBody(GuestPtr<Square>) { return 4; }
TITLE_ENTRY(SquareCorners);
GuestPtr<Shape> ShapeReleaseBody(GuestPtr<Shape> shape, uint32_t flags) {
  shape->side = static_cast<int32_t>(flags);
  return shape;
}
TITLE_ENTRY(ShapeRelease);
GuestPtr<Square> SquareReleaseBody(GuestPtr<Square> square, uint32_t flags) {
  square->scale = static_cast<int32_t>(flags);
  return square;
}
TITLE_ENTRY(SquareRelease);
int32_t ShapeListenerHeardBody(GuestPtr<ShapeListener> listener, int32_t code) {
  return static_cast<int32_t>(listener.address() & 0xFFFF) + code;
}
TITLE_ENTRY(ShapeListenerHeard);

// Slot 12 is not named (a trap); slot 16 is named with no body of ours (a trap too).
#define SHAPE_VIRTUALS(X)                                                                     \
  X(0, Area, int32_t, (GuestPtr<Shape> shape), ShapeArea)                                     \
  X(4, Scaled, double, (GuestPtr<Shape> shape, int32_t factor, double bias), ShapeScaled)    \
  X(8, Poke, void, (GuestPtr<Shape> shape, int32_t strength), ShapeIgnore)                   \
  X(16, Measure, uint32_t, (GuestPtr<Shape> shape), REX_NO_BASE)                             \
  X(20, Release, GuestPtr<Shape>, (GuestPtr<Shape> shape, uint32_t flags), ShapeRelease)
REX_VIRTUAL_INTERFACE(ShapeVt, 6, SHAPE_VIRTUALS);

#define SQUARE_VIRTUALS(X) X(24, Corners, int32_t, (GuestPtr<Square> square), SquareCorners)
REX_VIRTUAL_INTERFACE_EXTENDS(SquareVt, ShapeVt, 7, SQUARE_VIRTUALS);

#define SHAPE_LISTENER_VIRTUALS(X) \
  X(0, Heard, int32_t, (GuestPtr<ShapeListener> listener, int32_t code), ShapeListenerHeard)
REX_VIRTUAL_INTERFACE(ShapeListenerVt, 1, SHAPE_LISTENER_VIRTUALS);

// A class whose owner has not built it: typed calls only.
#define STRANGER_VIRTUALS(X) X(4, Greet, int32_t, (GuestPtr<Stranger> stranger, int32_t times), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(StrangerVt, 2, STRANGER_VIRTUALS);

const rex::image::SyntheticVtable kShapeVtable{"Shape", ShapeVt::Image()};
const rex::image::SyntheticVtable kShapeListenerVtable{"Shape::Listener", ShapeListenerVt::Image()};
const rex::image::SyntheticVtable kSquareVtable{
    "Square", SquareVt::ImageFor<Square>(ShapeVt::Area.Bind(SquareArea), ShapeVt::Scaled.Bind(SquareScaled),
                                         ShapeVt::Release.Bind(SquareRelease))};

// ---- compile-time checks ----------------------------------------------------------------------

static_assert(ShapeVt::kSlotCount == 6 && SquareVt::kSlotCount == 7);
static_assert(ShapeVt::kArea == 0 && ShapeVt::kScaled == 4 && ShapeVt::kMeasure == 16);
static_assert(SquareVt::kCorners == 24 && SquareVt::kScaled == 4, "a derived interface keeps its base's entries");

// Upcasts through GuestBase, and no other conversion between pointer types.
static_assert(std::is_convertible_v<GuestPtr<Square>, GuestPtr<Shape>>);
static_assert(std::is_convertible_v<GuestPtr<Tile>, GuestPtr<Shape>>, "transitively");
static_assert(!std::is_convertible_v<GuestPtr<Shape>, GuestPtr<Square>>, "no downcast");
static_assert(!std::is_convertible_v<GuestPtr<Stranger>, GuestPtr<Shape>>);
static_assert(!std::is_convertible_v<GuestPtr<Shape>, GuestPtr<ShapeListener>>, "a part is no base");
static_assert(!std::is_convertible_v<GuestPtr<Shape>, GuestPtr<void>>);
static_assert(std::is_convertible_v<std::nullptr_t, GuestPtr<Shape>>);
static_assert(std::is_trivially_copyable_v<GuestPtr<Shape>> && sizeof(GuestPtr<Shape>) == 4);

// A wrong object type or argument at a call site does not compile.
using Area = decltype(ShapeVt::Area);
using Scaled = decltype(ShapeVt::Scaled);
static_assert(std::is_invocable_r_v<int32_t, Area, GuestPtr<Shape>>);
static_assert(std::is_invocable_v<Area, GuestPtr<Square>> && std::is_invocable_v<Area, GuestPtr<Tile>>);
static_assert(!std::is_invocable_v<Area, GuestPtr<Stranger>>);
static_assert(!std::is_invocable_v<Area, GuestPtr<ShapeListener>>);
static_assert(!std::is_invocable_v<Area, GuestPtr<Shape>, int32_t>, "too many arguments");
static_assert(!std::is_invocable_v<Scaled, GuestPtr<Shape>, GuestPtr<Shape>, double>);
static_assert(!std::is_invocable_v<decltype(SquareVt::Corners), GuestPtr<Shape>>, "a Shape is not a Square");
// The integer constructor is explicit, so a raw address is no object either.
static_assert(!std::is_convertible_v<uint32_t, GuestPtr<Shape>>);
static_assert(!std::is_invocable_v<Area, uint32_t>);

// The trait behind the checks of base implementations and bound functions.
TITLE_FUNCTION(0x837E3020, uint32_t, ShapeAreaUnsigned, (GuestPtr<Shape> shape));
TITLE_FUNCTION(0x837E3024, double, ShapeScaledUnsigned, (GuestPtr<Shape> shape, uint32_t factor, double bias));
TITLE_FUNCTION(0x837E3028, int32_t, ShapeAreaTwice, (GuestPtr<Shape> shape, int32_t times));
TITLE_FUNCTION(0x837E302C, int32_t, RawArea, (uint32_t shape));
TITLE_FUNCTION(0x837E3034, GuestPtr<Stranger>, ShapeReleaseAsStranger, (GuestPtr<Shape> shape, uint32_t flags));
uint32_t ShapeAreaUnsignedBody(GuestPtr<Shape>) { return 0; }
TITLE_ENTRY(ShapeAreaUnsigned);
double ShapeScaledUnsignedBody(GuestPtr<Shape>, uint32_t, double) { return 0; }
TITLE_ENTRY(ShapeScaledUnsigned);
int32_t ShapeAreaTwiceBody(GuestPtr<Shape>, int32_t) { return 0; }
TITLE_ENTRY(ShapeAreaTwice);
int32_t RawAreaBody(uint32_t) { return 0; }
TITLE_ENTRY(RawArea);
GuestPtr<Stranger> ShapeReleaseAsStrangerBody(GuestPtr<Shape>, uint32_t) { return nullptr; }
TITLE_ENTRY(ShapeReleaseAsStranger);

using Poke = decltype(ShapeVt::Poke);
static_assert(rex::kBindsToSlot<Area, decltype(ShapeArea)>);
static_assert(rex::kBindsToSlot<Poke, decltype(ShapeIgnore)>, "fewer trailing parameters");
static_assert(rex::kBindsToSlot<Poke, decltype(rex::image::EmptyCallback)>, "no parameters at all");
static_assert(!rex::kBindsToSlot<Area, decltype(ShapeAreaUnsigned)>, "result type");
static_assert(!rex::kBindsToSlot<Poke, decltype(ShapeArea)>, "result type");
static_assert(rex::kBindsToSlot<decltype(ShapeVt::Release), decltype(SquareRelease), Square>, "a derived result");
static_assert(rex::kBindsToSlot<decltype(ShapeVt::Release), decltype(ShapeRelease), Square>);
static_assert(!rex::kBindsToSlot<decltype(ShapeVt::Release), decltype(ShapeReleaseAsStranger)>, "unrelated result");
static_assert(!rex::kBindsToSlot<decltype(StrangerVt::Greet), decltype(ShapeAreaTwice), Stranger>, "object");
static_assert(!rex::kBindsToSlot<Scaled, decltype(ShapeScaledUnsigned)>, "parameter type");
static_assert(!rex::kBindsToSlot<Area, decltype(ShapeAreaTwice)>, "more parameters than the slot");
static_assert(!rex::kBindsToSlot<Area, decltype(RawArea)>, "an object that is no GuestPtr");
static_assert(!rex::kBindsToSlot<Area, decltype(SquareArea)>, "a Square function in a Shape's vtable");
static_assert(rex::kBindsToSlot<Area, decltype(SquareArea), Square>, "... but in a Square's");
static_assert(rex::kBindsToSlot<Area, decltype(ShapeArea), Tile>, "a base's function in a derived vtable");
static_assert(!rex::kBindsToSlot<Area, decltype(ShapeArea), Stranger>, "a vtable of an unrelated class");
static_assert(!rex::kBindsToSlot<decltype(ShapeListenerVt::Heard), decltype(ShapeArea)>, "another part's object");

}  // namespace virtual_test

namespace rex {
namespace {

using namespace virtual_test;

class VirtualInterfaceTest : public test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    Register(ShapeArea);
    Register(SquareArea);
    Register(ShapeScaled);
    Register(SquareScaled);
    Register(ShapeIgnore);
    Register(SquareCorners);
    Register(ShapeListenerHeard);
    Register(ShapeRelease);
    Register(SquareRelease);
    ASSERT_TRUE(GuestMemory::Get().Commit(0x40000000, 0x1000));
  }
  // A Shape (or the Shape inside a larger object) at a guest address with the given vtable.
  static GuestPtr<Shape> MakeShape(uint32_t address, uint32_t vtable, int32_t side) {
    GuestPtr<Shape> shape(address);
    shape->vtable = vtable;
    shape->side = side;
    shape->listener.vtable = kShapeListenerVtable.address();
    return shape;
  }
};

TEST_F(VirtualInterfaceTest, ImagesHoldBaseImplementationsReplacementsAndZerosForTraps) {
  const std::vector<uint32_t> shape = ShapeVt::Image();
  EXPECT_EQ(shape, (std::vector<uint32_t>{ShapeArea.address(), ShapeScaled.address(), ShapeIgnore.address(), 0, 0,
                                          ShapeRelease.address()}));
  // A derived interface extends its base's image; ImageFor replaces the bound slots only.
  EXPECT_EQ(SquareVt::Image(), (std::vector<uint32_t>{ShapeArea.address(), ShapeScaled.address(),
                                                      ShapeIgnore.address(), 0, 0, ShapeRelease.address(),
                                                      SquareCorners.address()}));
  const uint32_t square = kSquareVtable.address();
  const uint32_t expected[] = {SquareArea.address(), SquareScaled.address(), ShapeIgnore.address(), 0, 0,
                               SquareRelease.address(), SquareCorners.address()};
  for (uint32_t slot = 0; slot < 7; ++slot) {
    if (expected[slot] == 0) {
      EXPECT_GE(Load<uint32_t>(square + 4 * slot), guest_map::kSyntheticTrapBase) << "slot " << slot << " traps";
    } else {
      EXPECT_EQ(Load<uint32_t>(square + 4 * slot), expected[slot]) << "slot " << slot;
    }
  }
  EXPECT_EQ(StrangerVt::Image(), (std::vector<uint32_t>{0, 0})) << "an interface with no bodies has only traps";
}

TEST_F(VirtualInterfaceTest, TypedCallsDispatchThroughTheObjectsVtable) {
  GuestPtr<Shape> shape = MakeShape(0x40000000, kShapeVtable.address(), 3);
  GuestPtr<Tile> tile(0x40000100);
  MakeShape(tile.address(), kSquareVtable.address(), 5);
  tile->square.scale = 2;
  GuestPtr<Square> square(tile.address());

  EXPECT_EQ(ShapeVt::Area(shape), 9);
  EXPECT_EQ(ShapeVt::Area(square), 50) << "the Square's replacement";
  EXPECT_EQ(ShapeVt::Area(tile), 50) << "a Tile is a Square is a Shape";
  EXPECT_EQ(ShapeVt::Scaled(shape, 4, 0.5), 12.5) << "integer and float arguments";
  EXPECT_EQ(SquareVt::Scaled(square, 4, 0.5), -20.5);
  EXPECT_EQ(SquareVt::Corners(square), 4);
  ShapeVt::Poke(shape, 7);  // the empty hook that takes only the object
  EXPECT_EQ(ShapeVt::Area.Target(square), SquareArea.address());
  EXPECT_EQ(ShapeVt::Release(square, 3), GuestPtr<Shape>(square)) << "the derived release returns its object";
  EXPECT_EQ(square->scale, 3);

  // The listener part has a vtable of its own; its functions receive the part.
  GuestPtr<ShapeListener> listener = GuestPtr<ShapeListener>::FromHost(&square->shape.listener);
  EXPECT_EQ(ShapeListenerVt::Heard(listener, 1), static_cast<int32_t>((tile.address() + 8) & 0xFFFF) + 1);
}

TEST_F(VirtualInterfaceTest, ASlotWithNoBodyLogsTheUnresolvedCallWithClassSlotAndCaller) {
  GuestPtr<Shape> shape = MakeShape(0x40000000, kShapeVtable.address(), 3);
  ExpectError("unresolved guest call");
  ExpectError("vtable slot +16 of Shape (caller 82131234)");
  EXPECT_EQ(ShapeVt::Measure.From({0x82131234}, shape), 0u) << "goes on with 0";
}

}  // namespace
}  // namespace rex
