// The window-to-canvas mapping and the mouse event queue.
#include <atomic>
#include <cmath>
#include <thread>

#include "app_support.h"
#include "vesk_app/host_services.h"
#include "vesk_app/mouse_queue.h"

namespace vesk::test {
namespace {

TEST(CanvasMappingTest, MapsThePictureRectangleOntoTheCanvas) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    int32_t x, y, ww, wh;
    float cw, ch;
    bool letterbox;
    bool valid;
    float cx, cy;
  } cases[] = {
      {"16:9 window centre", 960, 540, 1920, 1080, 800, 600, true, true, 400, 300},
      {"16:9 window origin", 0, 0, 1920, 1080, 800, 600, true, true, 0, 0},
      {"right edge is outside", 1920, 540, 1920, 1080, 800, 600, true, false, 0, 0},
      {"letterboxed: top bar", 960, 59, 1920, 1200, 800, 600, true, false, 0, 0},
      {"letterboxed: first picture row", 960, 60, 1920, 1200, 800, 600, true, true, 400, 0},
      {"letterboxed: bottom bar", 960, 1140, 1920, 1200, 800, 600, true, false, 0, 0},
      {"pillarboxed: left bar", 100, 540, 2560, 1080, 800, 600, true, false, 0, 0},
      {"pillarboxed: picture centre", 1280, 540, 2560, 1080, 800, 600, true, true, 400, 300},
      {"letterbox off: whole window", 960, 600, 1920, 1200, 800, 600, false, true, 400, 300},
      {"zero-size window", 0, 0, 0, 720, 800, 600, true, false, 0, 0},
      {"zero canvas", 10, 10, 1280, 720, 0, 600, true, false, 0, 0},
      {"non-finite canvas", 10, 10, 1280, 720, nan, 600, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasPoint p = MapWindowToCanvas(c.x, c.y, c.ww, c.wh, c.cw, c.ch, c.letterbox);
    EXPECT_EQ(p.valid, c.valid);
    if (c.valid) {
      EXPECT_NEAR(p.x, c.cx, 0.01);
      EXPECT_NEAR(p.y, c.cy, 0.01);
    }
  }
}

class MouseQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMouseQueueForTesting();
    EndLocalPlayers();
    settings_.Set("vesk_mouse_cursor", "true");
  }
  void TearDown() override {
    EndLocalPlayers();
    ResetMouseQueueForTesting();
  }
  SettingsScope settings_;
};

TEST_F(MouseQueueTest, PointerMovesQueueOnlyChangesAndInvalidPositionsReset) {
  SubmitMousePosition({10, 20, true});
  SubmitMousePosition({10, 20, true});
  SubmitMousePosition({INFINITY, 20, true});
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, MouseEventKind::kPointer);
  EXPECT_EQ(events[0].serial, 1u);
  EXPECT_EQ(events[0].generation, 0u);
  EXPECT_TRUE(MouseCursorActive());

  SubmitMousePosition({30, 40, true});
  SubmitMousePosition({});  // outside the picture: the reset drops what was waiting
  events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, MouseEventKind::kReset);
  EXPECT_EQ(events[0].cancel, kResetPointerGone);
  EXPECT_FALSE(events[0].point.valid);
  EXPECT_EQ(events[0].serial, 3u);
  EXPECT_EQ(events[0].generation, 1u);
  SubmitMousePosition({30, 40, true});  // the same place again counts after the pointer was gone
  EXPECT_EQ(TakeMouseEvents().size(), 1u);
}

TEST_F(MouseQueueTest, ButtonsAndWheelAreCheckedAndClamped) {
  SubmitMouseButton({5, 5, true}, 3, true);  // not a button the game knows
  SubmitMouseButton({5, 5, true}, -1, true);
  SubmitMouseWheel({5, 5, true}, 0);
  SubmitMouseWheel({5, 5, true}, 2400);
  SubmitMouseWheel({5, 5, true}, -2400);
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, MouseEventKind::kButton);
  EXPECT_EQ(events[0].click, -1);
  EXPECT_EQ(events[1].delta, 1200);
  EXPECT_EQ(events[2].delta, -1200);
}

TEST_F(MouseQueueTest, NothingIsQueuedWhenMouseControlIsOffOrTheMouseDrivesNobody) {
  settings_.Set("vesk_mouse_cursor", "false");
  SubmitMousePosition({1, 1, true});
  SubmitMouseButton({1, 1, true}, 1, true);
  EXPECT_TRUE(TakeMouseEvents().empty());
  EXPECT_TRUE(SystemCursorWanted());

  settings_.Set("vesk_mouse_cursor", "true");
  BeginLocalPlayers(-1);  // both players on controllers
  SubmitMousePosition({1, 1, true});
  SubmitMouseButton({1, 1, true}, 1, true);
  SubmitMouseWheel({1, 1, true}, 120);
  EXPECT_TRUE(TakeMouseEvents().empty());
}

