#include <gtest/gtest.h>

#include <vector>

#include "rex/crt.h"
#include "rex/heap.h"
#include "support/guest_test.h"

namespace rex {
namespace {

class HeapTest : public test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    crt::CrtHeap().Reset();
  }
  void TearDown() override {
    crt::CrtHeap().Reset();
    GuestTest::TearDown();
  }
  // A fixed script of requests and releases; returns every address handed out.
  static std::vector<uint32_t> Script(GuestHeap& heap) {
    std::vector<uint32_t> got;
    for (uint32_t size : {24u, 100u, 7u, 4096u, 0u, 300u}) got.push_back(heap.Allocate(size));
    heap.Free(got[1]);
    heap.Free(got[3]);
    for (uint32_t size : {90u, 5000u, 64u}) got.push_back(heap.Allocate(size));
    got.push_back(heap.Allocate(40, 256));
    return got;
  }
};

TEST_F(HeapTest, SameRequestsGiveSameAddressesAndFreedBlocksAreReused) {
  GuestHeap heap("test", 0x50000000, 0x50100000, 0x10000);
  std::vector<uint32_t> first = Script(heap);
  heap.Reset();
  GuestMemory::Get().Reset();
  ASSERT_TRUE(GuestMemory::Get().Commit(kStackBase, kStackSize));
  EXPECT_EQ(Script(heap), first);

  EXPECT_EQ(first[6], first[1]) << "a freed block of the right size is taken again";
  EXPECT_EQ(first[9] % 256, 0u);
  for (uint32_t a : first) EXPECT_EQ(a % 8, 0u);
  // Blocks do not overlap and are usable.
  for (size_t i = 0; i < first.size(); ++i) {
    if (i == 1 || i == 3) continue;  // released
    std::memset(GuestToHost(first[i]), static_cast<int>(i), heap.SizeOf(first[i]));
  }
  for (size_t i = 0; i < first.size(); ++i) {
    if (i == 1 || i == 3 || heap.SizeOf(first[i]) == 0) continue;
    EXPECT_EQ(GuestToHost<uint8_t>(first[i])[heap.SizeOf(first[i]) - 1], i) << i;
  }
}

TEST_F(HeapTest, NeighboursMergeAndTheTopReturns) {
  GuestHeap heap("test", 0x50000000, 0x50100000, 0x10000);
  uint32_t a = heap.Allocate(64), b = heap.Allocate(64), c = heap.Allocate(64);
  EXPECT_TRUE(heap.Free(a));
  EXPECT_TRUE(heap.Free(b));
  EXPECT_EQ(heap.Allocate(128), a) << "two freed neighbours hold a block of both sizes";
  EXPECT_FALSE(heap.Free(b + 4));
  EXPECT_TRUE(heap.Free(c));
  EXPECT_EQ(heap.Allocate(200), c) << "the released top is extended again";
  EXPECT_EQ(heap.live_blocks(), 2u);
  EXPECT_EQ(heap.Allocate(0x200000), 0u) << "beyond the limit";
}

TEST_F(HeapTest, OperatorNewNeverReturnsNullAndDeleteAcceptsNull) {
  uint32_t p = crt::OperatorNew(16);
  EXPECT_GE(p, guest_map::kHeapBase);
  EXPECT_LT(p, guest_map::kHeapEnd);
  crt::OperatorDelete(0);
  crt::OperatorDelete(p);
  EXPECT_EQ(crt::OperatorNew(16), p);
  uint32_t array = crt::OperatorNewArray(40);
  crt::OperatorDeleteArray(array);
  EXPECT_THROW(crt::OperatorNew(0x40000000), crt::GuestBadAlloc);
  EXPECT_EQ(crt::Malloc(0x40000000), 0u);
  ExpectError("OperatorDelete of 40001000, which is not a live heap block");
  crt::OperatorDelete(0x40001000);
}

}  // namespace
}  // namespace rex
