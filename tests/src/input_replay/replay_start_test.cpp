// Starting the replay loader from the stored path.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "input_replay/replay_start.h"

namespace vesk::test {
namespace {

TEST(StartInputReplay, AnEmptyPathStartsNoThread) {
  SetInputReplayPath("");
  int runs = 0;
  std::jthread thread = StartInputReplay([&](std::stop_token, std::string) { ++runs; });
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(runs, 0);
}

TEST(StartInputReplay, APathStartsTheLoaderOnceWithThatPathUntilStopped) {
  SetInputReplayPath("replays/menu walk.csv");
  EXPECT_EQ(InputReplayPath(), "replays/menu walk.csv");
  std::mutex mutex;
  std::vector<std::string> paths;
  std::atomic<bool> stopped{false};
  {
    std::jthread thread = StartInputReplay([&](std::stop_token stop, std::string path) {
      {
        std::lock_guard lock(mutex);
        paths.push_back(path);
      }
      std::mutex wait_mutex;
      std::condition_variable_any cv;
      std::unique_lock lock(wait_mutex);
      cv.wait(lock, stop, [] { return false; });
      stopped.store(stop.stop_requested());
    });
    ASSERT_TRUE(thread.joinable());
    SetInputReplayPath("other.csv");  // the loader already has its own copy
  }  // destroying the thread stops and joins it
  EXPECT_EQ(paths, std::vector<std::string>{"replays/menu walk.csv"});
  EXPECT_TRUE(stopped.load());
  SetInputReplayPath("");
}

}  // namespace
}  // namespace vesk::test
