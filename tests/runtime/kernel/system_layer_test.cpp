// The system layer's small entries: SHA-1 digests over guest records, request cancellation, the
// start-up's overlapped read, physical memory protection and size, and the console settings.
#include <openssl/sha.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel_test.h"
#include "rex/heaps/physical_heap.h"
#include "rex/kernel/sha1.h"
#include "rex/log.h"
#include "rex/platform/system.h"

namespace rex::kernel {
namespace {

using test::PollUntil;

using Digest = std::array<uint8_t, kShaDigestSize>;

Digest OneShot(const uint8_t* data, size_t size) {
  Digest digest{};
  SHA1(data, size, digest.data());
  return digest;
}

// ---- SHA-1

class ShaTest : public test::KernelTest {
 protected:
  GuestPtr<uint8_t> Bytes(const std::vector<uint8_t>& bytes) {
    GuestPtr<uint8_t> at(Alloc(static_cast<uint32_t>(bytes.size()) + 1));
    std::memcpy(at.get(), bytes.data(), bytes.size());
    return at;
  }
  Digest Finish(GuestPtr<ShaState> state) {
    GuestPtr<uint8_t> out(Alloc(kShaDigestSize));
    XeCryptShaFinal(state, out, kShaDigestSize);
    Digest digest;
    std::memcpy(digest.data(), out.get(), kShaDigestSize);
    return digest;
  }
};

TEST_F(ShaTest, DigestsEqualTheLibrarysOneShotDigest) {
  const size_t baseline = LiveShaContexts();
  // Inputs up to 1 MiB, fed in the chunk sizes given (cycled), uneven ones included.
  struct Case {
    std::string name;
    size_t size;
    std::vector<uint32_t> chunks;
  };
  const std::vector<Case> cases = {
      {"empty", 0, {1}},
      {"three bytes", 3, {3}},
      {"one block", 64, {64}},
      {"block and a byte in two chunks", 65, {64, 1}},
      {"1 MiB in uneven chunks", 1u << 20, {1, 63, 4097, 7, 65536, 333, 0, 12345}},
  };
  const uint32_t data = PhysicalHeap().Allocate(1u << 20, 4096);
  ASSERT_NE(data, 0u);
  for (uint32_t i = 0; i < (1u << 20); ++i) GuestBase()[data + i] = static_cast<uint8_t>(i * 131 + (i >> 9));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = AllocRecord<ShaState>();
    XeCryptShaInit(state);
    size_t done = 0;
    for (size_t k = 0; done < c.size; ++k) {
      const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(c.chunks[k % c.chunks.size()], c.size - done));
      XeCryptShaUpdate(state, GuestPtr<uint8_t>(data + static_cast<uint32_t>(done)), chunk);
      done += chunk;
    }
    EXPECT_EQ(Finish(state), OneShot(GuestBase() + data, c.size));
    EXPECT_EQ(state->marker.get(), 0u);  // the record no longer holds a digest
  }
  EXPECT_EQ(LiveShaContexts(), baseline);
}

TEST_F(ShaTest, TwoRecordsInterleavedKeepTheirOwnDigests) {
  const std::vector<uint8_t> a = {'f', 'i', 'r', 's', 't', ' ', 'o', 'n', 'e'};
  const std::vector<uint8_t> b = {'a', 'n', 'o', 't', 'h', 'e', 'r'};
  auto first = AllocRecord<ShaState>();
  auto second = AllocRecord<ShaState>();
  XeCryptShaInit(first);
  XeCryptShaInit(second);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) XeCryptShaUpdate(first, Bytes({a[i]}), 1);
    if (i < b.size()) XeCryptShaUpdate(second, Bytes({b[i]}), 1);
  }
  EXPECT_EQ(Finish(second), OneShot(b.data(), b.size()));
  EXPECT_EQ(Finish(first), OneShot(a.data(), a.size()));
}

