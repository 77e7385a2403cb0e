// The networking start-up, the callback relay and the outgoing message queue.
#include <cstring>
#include <map>

#include "app/app_internal.h"
#include "app/app_network.h"
#include "app_test.h"
#include "rex/containers/list.h"

namespace title::app::test {
namespace {

using rex::PPCContext;

class NetworkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Networking objects answer their id through their first operation; the listener records.
    slot_hook_ = [this](uint32_t object, uint32_t slot, PPCContext& ctx) {
      if (object == listener_.address()) {
        std::vector<uint32_t> words;
        for (int r = 4; r <= 10; ++r) words.push_back(static_cast<uint32_t>(ctx.r[r]));
        heard_.emplace_back(slot, words);
        ctx.r[3] = 0;
        return true;
      }
      auto id = ids_.find(object);
      if (id == ids_.end() || slot != 0) return false;
      ctx.r[3] = id->second;
      return true;
    };
    listener_ = GuestPtr<NetworkListener>(NewFakeObject());
    sender_ = GuestPtr<NetworkObject>(NewFakeObject());
    recipient_ = GuestPtr<NetworkObject>(NewFakeObject());
    ids_[sender_.address()] = 0x1122334455667788ull;
    ids_[recipient_.address()] = 0x0000000100000002ull;
  }

  std::vector<NetworkMessage> Messages() {
    std::vector<NetworkMessage> out;
    for (GuestPtr<NetworkMessage> message : app_->outgoingMessages) out.push_back(*message);
    return out;
  }
  void Queue(GuestPtr<NetworkObject> sender, GuestPtr<NetworkObject> recipient, const std::string& payload,
             int32_t length) {
    GuestPtr<uint8_t> data(rex::crt::OperatorNew(static_cast<uint32_t>(payload.size() + 1)));
    std::memcpy(data.get(), payload.data(), payload.size());
    AppBaseVt::QueueNetworkMessage(app_, sender, recipient, data, length);
  }

  GuestPtr<NetworkListener> listener_;
  GuestPtr<NetworkObject> sender_;
  GuestPtr<NetworkObject> recipient_;
  std::map<uint32_t, uint64_t> ids_;
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> heard_;
};

TEST_F(NetworkTest, MessagesQueueInOrderWithTheirIds) {
  Queue(sender_, recipient_, "hello", 5);
  Queue(sender_, nullptr, "", 0);
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].senderId, 0x1122334455667788ull);
  EXPECT_EQ(messages[0].recipientId, 0x0000000100000002ull);
  EXPECT_EQ(messages[0].loopBack, 0);
  EXPECT_EQ(messages[0].length, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(messages[0].data), 5), "hello");
  EXPECT_EQ(messages[1].senderId, 0x1122334455667788ull);
  EXPECT_EQ(messages[1].loopBack, 1);
  EXPECT_EQ(messages[1].length, 0);
}

TEST_F(NetworkTest, PayloadIsBoundTo259Bytes) {
  const std::string full(259, 'x');
  const std::string over(260, 'y');
  Queue(sender_, nullptr, full, 259);
  Queue(sender_, nullptr, over, 260);
  Queue(sender_, nullptr, over, 0x7FFFFFFF);
  Queue(sender_, nullptr, "abc", -1);
  Queue(nullptr, recipient_, "abc", 3);  // no sender
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].length, 259);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(messages[0].data), 259), full);
}

TEST_F(NetworkTest, ClearingOperations) {
  AppBaseVt::ClearNetworkMessages(app_);
  EXPECT_EQ(app_->outgoingMessages.size(), 0u);
  auto check = [&](const auto& clear) {
    EXPECT_EQ(clear(app_), 1u);
    Queue(sender_, nullptr, "a", 1);
    Queue(sender_, nullptr, "b", 1);
    EXPECT_EQ(clear(app_), 1u);
    EXPECT_EQ(app_->outgoingMessages.size(), 0u);
  };
  check(AppBaseVt::CancelNetworkMessages);
  check(AppBaseVt::AbortNetworkMessages);
  Queue(sender_, nullptr, "a", 1);
  AppBaseVt::ClearNetworkMessages(app_);
  EXPECT_EQ(app_->outgoingMessages.size(), 0u);
}

