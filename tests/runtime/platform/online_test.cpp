// Online services and networking, offline: the title's request machines reach their failed states at
// once, and nothing ever opens a socket. The small doubles below follow the title's own steps.
#include "platform_test.h"
#include "rex/platform/networking.h"
#include "rex/platform/online.h"

namespace rex::platform {
namespace {

using Online = test::PlatformTest;

// The first step of a leaderboard read, by read mode: the state it reaches (3 or 1 reading, -1 failed).
int32_t BeginLeaderboardRead(Online& t, int32_t mode, uint64_t player) {
  auto size = t.Word<uint32_t>();
  auto handle = t.Word<uint32_t>();
  auto xuid = t.Word<uint64_t>(player);
  GuestPtr<uint8_t> spec(t.Alloc(136));
  auto record = t.AllocRecord<kernel::XOverlapped>();
  auto enumerate = [&](uint32_t answer) {
    if (answer != 0) return -1;
    GuestPtr<uint8_t> results(t.Alloc(size->get() + 4));
    return XEnumerate(handle->get(), results, size->get(), nullptr, record) == kernel::kErrorIoPending ? 3 : -1;
  };
  switch (mode) {
    case 0: {
      if (player == 0) return -1;
      if (XamUserMsgBatch(0, 1, xuid, 1, spec, size, nullptr, nullptr) != 122) return -1;
      GuestPtr<uint8_t> results(t.Alloc(size->get() + 4));
      return XamUserMsgBatch(0, 1, xuid, 1, spec, size, results, record) == kernel::kErrorIoPending ? 3 : -1;
    }
    case 1: {
      if (XLiveRequestE(0, 0, 100, size, handle) != 0) return -1;
      int32_t state = enumerate(0);
      return state == 3 ? 1 : state;
    }
    case 2:
      return enumerate(XUserCreateStatsEnumeratorB(0, player, 50, 1, spec, size, handle));
    case 3:
      return enumerate(XUserCreateStatsEnumerator(0, 1, 50, 1, spec, size, handle));
  }
  return 0;
}

TEST_F(Online, EveryLeaderboardReadModeFailsAtOnce) {
  for (int32_t mode : {0, 1, 2, 3}) EXPECT_EQ(BeginLeaderboardRead(*this, mode, 0x0009000000000001ULL), -1) << mode;
}

// The online session's first steps: the session state, its handle and the error flag.
struct SessionDouble {
  int32_t state = 0;
  uint32_t error = 0;
  GuestPtr<be<uint32_t>> handle;
  GuestPtr<kernel::XOverlapped> record;

