// System notifications: listeners, their areas and their queues.
#include "platform_test.h"
#include "rex/kernel/sync.h"

namespace rex::platform {
namespace {

using Notifications = test::PlatformTest;
using Delivered = test::PlatformTest::Delivered;

TEST_F(Notifications, TwoListenersKeepSeparateQueuesInTheirAreasAndOrder) {
  uint32_t application = XNotifyCreateListener(239);
  uint32_t users = XNotifyCreateListener(kNotifyAreaSystem);
  ASSERT_NE(application, 0u);
  ASSERT_NE(users, 0u);
  ASSERT_NE(application, users);

  PostNotification(kNotifySystemUi, 1);
  PostNotification(kNotifyMediaPlaybackControl, 0);
  PostNotification(kNotifyInputDevicesChanged, 0);
  PostNotification(kNotifySystemUi, 0);
  // Area 4 is outside the application's mask 239.
  PostNotification(4u << 25, 7);

  // One read from the first listener leaves the second's queue whole.
  EXPECT_EQ(Drain(application).size(), 4u);
  EXPECT_EQ(Drain(users), (std::vector<Delivered>{{kNotifySystemUi, 1}, {kNotifyInputDevicesChanged, 0}, {kNotifySystemUi, 0}}));
  EXPECT_TRUE(Drain(application).empty());
}

TEST_F(Notifications, DeliveryKeepsPostingOrderAndTheFilterTakesOnlyItsId) {
  uint32_t listener = XNotifyCreateListener(239);
  PostNotification(kNotifySystemUi, 1);
  PostNotification(kNotifyMediaPlaybackControl, 2);
  PostNotification(kNotifyInputDevicesChanged, 3);
  PostNotification(kNotifySystemUi, 4);

  EXPECT_EQ(Drain(listener, kNotifyInputDevicesChanged), (std::vector<Delivered>{{kNotifyInputDevicesChanged, 3}}));
  EXPECT_EQ(Drain(listener),
            (std::vector<Delivered>{{kNotifySystemUi, 1}, {kNotifyMediaPlaybackControl, 2}, {kNotifySystemUi, 4}}));
}

TEST_F(Notifications, AFullQueueDropsItsOldestAndKeepsTheRestInOrder) {
  uint32_t listener = XNotifyCreateListener(1);
  for (uint32_t i = 0; i < kNotificationQueueCapacity + 3; ++i) PostNotification(kNotifySystemUi, i);
  std::vector<Delivered> got = Drain(listener);
  ASSERT_EQ(got.size(), kNotificationQueueCapacity);
  EXPECT_EQ(got.front().param, 3u);
  EXPECT_EQ(got.back().param, kNotificationQueueCapacity + 2);
}

TEST_F(Notifications, BadHandlesAndPointersDeliverNothingAndWriteNothing) {
  uint32_t listener = XNotifyCreateListener(1);
  uint32_t closed = XNotifyCreateListener(1);
  ASSERT_EQ(kernel::CloseHandle(closed), 1u);
  uint32_t event = kernel::CreateEventHandle(true, false);
  EXPECT_EQ(XNotifyCreateListener(0), 0u);
  PostNotification(kNotifySystemUi, 1);

  auto id = Word<uint32_t>(0xAAAA);
  auto param = Word<uint32_t>(0xBBBB);
  const struct {
    const char* what;
    uint32_t handle;
    GuestPtr<be<uint32_t>> id, param;
  } cases[] = {
      {"no handle", 0, id, param},          {"unknown handle", 0x1234, id, param},
      {"closed listener", closed, id, param}, {"an event", event, id, param},
      {"null id", listener, nullptr, param},  {"null parameter", listener, id, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XNotifyGetNext(c.handle, 0, c.id, c.param), 0u) << c.what;
    EXPECT_EQ(id->get(), 0xAAAAu) << c.what;
    EXPECT_EQ(param->get(), 0xBBBBu) << c.what;
  }
  // The notification is still there for a proper read.
  EXPECT_EQ(Drain(listener), (std::vector<Delivered>{{kNotifySystemUi, 1}}));
}

}  // namespace
}  // namespace rex::platform