TEST_F(ShaTest, FinalWritesOnlyTheBytesAskedForUpToTheWholeDigest) {
  const std::vector<uint8_t> input = {'a', 'b', 'c'};
  const Digest expected = OneShot(input.data(), input.size());
  for (uint32_t size : {0u, 1u, 7u, 19u, 20u, 64u}) {
    SCOPED_TRACE(size);
    auto state = AllocRecord<ShaState>();
    XeCryptShaInit(state);
    XeCryptShaUpdate(state, Bytes(input), 3);
    GuestPtr<uint8_t> out(Alloc(64));
    std::memset(out.get(), 0xCC, 64);
    XeCryptShaFinal(state, out, size);
    const uint32_t written = std::min(size, kShaDigestSize);
    EXPECT_EQ(std::memcmp(out.get(), expected.data(), written), 0);
    for (uint32_t i = written; i < 64; ++i) ASSERT_EQ(out.get()[i], 0xCC) << "byte " << i;
  }
}

TEST_F(ShaTest, InitOnARunningRecordStartsAfreshWithoutASecondContext) {
  const size_t baseline = LiveShaContexts();
  auto state = AllocRecord<ShaState>();
  XeCryptShaInit(state);
  XeCryptShaUpdate(state, Bytes({'x', 'y', 'z'}), 3);
  XeCryptShaInit(state);
  EXPECT_EQ(LiveShaContexts(), baseline + 1);
  const std::vector<uint8_t> input = {'a', 'b', 'c'};
  XeCryptShaUpdate(state, Bytes(input), 3);
  EXPECT_EQ(Finish(state), OneShot(input.data(), input.size()));
  EXPECT_EQ(LiveShaContexts(), baseline);
}

TEST_F(ShaTest, RecordsWithoutARunningDigestAreRefusedAndTouchNothing) {
  const std::vector<uint8_t> input = {'a', 'b', 'c'};
  auto running = AllocRecord<ShaState>();
  XeCryptShaInit(running);
  XeCryptShaUpdate(running, Bytes(input), 3);

  // A copy of a running record at another address does not reach the original's digest.
  auto copy = AllocRecord<ShaState>();
  std::memcpy(copy.get(), running.get(), sizeof(ShaState));
  ExpectError("holds no running digest");
  XeCryptShaUpdate(copy, Bytes({'!'}), 1);
  GuestPtr<uint8_t> out(Alloc(kShaDigestSize));
  std::memset(out.get(), 0xCC, kShaDigestSize);
  XeCryptShaFinal(copy, out, kShaDigestSize);
  EXPECT_EQ(out.get()[0], 0xCC);

  // A finished record, and a range that leaves the guest space.
  auto finished = AllocRecord<ShaState>();
  XeCryptShaInit(finished);
  Finish(finished);
  XeCryptShaUpdate(finished, Bytes(input), 3);
  ExpectError("outside guest memory");
  XeCryptShaUpdate(running, GuestPtr<uint8_t>(0xFFFFFF00u), 0x200);

  EXPECT_EQ(Finish(running), OneShot(input.data(), input.size()));
}

// ---- Cancelling requests

class CancelTest : public test::KernelTest {
 protected:
  void TearDown() override {
    release_ = true;
    KernelTest::TearDown();
  }
  // Waits until the request worker has run everything posted before.
  void DrainWorker() {
    auto marker = AllocRecord<XOverlapped>();
    StartAsyncRequest(marker, [] { return RequestResult{}; });
    ASSERT_TRUE(PollUntil([&] { return test::Peek(marker->status) != kErrorIoPending; }));
  }
  std::atomic<bool> release_{false};
};

