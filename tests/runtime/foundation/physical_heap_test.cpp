// Physical allocations and the system heap: deterministic placement, reuse, alignment, look-up.
#include <gtest/gtest.h>

#include <vector>

#include "rex/crt.h"
#include "rex/heaps/physical_heap.h"
#include "support/guest_test.h"

namespace rex {
namespace {

class PhysicalHeapTest : public test::GuestTest {
 protected:
  // A fixed script of requests through both heaps; returns every address handed out.
  static std::vector<uint32_t> Script() {
    std::vector<uint32_t> got;
    got.push_back(XPhysicalAlloc(0x3000, 0xFFFFFFFF, 0, 4));        // default alignment
    got.push_back(XPhysicalAlloc(100, 0xFFFFFFFF, 64, 4));
    got.push_back(XPhysicalAlloc(0x10801, 0xFFFFFFFF, 4096, 4));     // a pack: 1..2048 bytes spare
    got.push_back(SystemHeapAlloc(24));
    got.push_back(SystemHeapAlloc(5000, 4096));
    got.push_back(SystemHeapAlloc(7));
    XPhysicalFree(got[0]);
    SystemHeapFree(got[4]);
    got.push_back(XPhysicalAlloc(0x2000, 0xFFFFFFFF, 0, 4));        // takes the freed block
    got.push_back(SystemHeapAlloc(4096, 4096));                    // likewise
    got.push_back(XPhysicalAlloc(16, 0xFFFFFFFF, 0x10000, 4));
    return got;
  }
};

TEST_F(PhysicalHeapTest, SameRequestsGiveSameAddressesFreedBlocksAreReusedAlignmentHolds) {
  std::vector<uint32_t> first = Script();
  ResetPhysicalHeaps();
  GuestMemory::Get().Reset();
  ASSERT_TRUE(GuestMemory::Get().Commit(kStackBase, kStackSize));
  std::vector<uint32_t> second = Script();
  EXPECT_EQ(second, first);

  const uint32_t alignment[] = {4096, 64, 4096, 16, 4096, 16, 4096, 4096, 0x10000};
  const bool physical[] = {true, true, true, false, false, false, true, false, true};
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(first[i], 0u);
    EXPECT_EQ(first[i] % alignment[i], 0u);
    if (physical[i]) {
      EXPECT_GE(first[i], guest_map::kPhysicalHeapBase);
      EXPECT_LT(first[i], guest_map::kPhysicalHeapEnd);
    } else {
      EXPECT_GE(first[i], guest_map::kSystemHeapBase);
      EXPECT_LT(first[i], guest_map::kSystemHeapEnd);
    }
  }
  EXPECT_EQ(first[6], first[0]) << "a freed physical block is taken again";
  EXPECT_EQ(first[7], first[4]) << "a freed system block is taken again";
  // The memory is there and the blocks do not overlap.
  std::memset(GuestToHost(first[2]), 0xAB, 0x10801);
  std::memset(GuestToHost(first[1]), 0xCD, 100);
  EXPECT_EQ(GuestToHost<uint8_t>(first[2])[0x10800], 0xAB);
}

TEST_F(PhysicalHeapTest, LookupHeapAndReleaseErrors) {
  uint32_t crt_block = crt::Malloc(8);
  uint32_t physical = XPhysicalAlloc(8, 0xFFFFFFFF, 0, 4);
  uint32_t system = SystemHeapAlloc(8);
  EXPECT_EQ(LookupHeap(crt_block), &crt::CrtHeap());
  EXPECT_EQ(LookupHeap(physical), &PhysicalHeap());
  EXPECT_EQ(LookupHeap(system), &SystemHeap());
  EXPECT_EQ(LookupHeap(guest_map::kSystemHeapEnd - 1), &SystemHeap());
  EXPECT_EQ(LookupHeap(guest_map::kImageBase), nullptr);
  EXPECT_EQ(LookupHeap(guest_map::kStackBase), nullptr);

  XPhysicalFree(0);
  SystemHeapFree(0);
  ExpectError("XPhysicalFree of A0000008, which is not a live physical block");
  XPhysicalFree(physical + 8);
  ExpectError("SystemHeapFree of A0000000, which is not a live system-heap block");
  SystemHeapFree(physical);
  EXPECT_EQ(PhysicalHeap().live_blocks(), 1u);
  EXPECT_EQ(SystemHeap().live_blocks(), 1u);
  XPhysicalFree(physical);
  SystemHeapFree(system);
  EXPECT_EQ(PhysicalHeap().live_blocks() + SystemHeap().live_blocks(), 0u);
}

}  // namespace
}  // namespace rex
