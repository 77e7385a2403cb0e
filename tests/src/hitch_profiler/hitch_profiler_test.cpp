// The stall profiler: stall detection on a fake clock, the report, its frame names (title functions
// and host code), sample keys, and sampling that never deadlocks against a thread busy in the allocator.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hitch_profiler/hitch_profiler.h"
#include "rex/log.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace hitch_profiler_test {

std::atomic<bool> g_entered{false};
std::atomic<bool> g_released{false};

// A title function that holds its thread until the test releases it, called by another one that has
// work left after the call (so its frame stays on the stack).
TITLE_FUNCTION(0x837E5000, uint32_t, SpinUntilReleased, ());
[[gnu::noinline]] uint32_t SpinUntilReleasedBody() {
  g_entered.store(true);
  uint32_t spins = 0;
  while (!g_released.load(std::memory_order_relaxed)) ++spins;
  return spins;
}
TITLE_ENTRY(SpinUntilReleased);

TITLE_FUNCTION(0x837E5004, uint32_t, CallSpinner, (uint32_t bias));
[[gnu::noinline]] uint32_t CallSpinnerBody(uint32_t bias) { return SpinUntilReleased() * 3 + bias; }
TITLE_ENTRY(CallSpinner);

}  // namespace hitch_profiler_test

namespace vesk::test {
namespace {

using namespace hitch_profiler_test;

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

class HitchProfilerTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    g_entered.store(false);
    g_released.store(false);
  }
  void TearDown() override {
    g_released.store(true);
    profiler_.Stop();
    GuestTest::TearDown();
  }
  // Lets the sampler make a few passes over the clock as it stands.
  bool LetPass() {
    uint64_t target = profiler_.passes() + 3;
    return Eventually([&] { return profiler_.passes() >= target; });
  }
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& line : LogLines()) {
      if (line.text.find(text) != std::string::npos) found.push_back(line.text);
    }
    return found;
  }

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

TEST_F(HitchProfilerTest, AStallInsideATitleFunctionNamesItAndTheTitleFunctionsBehindIt) {
  Register(SpinUntilReleased);
  // Registered without a name: the report names it by its address.
  rex::FunctionTable::Get().Set(CallSpinner.address(), CallSpinner.entries());
  std::thread game([&] {
    profiler_.NotePresent();  // the game thread
    CallSpinner(1);
    profiler_.NotePresent();
  });
  ASSERT_TRUE(Eventually([] { return g_entered.load(); }));
  clock_.AdvanceMilliseconds(80);
  bool sampled = Eventually([&] { return profiler_.samples_taken() >= 20; });
  g_released.store(true);
  game.join();
  ASSERT_TRUE(sampled);
  ASSERT_TRUE(Eventually([&] { return profiler_.reports() == 1; }));
  std::vector<std::string> game_entries = Lines("x game: ");
  ASSERT_FALSE(game_entries.empty());
  EXPECT_NE(game_entries[0].find("x game: SpinUntilReleased < sub_837E5004 < "), std::string::npos)
      << game_entries[0];
  EXPECT_NE(game_entries[0].find(" | guest SpinUntilReleased < sub_837E5004"), std::string::npos)
      << game_entries[0];
}

// Host code the program does not export is named from its symbol table.
[[gnu::noinline]] void SpinOnHost(const std::atomic<bool>& released) {
  while (!released.load(std::memory_order_relaxed)) {
  }
}

TEST_F(HitchProfilerTest, AReportListsTheFourteenMostFrequentEntries) {
  // Twenty busy threads, each its own entry (the entry text starts with the thread's name).
  constexpr int kBusy = 20;
  std::atomic<int> started{0};
  std::vector<std::thread> busy;
  for (int i = 0; i < kBusy; ++i) {
    busy.emplace_back([&, i] {
      char name[16];
      std::snprintf(name, sizeof(name), "busy-%02d", i);
      pthread_setname_np(pthread_self(), name);
      started.fetch_add(1);
      SpinOnHost(g_released);
    });
  }
  ASSERT_TRUE(Eventually([&] { return started.load() == kBusy; }));
  profiler_.NotePresent();
  ASSERT_TRUE(LetPass());
  clock_.AdvanceMilliseconds(80);
  bool sampled = Eventually([&] { return profiler_.samples_taken() >= 3 * kBusy; });
  profiler_.NotePresent();
  bool reported = Eventually([&] { return profiler_.reports() == 1; });
  g_released.store(true);
  for (std::thread& thread : busy) thread.join();
  ASSERT_TRUE(sampled);
  ASSERT_TRUE(reported);

  std::vector<std::string> entries = Lines("Vesk hitch profile ");
  ASSERT_EQ(entries.size(), 14u);
  int busy_entries = 0;
  long previous = 1L << 30;
  for (const std::string& entry : entries) {
    long count = std::strtol(entry.c_str() + entry.find("profile ") + 8, nullptr, 10);
    EXPECT_LE(count, previous) << "entries are listed by count, highest first";
    previous = count;
    if (entry.find("x busy-") == std::string::npos) continue;
    ++busy_entries;
    EXPECT_NE(entry.find(": vesk::test::(anonymous namespace)::SpinOnHost < "), std::string::npos) << entry;
  }
  EXPECT_GE(busy_entries, 13);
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

TEST(HitchStackKey, JoinsTheInnermostNamesAndTheChainOfTitleFunctions) {
  // Title frames are marked with a leading '*' in the cases.
  auto frames = [](std::vector<std::string> names) {
    std::vector<HitchFrameName> out;
    for (const std::string& name : names) {
      bool title = name.starts_with("*");
      out.push_back({title ? name.substr(1) : name, title});
    }
    return out;
  };
  const struct {
    std::vector<std::string> names;
    const char* key;
  } kCases[] = {
      {{"A", "B", "*G1", "*G2"}, "A < B < G1 | guest G1 < G2"},
      {{"A", "B", "C", "D"}, "A < B < C"},
      {{"A"}, "A"},
      {{"*G1", "*G1", "x", "*G2"}, "G1 < G1 < x | guest G1 < G2"},
      {{"*a", "*b", "*c", "*d", "*e"}, "a < b < c | guest a < b < c < d"},
      {{"A", "sub_82120000", "*sub_82130000"}, "A < sub_82120000 < sub_82130000 | guest sub_82130000"},
  };
  for (const auto& c : kCases) EXPECT_EQ(HitchStackKey(frames(c.names)), c.key);
}

TEST(HitchStackKey, WaitingCallsAreIdle) {
  EXPECT_TRUE(IsIdleStackKey("NtWaitForSingleObject < ? < ?"));
  EXPECT_TRUE(IsIdleStackKey("clock_nanosleep < ?"));
  EXPECT_TRUE(IsIdleStackKey("pthread_cond_wait < ?"));
  EXPECT_FALSE(IsIdleStackKey("memcpy < sub_82120000 | guest sub_82120000"));
}

}  // namespace
}  // namespace vesk::test