TEST_F(CancelTest, APendingRequestCompletesCancelledAndItsLateResultIsDropped) {
  auto overlapped = AllocRecord<XOverlapped>();
  const uint32_t event = CreateEvent(0, 1, 0, nullptr);
  overlapped->event = event;
  StartAsyncRequest(overlapped, [this] {
    PollUntil([this] { return release_.load(); });
    return RequestResult{0, 42, 0};
  });
  EXPECT_EQ(XCancelOverlapped(overlapped), 0u);
  EXPECT_EQ(overlapped->status.get(), kErrorCancelled);
  EXPECT_EQ(overlapped->length.get(), 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);

  ClearEvent(event);
  release_ = true;
  DrainWorker();
  EXPECT_EQ(overlapped->status.get(), kErrorCancelled);
  EXPECT_EQ(overlapped->length.get(), 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
  EXPECT_EQ(XGetOverlappedResult(overlapped, nullptr, 0), kErrorCancelled);

  // The record serves a new request afterwards, whose result arrives.
  StartAsyncRequest(overlapped, [] { return RequestResult{0, 7, 0}; });
  ASSERT_TRUE(PollUntil([&] { return test::Peek(overlapped->status) != kErrorIoPending; }));
  EXPECT_EQ(overlapped->status.get(), 0u);
  EXPECT_EQ(overlapped->length.get(), 7u);
}

TEST_F(CancelTest, ACompletedRequestIsLeftAsItIs) {
  auto overlapped = AllocRecord<XOverlapped>();
  BeginRequest(overlapped);
  CompleteRequest(overlapped, {0, 42, 0});
  EXPECT_EQ(XCancelOverlapped(overlapped), 0u);
  EXPECT_EQ(overlapped->status.get(), 0u);
  EXPECT_EQ(overlapped->length.get(), 42u);
  EXPECT_EQ(XCancelOverlapped(GuestPtr<XOverlapped>()), kErrorInvalidParameter);
}

TEST_F(CancelTest, AServiceThatCompletesACancelledRecordLaterChangesNothing) {
  auto overlapped = AllocRecord<XOverlapped>();
  BeginRequest(overlapped);
  EXPECT_EQ(XCancelOverlapped(overlapped), 0u);
  CompleteRequest(overlapped, {0, 42, 0});
  EXPECT_EQ(overlapped->status.get(), kErrorCancelled);
  EXPECT_EQ(overlapped->length.get(), 0u);
}

// ---- The start-up's overlapped read

class StartupReadTest : public test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    char pattern[] = "/tmp/vesk-startup-read-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::ofstream(root_ / "movie") << "0123456789";
    ASSERT_TRUE(VirtualFileSystem::Get().Mount("game", root_, false));
  }
  void TearDown() override {
    KernelTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
};

TEST_F(StartupReadTest, TheWholeFileArrivesThoughTheFileIsClosedRightAfterTheRequest) {
  const uint32_t file = CreateFile(Text("game:\\movie"), 0x80000000u, 1, 0, 3, 0x60000080u, 0);
  ASSERT_NE(file, kInvalidHandleValue);
  auto overlapped = AllocRecord<FileOverlapped>();
  const uint32_t buffer = Alloc(2048);
  EXPECT_NE(SysCallViaGlobalPointer(file, buffer, 2048, overlapped, 0), 0u);
  EXPECT_EQ(CloseHandle(file), 1u);

  GuestPtr<be<uint32_t>> transferred(Alloc(4));
  EXPECT_EQ(GetOverlappedResult(file, overlapped, transferred, 0), 1u);
  EXPECT_EQ(transferred->get(), 10u);
  EXPECT_EQ(std::string(GuestToHost<char>(buffer), 10), "0123456789");
}