  void Close() {
    if (state == -1 || state == 1 || state == 2 || state == 4 || state == 5 || state == 7) {
      std::memset(record.get(), 0, sizeof(kernel::XOverlapped));
      if (handle->get() == 0) return;
      if (XSessionMsgB0011(handle->get(), record) == kernel::kErrorIoPending) {
        state = 10;
      } else {
        handle->set(0);
        state = 0;
      }
    } else {
      state = 0;
    }
  }
  uint32_t Update(int32_t user, Online& t) {
    if (state == 0 && user != -1) {
      std::memset(record.get(), 0, sizeof(kernel::XOverlapped));
      GuestPtr<be<uint64_t>> nonce(t.Alloc(8));
      GuestPtr<uint8_t> info(t.Alloc(60));
      if (XSessionCreate(0x706, user, 0, 1, nonce, info, record, handle) == kernel::kErrorIoPending) {
        state = 1;
      } else {
        handle->set(0);
        state = -1;
        error = 1;
      }
    } else if (state == -1) {
      kernel::XGetOverlappedExtendedError(record);
      Close();
    }
    return state == 5 ? 1 : 0;
  }
};

TEST_F(Online, TheSessionFailsWithoutAHandleAndStaysFailed) {
  SessionDouble session{0, 0, Word<uint32_t>(0x1234), AllocRecord<kernel::XOverlapped>()};
  EXPECT_EQ(session.Update(0, *this), 0u);
  EXPECT_EQ(session.state, -1);
  EXPECT_EQ(session.handle->get(), 0u);
  EXPECT_EQ(session.error, 1u);
  EXPECT_EQ(session.Update(-1, *this), 0u);
  EXPECT_EQ(session.state, -1);
}

// The online storage starters: the request's status (3: failed) or -1 when the path cannot be built.
TEST_F(Online, StorageRequestsFailBeforeTheyStart) {
  GuestPtr<char16_t> path(Alloc(2000));
  auto length = Word<uint32_t>(1000);
  GuestPtr<char16_t> name = Wide("record");
  EXPECT_NE(XLiveInProcessCallA(0, 2, 0, 0, name, path, length), 0u);
  EXPECT_NE(XLiveInProcessCallB(0x0009000000000001ULL, 3, 0, 0, name, path, length), 0u);
  EXPECT_EQ(length->get(), 1000u);

  auto record = AllocRecord<kernel::XOverlapped>();
  GuestPtr<uint8_t> buffer(Alloc(600));
  auto started = [](uint32_t answer) { return answer == kernel::kErrorIoPending ? 1 : 3; };
  EXPECT_EQ(started(XLiveRequestA(0, path, 152, buffer, 20, buffer, record)), 3);
  EXPECT_EQ(started(XLiveRequestB(0, path, 0, 1, 587, buffer, record)), 3);
  EXPECT_EQ(started(XLiveRequestC(0, path, 152, buffer, record)), 3);
  EXPECT_EQ(started(XLiveRequestD(1, buffer, 12, buffer, record)), 3);
  EXPECT_NE(XLiveRequestHelper(record, nullptr, nullptr, nullptr), 0u);
}

TEST_F(Online, NoRequestIsLeftPendingOrAnswersASize) {
  auto record = AllocRecord<kernel::XOverlapped>();
  auto word = Word<uint32_t>(0x77);
  GuestPtr<uint8_t> bytes(Alloc(64));
  const uint32_t answers[] = {
      XUserCreateStatsEnumerator(0, 1, 50, 1, bytes, word, word),
      XEnumerate(0, bytes, 64, word, record),
      XamUserMsgBatch(0, 1, GuestPtr<be<uint64_t>>(bytes.address()), 1, bytes, word, nullptr, nullptr),
      XSessionMsgB0012(1, 1, word, bytes, record),
      XSessionMsgB0014(1, 0, record),
      XSessionMsgB0025(1, 1, 1, bytes, record),
      XSessionMsgB0015(1, record),
      XSessionMsgB0011(1, record),
  };
  for (uint32_t answer : answers) EXPECT_EQ(answer, kOnlineStatusOffline);
  EXPECT_EQ(word->get(), 0x77u);
  EXPECT_EQ(record->status.get(), 0u);
}

TEST_F(Online, NetworkingStartsButMakesNoSessionAndNoSocket) {
  GuestPtr<GuestPtr<NetworkSession>> session(Alloc(4));
  *session = GuestPtr<NetworkSession>(0x40001000);
  EXPECT_NE(NetLibEntryInit(2, nullptr, 0, nullptr, session), 0);
  EXPECT_FALSE(*session);
  EXPECT_NE(NetLibEntryInit(2, nullptr, 0, nullptr, nullptr), 0);

  // The middleware's start-up and its listening socket for the profiler.
  GuestPtr<NetStartupParameters> parameters(Alloc(13));
  parameters->size = 13;
  parameters->flags = 1;
  EXPECT_EQ(XNetStartup(parameters), 0);
  EXPECT_EQ(XNetStartup(nullptr), 0);
  EXPECT_EQ(SocketsStartupDefault(), 0);
  EXPECT_EQ(WSAStartupApi(2, nullptr), 0);
  EXPECT_EQ(SocketCreate(2, 1, 0), kInvalidSocket);
  EXPECT_EQ(WSAGetLastError(), kSocketErrorNetworkDown);
  EXPECT_EQ(SocketAccept(kInvalidSocket, nullptr, nullptr), kInvalidSocket);
  EXPECT_EQ(WSAGetLastError(), kSocketErrorNetworkDown);
}

}  // namespace
}  // namespace rex::platform
