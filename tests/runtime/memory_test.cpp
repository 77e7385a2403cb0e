#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rex/atomic.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/numeric.h"
#include "support/guest_test.h"

namespace rex {
namespace {

struct Sample {
  be<uint32_t> vtable;
  be<int16_t> count;
  Pad<2> pad0;
  GuestPtr<Sample> next;
  be<double> weight;
  uint8_t flag;
  Pad<3> pad1;
};
GUEST_FIELD(Sample, vtable, 0);
GUEST_FIELD(Sample, count, 4);
GUEST_FIELD(Sample, next, 8);
GUEST_FIELD(Sample, weight, 12);
GUEST_FIELD(Sample, flag, 20);
GUEST_SIZE(Sample, 24);

using GuestMemoryTest = test::GuestTest;

TEST_F(GuestMemoryTest, FieldsAreStoredMostSignificantByteFirst) {
  ASSERT_TRUE(GuestMemory::Get().Commit(0x40000000, 0x1000));
  auto* s = GuestToHost<Sample>(0x40000000);
  s->vtable = 0x82001234u;
  s->count = -2;
  s->next = GuestPtr<Sample>(0x40000100);
  s->weight = 1.5;
  const uint8_t expected[] = {0x82, 0x00, 0x12, 0x34, 0xFF, 0xFE, 0x00, 0x00, 0x40, 0x00, 0x01, 0x00,
                              0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(s, expected, sizeof(expected)));
  EXPECT_EQ(s->count + 0, -2);
  EXPECT_EQ(s->next.get(), GuestToHost<Sample>(0x40000100));
  EXPECT_EQ(GuestPtr<Sample>::FromHost(s).address(), 0x40000000u);
  EXPECT_EQ((s->next + 2).address(), 0x40000100u + 48);
  s->count += 5;
  EXPECT_EQ(Load<int16_t>(0x40000004), 3);
  Store<float>(0x40000010, -0.25f);
  EXPECT_EQ(GuestToHost<uint8_t>(0x40000010)[0], 0xBE);
}

TEST_F(GuestMemoryTest, CommitRefusesTheNullGuardAndResetForgetsEverything) {
  ExpectError("refused to commit guest range");
  EXPECT_FALSE(GuestMemory::Get().Commit(0x0000F000, 0x2000));
  ASSERT_TRUE(GuestMemory::Get().Commit(0xA0000000, 0x10000));
  Store<uint32_t>(0xA0000000, 7);
  GuestMemory::Get().Reset();
  ASSERT_TRUE(GuestMemory::Get().Commit(0xA0000000, 0x10000));
  EXPECT_EQ(Load<uint32_t>(0xA0000000), 0u);  // a fresh space is zero filled
}

using GuestMemoryDeathTest = test::GuestTest;

TEST_F(GuestMemoryDeathTest, GuestNullDereferenceFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        volatile uint32_t value = Load<uint32_t>(0x10);
        (void)value;
      },
      "guest access violation at 00000010");
  EXPECT_DEATH({ Store<uint32_t>(0x50000000, 1); }, "guest access violation at 50000000");
}

TEST_F(GuestMemoryTest, AtomicReadModifyWriteOnBigEndianWords) {
  ASSERT_TRUE(GuestMemory::Get().Commit(0x40000000, 0x1000));
  auto& word = *GuestToHost<be<uint32_t>>(0x40000040);
  word = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&word] {
      for (int i = 0; i < 10000; ++i) AtomicIncrementBE(word);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(word.get(), 80000u);
  EXPECT_EQ(GuestToHost<uint8_t>(0x40000040)[1], 0x01);  // 0x00013880 stored big-endian
  EXPECT_EQ(AtomicDecrementBE(word), 79999u);
  EXPECT_EQ(AtomicOrBE(word, 0x80000000u), 79999u);
  EXPECT_EQ(AtomicAndBE(word, 0x80000000u), 0x80000000u | 79999u);
  EXPECT_EQ(AtomicCompareExchangeBE(word, 1, 2), 0x80000000u);  // no match: unchanged
  EXPECT_EQ(AtomicCompareExchangeBE(word, 0x80000000u, 2), 0x80000000u);
  EXPECT_EQ(AtomicExchangeBE(word, 9), 2u);
  EXPECT_EQ(AtomicLoadBE(word), 9u);
}

TEST(NumericTest, TruncationSaturatesAndNanGivesMinimum) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{1.9, 1},          {-1.9, -1},          {2147483647.0, 2147483647}, {1e20, 2147483647},
               {-2147483648.0, INT32_MIN}, {-1e20, INT32_MIN}, {std::nan(""), INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(TruncateToInt32(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace rex