TEST_F(MouseQueueTest, CursorModeChangeResetsButTheFirstCheckOnlyRecords) {
  settings_.Set("vesk_cursor_mode", "console");
  SyncCursorModeSetting();
  EXPECT_TRUE(TakeMouseEvents().empty());
  settings_.Set("vesk_cursor_mode", "pc");
  SubmitMousePosition({3, 4, true});
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, MouseEventKind::kReset);
  EXPECT_EQ(events[0].cancel, kResetCursorModeChanged);
  EXPECT_EQ(events[1].kind, MouseEventKind::kPointer);
}

TEST_F(MouseQueueTest, OverflowTurnsTheQueueIntoOneResetAndControllersTakeOver) {
  for (int i = 0; i < 257; ++i) SubmitMousePosition({float(i), 0, true});
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].cancel, kResetOverflow);
  EXPECT_EQ(events[0].serial, 257u);

  ReleaseMouseToController();
  events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].cancel, kResetControllerTookOver);
  EXPECT_FALSE(MouseCursorActive());
  ReleaseMouseToController();  // the controller already has it
  EXPECT_TRUE(TakeMouseEvents().empty());
}

TEST_F(MouseQueueTest, BatchesNeedAReplayAndAnOverflowDropsTheirRest) {
  std::vector<MouseEvent> batch(4);
  for (int i = 0; i < 4; ++i) {
    batch[i].kind = MouseEventKind::kPointer;
    batch[i].point = {float(1000 + i), 1, true};
  }
  SubmitMouseBatch(batch);
  EXPECT_TRUE(TakeMouseEvents().empty());  // no replay configured

  settings_.Set("vesk_input_replay", "replay.csv");
  for (int i = 0; i < 254; ++i) SubmitMousePosition({float(i), 0, true});
  SubmitMouseBatch(batch);  // two fit, the third overflows
  auto events = TakeMouseEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].cancel, kResetOverflow);
}

TEST_F(MouseQueueTest, TheLastDispatchAnswersWhatScreenIsUpAndWhetherInputIsIdle) {
  EXPECT_TRUE(MouseInputIdle());  // nothing dispatched yet
  DispatchState state;
  state.top_screen_vtable = 0x820CC2EC;
  state.board_active = true;
  state.idle = true;
  PublishDispatchState(state);
  EXPECT_TRUE(MouseTopScreenIs(0x820CC2EC));
  EXPECT_FALSE(MouseTopScreenIs(0x820CC2F0));
  EXPECT_TRUE(MouseScreenActive(true));
  EXPECT_FALSE(MouseScreenActive(false));
  EXPECT_FALSE(MouseTitleScreenActive());
  SubmitMousePosition({1, 1, true});
  EXPECT_FALSE(MouseInputIdle());  // an event is still waiting for the dispatcher
  TakeMouseEvents();
  EXPECT_TRUE(MouseInputIdle());

  state = {};
  state.main_menu_active = true;
  state.title_screen_active = true;
  state.idle = false;
  PublishDispatchState(state);
  EXPECT_FALSE(MouseScreenActive(true));
  EXPECT_TRUE(MouseScreenActive(false));
  EXPECT_TRUE(MouseTitleScreenActive());
  EXPECT_FALSE(MouseInputIdle());
}

TEST_F(MouseQueueTest, TraceSettingIsMirroredInALockFreeByte) {
  EXPECT_EQ(MouseBridgeState()->load(), 0);
  settings_.Set("vesk_input_trace", "true");
  EXPECT_EQ(MouseBridgeState()->load(), 1);
  settings_.Set("vesk_input_trace", "false");
  EXPECT_EQ(MouseBridgeState()->load(), 0);
}

TEST_F(MouseQueueTest, AConsumerOnAnotherThreadNeverSeesPartOfABatch) {
  settings_.Set("vesk_input_replay", "replay.csv");
  constexpr int kBatches = 2000, kBatchSize = 5;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int b = 0; b < kBatches; ++b) {
      std::vector<MouseEvent> batch(kBatchSize);
      for (int i = 0; i < kBatchSize; ++i) {
        batch[i].kind = MouseEventKind::kPointer;
        batch[i].point = {float(b), float(i), true};
      }
      SubmitMouseBatch(batch);
    }
    done = true;
  });
  int whole = 0, split = 0;
  for (int spins = 0; spins < 10'000'000; ++spins) {
    bool finished = done.load();
    auto events = TakeMouseEvents();
    std::map<int, int> per_batch;
    for (const MouseEvent& e : events) {
      if (e.kind == MouseEventKind::kPointer) ++per_batch[int(e.point.x)];
    }
    for (auto& [id, count] : per_batch) (count == kBatchSize ? whole : split) += 1;
    if (finished && events.empty()) break;
  }
  producer.join();
  EXPECT_EQ(split, 0);
  EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace vesk::test