TEST_F(StartupReadTest, ABadHandleOrMissingRecordFails) {
  const uint32_t buffer = Alloc(16);
  EXPECT_EQ(SysCallViaGlobalPointer(0x1234, buffer, 16, AllocRecord<FileOverlapped>(), 0), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  const uint32_t file = CreateFile(Text("game:\\movie"), 0x80000000u, 1, 0, 3, 0x80, 0);
  EXPECT_EQ(SysCallViaGlobalPointer(file, buffer, 16, GuestPtr<FileOverlapped>(), 0), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  CloseHandle(file);
}

// ---- Physical memory: size and protection

using PhysicalMemoryTest = test::KernelTest;
using PhysicalMemoryDeathTest = test::KernelTest;

TEST_F(PhysicalMemoryTest, SizeOfABlockAndZeroForAnythingElse) {
  const uint32_t block = XPhysicalAlloc(10000, 0xFFFFFFFF, 0, kPhysicalReadWrite);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(XPhysicalSize(block), 10000u);
  EXPECT_EQ(XPhysicalSize(block + 16), 0u);  // inside, not its start
  EXPECT_EQ(XPhysicalSize(0), 0u);
  EXPECT_EQ(XPhysicalSize(Alloc(16)), 0u);  // a C-heap block
  XPhysicalFree(block);
  EXPECT_EQ(XPhysicalSize(block), 0u);
}

TEST_F(PhysicalMemoryTest, ProtectionAppliesToWholePagesAndEndsWithTheBlock) {
  const uint32_t block = XPhysicalAlloc(0x3800, 0xFFFFFFFF, 0, kPhysicalReadWrite);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(XPhysicalProtect(block, 0x3800, kPhysicalReadOnly), 1u);
  Store<uint32_t>(block + 0x3000, 1);  // the last page lies only partly inside: still writable
  EXPECT_EQ(Load<uint32_t>(block + 0x10), 0u);  // reading stays allowed

  EXPECT_EQ(XPhysicalProtect(block, 0x3800, kPhysicalReadWrite), 1u);
  Store<uint32_t>(block + 0x10, 2);
  EXPECT_EQ(XPhysicalProtect(block, 0x1000, kPhysicalReadOnly), 1u);
  Store<uint32_t>(block + 0x1000, 3);  // past the protected range

  XPhysicalFree(block);
  const uint32_t again = XPhysicalAlloc(0x3800, 0xFFFFFFFF, 0, kPhysicalReadWrite);
  ASSERT_EQ(again, block);  // the heap hands out the same block again
  Store<uint32_t>(again + 0x10, 4);  // writable after the free
  EXPECT_EQ(Load<uint32_t>(again + 0x10), 4u);
}

TEST_F(PhysicalMemoryTest, ProtectionOfWhatIsNotALiveBlockIsRefused) {
  const uint32_t block = XPhysicalAlloc(0x2000, 0xFFFFFFFF, 0, kPhysicalReadWrite);
  ExpectError("not a live physical block");
  EXPECT_EQ(XPhysicalProtect(block + 0x1000, 0x1000, kPhysicalReadOnly), 0u);
  EXPECT_EQ(XPhysicalProtect(Alloc(0x100), 0x100, kPhysicalReadOnly), 0u);
  ExpectError("past the end");
  EXPECT_EQ(XPhysicalProtect(block, 0x2001, kPhysicalReadOnly), 0u);
  ExpectError("not read-only or read-write");
  EXPECT_EQ(XPhysicalProtect(block, 0x2000, 0x40), 0u);
  Store<uint32_t>(block + 0x10, 1);  // nothing changed
}

TEST_F(PhysicalMemoryDeathTest, AWriteIntoAReadOnlyBlockReportsItsGuestAddress) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const uint32_t block = XPhysicalAlloc(0x2000, 0xFFFFFFFF, 0, kPhysicalReadWrite);
  ASSERT_EQ(block, 0xA0000000u);
  EXPECT_DEATH(
      {
        GuestMemory::InstallFaultHandler();
        XPhysicalProtect(block, 0x2000, kPhysicalReadOnly);
        Store<uint32_t>(block + 0x1234, 1);
      },
      "guest access violation at A0001234");
}

// ---- Console settings and small entries

using SystemEntryTest = test::KernelTest;

TEST_F(SystemEntryTest, ConsoleSettingsWorkerServiceAndTraceLines) {
  EXPECT_EQ(platform::XGetLanguage(), 1);
  const int32_t region = platform::XGetRegion();
  EXPECT_NE(region, 5);
  EXPECT_NE(region, 36);
  EXPECT_EQ(platform::SysStartWorkerService(0), 0);

  SetLogLevel(LogLevel::kTrace);
  platform::SysDebugPrint(12.5f, Text("memory images"));
  platform::SysDebugPrint(3.0f, GuestPtr<char>());
  SetLogLevel(LogLevel::kInfo);
  EXPECT_TRUE(Logged("memory images: 12.5"));
  EXPECT_TRUE(Logged(": 3"));
}

}  // namespace
}  // namespace rex::kernel
