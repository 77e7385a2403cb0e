// Shared pieces of the kernel tests: scratch guest memory and joins with a real-time guard, so a fault
// fails a test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "rex/crt.h"
#include "rex/kernel/kernel.h"
#include "support/guest_test.h"

namespace rex::kernel::test {

inline constexpr std::chrono::seconds kGuard{10};

// Reads a 4-byte guest word that another thread may be writing.
template <typename T>
  requires(sizeof(T) == 4)
T Peek(const be<T>& word) {
  uint32_t raw = __atomic_load_n(reinterpret_cast<const uint32_t*>(word.raw), __ATOMIC_SEQ_CST);
  return static_cast<T>(__builtin_bswap32(raw));
}
// Writes one that another thread may be reading.
template <typename T>
  requires(sizeof(T) == 4)
void Poke(be<T>& word, T value) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(word.raw), __builtin_bswap32(static_cast<uint32_t>(value)),
                   __ATOMIC_SEQ_CST);
}

// Polls cond until it holds or the real-time guard runs out.
inline bool PollUntil(const std::function<bool()>& cond, std::chrono::milliseconds guard = kGuard) {
  auto end = std::chrono::steady_clock::now() + guard;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// True once the guest thread behind handle has ended.
inline bool Joined(uint32_t handle) {
  return PollUntil([&] {
    ThreadInfo info;
    return QueryThread(handle, &info) && info.ended;
  });
}

// Runs work on a host thread and joins it within the guard; a thread that does not finish is left
// detached (work must then only touch what it owns) and the result is false.
inline bool RunOnHostThread(std::function<void()> work, std::chrono::milliseconds guard = kGuard) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([done, work = std::move(work)] {
    work();
    done->store(true);
  });
  if (!PollUntil([&] { return done->load(); }, guard)) {
    thread.detach();
    return false;
  }
  thread.join();
  return true;
}

class KernelTest : public rex::test::GuestTest {
 protected:
  static constexpr uint32_t kScratchSize = 0x40000;

  void SetUp() override {
    GuestTest::SetUp();
    next_ = crt::CrtHeap().Allocate(kScratchSize, 16);
    ASSERT_NE(next_, 0u);
    end_ = next_ + kScratchSize;
  }

  // Zeroed guest bytes of the scratch area.
  uint32_t Alloc(uint32_t size) {
    uint32_t at = next_;
    next_ = (next_ + size + 15) & ~15u;
    if (next_ > end_) ADD_FAILURE() << "kernel test scratch area exhausted";
    std::memset(GuestBase() + at, 0, size);
    return at;
  }
  template <typename T>
  GuestPtr<T> AllocRecord() {
    return GuestPtr<T>(Alloc(sizeof(T)));
  }
  GuestPtr<char> Text(std::string_view text) {
    uint32_t at = Alloc(static_cast<uint32_t>(text.size() + 1));
    std::memcpy(GuestBase() + at, text.data(), text.size());
    return GuestPtr<char>(at);
  }

 private:
  uint32_t next_ = 0;
  uint32_t end_ = 0;
};

}  // namespace rex::kernel::test