TEST_F(NetworkTest, CallbacksReachTheListenerInTheirRows) {
  const GuestPtr<NetworkCallback> callback = detail::PointerTo(app_->networkCallback);
  // Row n (the callback at slot 4n) is called with the words 10n + 1, 10n + 2, ... as far as it takes them.
  auto relay_all = [&] {
    using Vt = AppBaseNetworkCallbackVt;
    Vt::Slot4(callback, GuestPtr<NetworkObject>(11));
    Vt::Slot8(callback, GuestPtr<NetworkObject>(21));
    Vt::Slot12(callback, GuestPtr<NetworkObject>(31));
    Vt::Slot16(callback, 41, 42, 43, 44, 45, 46, 47);
    Vt::Slot20(callback, GuestPtr<NetworkObject>(51));
    Vt::Slot24(callback, GuestPtr<NetworkObject>(61), 62);
    Vt::Slot28(callback, GuestPtr<NetworkObject>(71));
    Vt::Slot32(callback, 81, 82, 83);
    Vt::Slot36(callback, 91, 92);
    Vt::Slot40(callback, 101, 102, 103, 104, 105, 106, 107);
    Vt::Slot44(callback, 111, 112, 113, 114, 115, 116, 117);
  };
  relay_all();  // no listener: nothing happens
  EXPECT_TRUE(heard_.empty());

  AppBaseVt::SetNetworkListener(app_, listener_);
  EXPECT_EQ(app_->networkListener, listener_);
  relay_all();
  // Words each row hands on (event: count).
  const std::map<uint32_t, size_t> handed = {{1, 1}, {2, 1}, {3, 1}, {4, 7}, {5, 1}, {6, 2},
                                             {7, 1}, {8, 3}, {9, 2}, {10, 7}, {11, 7}};
  ASSERT_EQ(heard_.size(), 11u);
  for (uint32_t event = 1; event <= 11; ++event) {
    SCOPED_TRACE(event);
    EXPECT_EQ(heard_[event - 1].first, 4 * event);
    for (size_t i = 0; i < handed.at(event); ++i) EXPECT_EQ(heard_[event - 1].second[i], 10 * event + 1 + i);
  }

  // The state change of the first row goes to the listener's first operation.
  AppBaseNetworkCallbackVt::StateChanged(callback, 7u, 8u, 9u);
  ASSERT_EQ(heard_.size(), 12u);
  EXPECT_EQ(heard_[11].first, 0u);
  EXPECT_EQ(heard_[11].second[0], 7u);
  heard_.pop_back();

  AppBaseVt::SetNetworkListener(app_, nullptr);
  relay_all();
  EXPECT_EQ(heard_.size(), 11u);
}

TEST_F(NetworkTest, NetworkStateReachesTheListenerInOrder) {
  const GuestPtr<NetworkCallback> callback = detail::PointerTo(app_->networkCallback);
  AppBaseRelayNetworkState(callback, 1, 2, 3);  // no listener: nothing
  EXPECT_TRUE(Calls().empty());
  const GuestPtr<NetworkListener> listener(NewFakeObject());
  app_->networkListener = listener;
  std::vector<uint32_t> args;
  slot_hook_ = [&](uint32_t object, uint32_t slot, PPCContext& ctx) {
    if (object != listener.address() || slot != NetworkListenerVt::kStateChanged) return false;
    args = {static_cast<uint32_t>(ctx.r[4]), static_cast<uint32_t>(ctx.r[5]), static_cast<uint32_t>(ctx.r[6])};
    return true;
  };
  AppBaseRelayNetworkState(callback, 4, 5, 6);
  EXPECT_EQ(args, (std::vector<uint32_t>{4, 5, 6}));
}

TEST_F(NetworkTest, StartHandsTheCallbackAndTheSessionWordToTheLibrary) {
  Double(PlatformAudioEngine, [](PPCContext&) -> uint64_t { return 0x40ABCDE0; });
  Double(NetLibEntryInit, [this](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(ctx.r[3], 2u);
    EXPECT_EQ(ctx.r[4], detail::PointerTo(app_->networkCallback).address());
    EXPECT_EQ(ctx.r[5], 0u);
    EXPECT_EQ(ctx.r[6], 0x40ABCDE0u);
    EXPECT_EQ(ctx.r[7], rex::HostToGuest(&app_->networkSession));
    rex::Store<uint32_t>(static_cast<uint32_t>(ctx.r[7]), 0x40555550);
    return 0x80004005;  // a failure code is not examined
  });
  notification_listener_ = 0x777;
  AppBaseVt::StartNetworkSession(app_);
  EXPECT_EQ(app_->networkSession.address(), 0x40555550u);
  EXPECT_EQ(app_->notificationListener, 0x777u);

  notification_listener_ = 0;
  ExpectError("notification listener could not be created");
  EXPECT_THROW(AppBaseStartNetworkSession(app_), AppFatalError);
}

}  // namespace
}  // namespace title::app::test
