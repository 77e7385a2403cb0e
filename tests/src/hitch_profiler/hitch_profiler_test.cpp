// The stall profiler: stall detection on a fake clock, the report, sample keys, and sampling that
// never deadlocks against a thread busy in the allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hitch_profiler/hitch_profiler.h"
#include "support/guest_test.h"
#include "support/log_capture.h"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// Waits in real time (bounded) for a condition the sampler thread brings about.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds guard = 5000ms) {
  auto until = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50us);
  }
  return true;
}

class HitchProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { log_.emplace(); }
  void TearDown() override {
    profiler_.Stop();
    log_.reset();
  }
  // Lets the sampler make a few passes over the clock as it stands.
  bool LetPass() {
    uint64_t target = profiler_.passes() + 3;
    return Eventually([&] { return profiler_.passes() >= target; });
  }
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& line : log_->Lines()) {
      if (line.text.find(text) != std::string::npos) found.push_back(line.text);
    }
    return found;
  }

  std::optional<rex::test::LogCapture> log_;
  rex::kernel::FakeClock clock_{1'000'000'000};
  HitchProfiler profiler_{clock_, 100us};
};

TEST_F(HitchProfilerTest, AGapOfFortyMillisecondsIsNoStall) {
  profiler_.NotePresent();
  ASSERT_TRUE(LetPass());
  clock_.AdvanceMilliseconds(40);
  ASSERT_TRUE(LetPass());
  profiler_.NotePresent();
  ASSERT_TRUE(LetPass());
  EXPECT_EQ(profiler_.samples_taken(), 0u);
  EXPECT_EQ(profiler_.reports(), 0u);
  EXPECT_TRUE(Lines("Vesk hitch profile").empty());
}

TEST_F(HitchProfilerTest, AGapOfEightyMillisecondsIsReportedWithTheGameThreadsStacks) {
  profiler_.NotePresent();  // this thread is the game thread
  ASSERT_TRUE(LetPass());
  clock_.AdvanceMilliseconds(80);
  ASSERT_TRUE(Eventually([&] { return profiler_.samples_taken() > 0; }));
  profiler_.NotePresent();
  ASSERT_TRUE(Eventually([&] { return profiler_.reports() == 1; }));
  std::vector<std::string> header = Lines("Vesk hitch profile: ");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].rfind("Vesk hitch profile: 80 ms, ", 0), 0u) << header[0];
  EXPECT_EQ(header[0].find(", 0 game thread samples"), std::string::npos) << header[0];
  std::vector<std::string> entries = Lines("Vesk hitch profile ");
  ASSERT_FALSE(entries.empty());
  EXPECT_LE(entries.size(), 14u);
  bool names_game = false;
  for (const std::string& entry : entries) names_game |= entry.find("x game: ") != std::string::npos;
  EXPECT_TRUE(names_game);
}

TEST_F(HitchProfilerTest, AThousandStallsAgainstAnAllocatingThreadNeverDeadlock) {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> rounds{0};
  std::thread allocator([&] {
    while (!stop.load()) {
      std::vector<std::unique_ptr<std::string>> blocks;
      for (int i = 0; i < 64; ++i) blocks.push_back(std::make_unique<std::string>(200 + i, 'x'));
      rounds.fetch_add(1);
    }
  });
  profiler_.NotePresent();
  int reported = 0;
  for (int stall = 0; stall < 1000; ++stall) {
    uint64_t sampled = profiler_.samples_taken();
    clock_.AdvanceMilliseconds(80);
    if (!Eventually([&] { return profiler_.samples_taken() > sampled; })) break;
    profiler_.NotePresent();
    if (!Eventually([&] { return profiler_.reports() == static_cast<uint64_t>(stall + 1); })) break;
    ++reported;
  }
  uint64_t before = rounds.load();
  bool allocator_alive = Eventually([&] { return rounds.load() > before; });
  stop.store(true);
  allocator.join();
  EXPECT_EQ(reported, 1000);
  EXPECT_TRUE(allocator_alive);
}

TEST(HitchStackKey, JoinsTheInnermostNamesAndTheGuestChain) {
  const struct {
    std::vector<std::string> names;
    const char* key;
  } kCases[] = {
      {{"A", "B", "sub_821200A0", "sub_82130000"}, "A < B < sub_821200A0 | guest sub_821200A0 < sub_82130000"},
      {{"A", "B", "C", "D"}, "A < B < C"},
      {{"A"}, "A"},
      {{"sub_1", "sub_1", "x", "sub_2"}, "sub_1 < sub_1 < x | guest sub_1 < sub_2"},
      {{"sub_a", "sub_b", "sub_c", "sub_d", "sub_e"}, "sub_a < sub_b < sub_c | guest sub_a < sub_b < sub_c < sub_d"},
      {{"A", "sub", "sub_"}, "A < sub < sub_ | guest sub_"},
  };
  for (const auto& c : kCases) EXPECT_EQ(HitchStackKey(c.names), c.key);
}

TEST(HitchStackKey, WaitingCallsAreIdle) {
  EXPECT_TRUE(IsIdleStackKey("NtWaitForSingleObject < ? < ?"));
  EXPECT_TRUE(IsIdleStackKey("clock_nanosleep < ?"));
  EXPECT_TRUE(IsIdleStackKey("pthread_cond_wait < ?"));
  EXPECT_FALSE(IsIdleStackKey("memcpy < sub_82120000 | guest sub_82120000"));
}

}  // namespace
}  // namespace vesk::test
