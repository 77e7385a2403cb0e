// Sorting guest arrays through a comparison function in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "crt_test.h"
#include "rex/crt/sort.h"

namespace rex::crt::test {

// Compares the big-endian int at the start of two elements, counting its calls; throws once the count
// reaches g_throw_after (when not 0).
inline uint64_t g_compares = 0;
inline uint64_t g_throw_after = 0;
TITLE_FUNCTION(0x837EA000, int32_t, CompareLeadingInt, (GuestPtr<be<int32_t>> a, GuestPtr<be<int32_t>> b));
int32_t CompareLeadingIntBody(GuestPtr<be<int32_t>> a, GuestPtr<be<int32_t>> b) {
  if (++g_compares == g_throw_after) throw std::runtime_error("comparison failed");
  const int32_t x = a->get();
  const int32_t y = b->get();
  return (x > y) - (x < y);
}
TITLE_ENTRY(CompareLeadingInt);

namespace {

class SortTest : public CrtTest {
 protected:
  void SetUp() override {
    CrtTest::SetUp();
    Register(CompareLeadingInt);
    g_compares = 0;
    g_throw_after = 0;
  }
  // Elements of size bytes: the key as a big-endian int, then the element's original index so that
  // each element is whole after the sort, then filler.
  GuestPtr<void> Array(const std::vector<int32_t>& keys, uint32_t size) {
    GuestPtr<char> block = Block(static_cast<uint32_t>(keys.size()) * size + 1);
    for (size_t i = 0; i < keys.size(); ++i) {
      uint8_t* element = reinterpret_cast<uint8_t*>(block.get()) + i * size;
      StoreBE<int32_t>(element, keys[i]);
      StoreBE<uint32_t>(element + 4, static_cast<uint32_t>(i));
      for (uint32_t k = 8; k < size; ++k) element[k] = static_cast<uint8_t>(i * 7 + k);
    }
    return block.cast<void>();
  }
  static void Sort(GuestPtr<void> base, size_t count, uint32_t size) {
    Qsort(base, static_cast<uint32_t>(count), size, CompareLeadingInt.address());
  }
  // Checks that the array holds the keys in ascending order and each original element intact once.
  static void ExpectSorted(GuestPtr<void> base, const std::vector<int32_t>& keys, uint32_t size) {
    std::vector<int32_t> want = keys;
    std::sort(want.begin(), want.end());
    std::vector<bool> seen(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      const uint8_t* element = static_cast<const uint8_t*>(base.get()) + i * size;
      ASSERT_EQ(LoadBE<int32_t>(element), want[i]) << i;
      const uint32_t original = LoadBE<uint32_t>(element + 4);
      ASSERT_LT(original, keys.size());
      ASSERT_FALSE(seen[original]) << original;
      seen[original] = true;
      ASSERT_EQ(keys[original], want[i]);
      for (uint32_t k = 8; k < size; ++k) ASSERT_EQ(element[k], static_cast<uint8_t>(original * 7 + k));
    }
  }
};

std::vector<std::vector<int32_t>> Shapes(size_t n, std::mt19937& random) {
  std::vector<int32_t> shuffled(n), few(n), sorted(n), reversed(n), equal(n, 5), organ(n);
  for (size_t i = 0; i < n; ++i) {
    shuffled[i] = static_cast<int32_t>(random());
    few[i] = static_cast<int32_t>(random() % 4) - 2;
    sorted[i] = static_cast<int32_t>(i);
    reversed[i] = static_cast<int32_t>(n - i);
    organ[i] = static_cast<int32_t>(std::min(i, n - i));
  }
  return {shuffled, few, sorted, reversed, equal, organ};
}

TEST_F(SortTest, SortsEveryShapeAndSizeIntoOrderKeepingElementsWhole) {
  std::mt19937 random(7);
  for (uint32_t size : {8u, 12u, 100u}) {
    for (size_t n : {1, 2, 3, 12, 13, 14, 50, 1000}) {
      for (const std::vector<int32_t>& keys : Shapes(n, random)) {
        SCOPED_TRACE(testing::Message() << n << " elements of " << size << " bytes, first key " << keys[0]);
        GuestPtr<void> base = Array(keys, size);
        Sort(base, keys.size(), size);
        ExpectSorted(base, keys, size);
      }
    }
  }
}

TEST_F(SortTest, AgreesWithGlibcOnDistinctKeys) {
  std::mt19937 random(11);
  std::vector<int32_t> keys(3000);
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int32_t>(i * 2654435761u % 100000);
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<int32_t> host = keys;
  std::qsort(host.data(), host.size(), sizeof(int32_t), [](const void* a, const void* b) {
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    return (x > y) - (x < y);
  });
  GuestPtr<void> base = Array(keys, 8);
  Sort(base, keys.size(), 8);
  for (size_t i = 0; i < host.size(); ++i) {
    ASSERT_EQ(LoadBE<int32_t>(static_cast<uint8_t*>(base.get()) + 8 * i), host[i]) << i;
  }
}

TEST_F(SortTest, ComparisonsStayNearNLogNOnHostileInputs) {
  std::mt19937 random(3);
  const size_t n = 20000;
  for (const std::vector<int32_t>& keys : Shapes(n, random)) {
    g_compares = 0;
    GuestPtr<void> base = Array(keys, 8);
    Sort(base, n, 8);
    EXPECT_LT(g_compares, 4 * n * 15) << "first key " << keys[0];  // 15 > log2(20000)
  }
  // A median-of-three killer: quicksort alone would go quadratic; the heapsort fallback bounds it.
  std::vector<int32_t> killer(n);
  for (size_t i = 0; i < n / 2; ++i) {
    killer[2 * i] = static_cast<int32_t>(i + 1);
    killer[2 * i + 1] = static_cast<int32_t>(n / 2 + i + 1);
  }
  g_compares = 0;
  GuestPtr<void> base = Array(killer, 8);
  Sort(base, n, 8);
  ExpectSorted(base, killer, 8);
  EXPECT_LT(g_compares, 8 * n * 15);
}

TEST_F(SortTest, CountOrSizeZeroDoesNothing) {
  const std::vector<int32_t> keys = {3, 1, 2};
  GuestPtr<void> base = Array(keys, 8);
  std::vector<uint8_t> before(static_cast<uint8_t*>(base.get()), static_cast<uint8_t*>(base.get()) + 24);
  Qsort(base, 0, 8, CompareLeadingInt.address());
  Qsort(base, 3, 0, CompareLeadingInt.address());
  Qsort(nullptr, 0, 8, CompareLeadingInt.address());
  EXPECT_EQ(g_compares, 0u);
  EXPECT_EQ(std::memcmp(before.data(), base.get(), before.size()), 0);
}

TEST_F(SortTest, AnArrayPastTheEndOfGuestMemoryIsRefusedAndLogged) {
  ExpectError("runs past guest memory");
  Qsort(GuestPtr<void>(0xFFFFFF00), 0x100, 4, CompareLeadingInt.address());
  Qsort(GuestPtr<void>(0x40000000), 0x10000000, 0x100, CompareLeadingInt.address());
  EXPECT_EQ(g_compares, 0u);
}

TEST_F(SortTest, AThrowingComparisonLeavesAPermutation) {
  std::mt19937 random(5);
  std::vector<int32_t> keys = Shapes(500, random)[0];
  GuestPtr<void> base = Array(keys, 12);
  g_throw_after = 1500;
  EXPECT_THROW(Sort(base, keys.size(), 12), std::runtime_error);
  std::vector<bool> seen(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint8_t* element = static_cast<const uint8_t*>(base.get()) + i * 12;
    const uint32_t original = LoadBE<uint32_t>(element + 4);
    ASSERT_LT(original, keys.size());
    ASSERT_FALSE(seen[original]);
    seen[original] = true;
    EXPECT_EQ(LoadBE<int32_t>(element), keys[original]);
  }
}

}  // namespace
}  // namespace rex::crt::test
