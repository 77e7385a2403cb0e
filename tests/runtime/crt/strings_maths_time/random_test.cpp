// The runtime's generator: its sequence, and one state per thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "crt_test.h"
#include "rex/calls.h"
#include "rex/crt/random.h"

namespace rex::crt::test {
namespace {

using RandomTest = CrtTest;

std::vector<int32_t> Draw(int count) {
  std::vector<int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(Rand());
  return values;
}

TEST_F(RandomTest, TheSequenceFollowsTheLinearCongruence) {
  SeedRand(1);
  EXPECT_EQ(Draw(5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  SeedRand(0xDEADBEEF);
  uint32_t state = 0xDEADBEEF;
  for (int i = 0; i < 1000; ++i) {
    state = state * 214013u + 2531011u;
    const int32_t value = Rand();
    ASSERT_EQ(value, static_cast<int32_t>((state >> 16) & 0x7FFF)) << i;
    ASSERT_LE(value, kRandMax);
  }
  SeedRand(7);
  const int32_t first = CallIndirect<int32_t>(Rand.address());
  SeedRand(7);
  EXPECT_EQ(Rand(), first);
}

TEST_F(RandomTest, EachThreadHasItsOwnStateStartingAtOne) {
  SeedRand(12345);
  const std::vector<int32_t> mine = Draw(3);
  SeedRand(12345);
  EXPECT_EQ(Rand(), mine[0]);

  std::vector<int32_t> fresh_a, fresh_b, seeded;
  std::thread a([&] { fresh_a = Draw(5); });
  std::thread b([&] {
    fresh_b = Draw(5);
    SeedRand(99);
    seeded = Draw(2);
  });
  a.join();
  b.join();
  EXPECT_EQ(fresh_a, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  EXPECT_EQ(fresh_b, fresh_a);
  // Neither the other threads' draws nor their seeding moved this thread's state.
  EXPECT_EQ(Rand(), mine[1]);
  EXPECT_EQ(Rand(), mine[2]);
  SeedRand(99);
  EXPECT_EQ(Draw(2), seeded);
}

}  // namespace
}  // namespace rex::crt::test
