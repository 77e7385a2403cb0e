// The synthetic title image: data, vtables with unknown slots, class recognition, dynamic casts.
#include <gtest/gtest.h>

#include "rex/calls.h"
#include "rex/image.h"
#include "support/guest_test.h"

namespace image_test {

TITLE_FUNCTION(0x837F3000, int32_t, ShapeArea, (uint32_t shape));
int32_t ShapeAreaBody(uint32_t shape) { return rex::Load<int32_t>(shape + 4) * 2; }
TITLE_ENTRY(ShapeArea);

// Declared the way title code declares its data: once, at namespace scope.
const rex::image::Data kScale{0x82068EC8, rex::image::Double(65536.0), "stretch scale"};
const rex::image::Data kGreeting{0x82D00000, rex::image::WideText(u"Hi"), "greeting"};
const rex::image::Vtable kShapeVtable{0x82D01000, "Shape", {0, 0x837F3000, 0}};
const rex::image::Vtable kSquareVtable{0x82D01100, "Square", {0, 0x837F3000}};
const rex::image::SyntheticData kTable{rex::image::Words({1, 2, 3}), "a table"};
const rex::image::SyntheticVtable kCircleVtable{"Circle", {0x837F3000, 0}};
const rex::image::TypeInfo kShapeType{0x827D2000, "Shape", {0x82D01000}};
const rex::image::TypeInfo kSquareType{0x827D2010, "Square", {0x82D01100}, 0x827D2000};
const rex::image::TypeInfo kOtherType{0x827D2020, "Other", {}};

}  // namespace image_test

namespace rex {
namespace {

using namespace image_test;

class ImageTest : public test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    Register(ShapeArea);
    ASSERT_TRUE(GuestMemory::Get().Commit(0x40000000, 0x1000));
  }
};

TEST_F(ImageTest, DataAndVtablesStandAtTheirAddresses) {
  EXPECT_EQ(Load<double>(kScale.address()), 65536.0);
  EXPECT_EQ(Load<uint16_t>(0x82D00000), u'H');
  EXPECT_EQ(Load<uint16_t>(0x82D00004), 0);
  EXPECT_GE(kTable.address(), guest_map::kSyntheticFunctionEnd);
  EXPECT_EQ(Load<uint32_t>(kTable.address() + 8), 3u);
  EXPECT_EQ(Load<uint32_t>(0x82D01004), ShapeArea.address());
  EXPECT_GE(kCircleVtable.address(), guest_map::kSyntheticFunctionEnd);
  EXPECT_EQ(Load<uint32_t>(kCircleVtable.address()), ShapeArea.address());
  EXPECT_EQ(image::ClassOfVtable(kCircleVtable.address()), "Circle");

  // An object is recognised by the exact value of its vtable word.
  const uint32_t square = 0x40000000;
  Store<uint32_t>(square, kSquareVtable.address());
  Store<int32_t>(square + 4, 21);
  EXPECT_EQ(image::ClassOfObject(square), "Square");
  Store<uint32_t>(square, kSquareVtable.address() + 4);
  EXPECT_EQ(image::ClassOfObject(square), std::nullopt);
  Store<uint32_t>(square, kSquareVtable.address());
  EXPECT_EQ(CallVirtual<int32_t>(square, 4), 42);
}

TEST_F(ImageTest, AnUnknownSlotLandsInTheTrapWithClassSlotAndCaller) {
  const uint32_t shape = 0x40000000;
  Store<uint32_t>(shape, kShapeVtable.address());
  ExpectError(": vtable slot +8 of Shape (caller 82131234)");
  EXPECT_EQ(CallIndirectFrom<int32_t>({0x82131234}, VirtualSlot(shape, 8), shape), 0);
  EXPECT_NE(Load<uint32_t>(kShapeVtable.address() + 8), 0u);
  EXPECT_NE(Load<uint32_t>(kShapeVtable.address() + 8), Load<uint32_t>(kShapeVtable.address()))
      << "each unknown slot has a trap address of its own";
}

TEST_F(ImageTest, DynamicCastFollowsTheBaseChain) {
  const uint32_t square = 0x40000000, shape = 0x40000010;
  Store<uint32_t>(square, kSquareVtable.address());
  Store<uint32_t>(shape, kShapeVtable.address());
  struct Case {
    uint32_t object, target, expected;
  } cases[] = {
      {square, 0x827D2010, square}, {square, 0x827D2000, square}, {shape, 0x827D2000, shape},
      {shape, 0x827D2010, 0},       {square, 0x827D2020, 0},      {0, 0x827D2000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallIndirect<uint32_t>(image::DynamicCast.address(), c.object, 0, 0x827D2000u, c.target, 0), c.expected)
        << std::hex << c.object << " to " << c.target;
  }
}

TEST_F(ImageTest, OverlappingDeclarationsRefuseToLoad) {
  image::Data clash{0x82D01104, image::Words({7}), "clash"};  // inside Square's vtable
  image::Unload();
  ExpectError("title data");
  EXPECT_FALSE(image::Load());
}

}  // namespace
}  // namespace rex
