// The frame loop on the fake clock.
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app_test.h"
#include "rex/kernel/clock.h"

namespace title::app::test {
namespace {

class FrameLoopTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Double(AppBaseDrawFrame, [this](rex::PPCContext&) -> uint64_t {
      ++draws_;
      app_->drawPending = 0;
      return 1;
    });
    // The first pass stamps the clock, adds nothing and draws what construction left pending.
    RunUntilDraw();
    ASSERT_EQ(draws_, 1);
    ASSERT_EQ(app_->updateCount, 0);
    ASSERT_EQ(app_->lastTickStamp, rex::kernel::GetTickCount());
    ASSERT_EQ(app_->timeAccumulatorMs, data::kNoElapsedTimeMs);
  }

  // Runs loop steps until the next draw; returns the updates that ran before it.
  int RunUntilDraw() {
    const int draws = draws_;
    const int32_t before = app_->updateCount;
    for (int step = 0; step < 1000 && draws_ == draws; ++step) {
      EXPECT_TRUE(AppBaseLoopStep(app_, nullptr));
    }
    EXPECT_GT(draws_, draws) << "no draw within 1000 loop steps";
    return app_->updateCount - before;
  }

  int draws_ = 0;
};

TEST_F(FrameLoopTest, RunsUpdatesAtTheIntervalWithinTheCatchUpLimits) {
  struct Case {
    double speed;
    uint64_t elapsed_ms;
    bool hold;
    bool loading_handled;
    int updates;
  };
  for (const Case& c : {
           Case{1.0, 35, false, false, 3},
           Case{2.0, 35, false, false, 7},    // half the period
           Case{0.5, 35, false, false, 1},    // twice the period
           Case{1.0, 1000, false, false, 20},  // the accumulator stops at its cap
           Case{1.0, 1000, false, true, 9},    // once loaded, a draw is forced after 10 updates
           Case{2.0, 1000, false, true, 19},   // ... after ceil(10 x speed) updates
           Case{1.0, 35, true, false, 1},      // held backlog: the accumulator is emptied after the update
       }) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", " << c.elapsed_ms << " ms, hold " << c.hold
                                    << ", loaded " << c.loading_handled);
    app_->speedFactor = c.speed;
    app_->loadingCompletionHandled = c.loading_handled ? 1 : 0;
    AppBaseResetFrameTimer(app_, c.hold ? 1 : 0);
    AdvanceMs(c.elapsed_ms);
    EXPECT_EQ(RunUntilDraw(), c.updates);
    EXPECT_EQ(app_->sleepCount, 0);
    app_->backlogHoldMs = 0;
  }
}

TEST_F(FrameLoopTest, DrawsOnlyAfterAnUpdateRan) {
  AdvanceMs(10);
  EXPECT_EQ(RunUntilDraw(), 1);
  EXPECT_EQ(app_->drawPending, 0);
  // Nothing due, nothing to draw: the step would have to sleep, which it may not here.
  app_->updateState = 1;
  EXPECT_FALSE(AppBaseFrameStep(app_, 0));
  EXPECT_EQ(draws_, 2);
}

TEST_F(FrameLoopTest, HeldBacklogCountsDownWithTheElapsedTime) {
  AppBaseResetFrameTimer(app_, 1);
  EXPECT_EQ(app_->backlogHoldMs, data::kBacklogHoldMs);
  AdvanceMs(400);
  AppBaseAccumulateElapsedTime(app_);
  EXPECT_EQ(app_->backlogHoldMs, 600);
  EXPECT_EQ(app_->timeAccumulatorMs, data::kAccumulatorCapMs);
  AdvanceMs(700);
  AppBaseAccumulateElapsedTime(app_);
  EXPECT_EQ(app_->backlogHoldMs, 0);
}

TEST_F(FrameLoopTest, SleepsUntilTheNextUpdateIsDue) {
  AdvanceMs(3);
  std::thread loop = Aside([&] {
    AppBaseLoopStep(app_, nullptr);  // poll
    AppBaseLoopStep(app_, nullptr);  // nothing due: sleeps the 7 ms left
  });
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  EXPECT_EQ(app_->sleepCount, 1);
  EXPECT_EQ(app_->updateCount, 0);
  AdvanceMs(7);
  loop.join();
}

TEST_F(FrameLoopTest, DoesNotSpinWhileNoUpdateCanRun) {
  struct Case {
    const char* what;
    std::function<void(AppBase&)> set;
  };
  for (const Case& c : {
           Case{"paused", [](AppBase& a) { a.paused = 1; }},
           Case{"speed zero", [](AppBase& a) { a.speedFactor = 0.0; }},
           Case{"drawing suppressed", [](AppBase&) { *DrawingSuppressedFlag() = 1; }},
       }) {
    SCOPED_TRACE(c.what);
    c.set(*app_);
    app_->updateState = 1;
    AdvanceMs(50);  // updates would be due
    EXPECT_FALSE(AppBaseFrameStep(app_, 0)) << "must ask to sleep";
    uint32_t result = 0;
    std::thread loop = Aside([&] { result = AppBaseFrameStep(app_, 1); });
    ASSERT_TRUE(fake_clock().WaitForBlocked(1));
    EXPECT_EQ(app_->updateCount, 0);
    AdvanceMs(20);
    loop.join();
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(app_->updateCount, 0);
    app_->paused = 0;
    app_->speedFactor = 1.0;
    *DrawingSuppressedFlag() = 0;
  }
}

TEST_F(FrameLoopTest, LoopStepDoesNothingWhileUpdatesAreStopped) {
  rex::GuestFrame frame(ctx_);
  GuestPtr<uint8_t> updated = frame.Allocate<uint8_t>();
  *updated = 1;
  app_->updatesStopped = 1;
  const int32_t state = app_->updateState;
  EXPECT_FALSE(AppBaseLoopStep(app_, updated));
  EXPECT_EQ(*updated, 0);
  EXPECT_EQ(app_->updateState, state);
  EXPECT_EQ(app_->updateDepth, 0);
}

TEST_F(FrameLoopTest, PacesByTheRefreshWithAFractionalUpdateCarry) {
  app_->vsyncUpdates = 1;
  app_->displayRefreshRate = 60;
  const double per_frame = static_cast<float>(1000.0 / 600.0);
  AdvanceMs(17);
  RunUntilDraw();
  EXPECT_DOUBLE_EQ(app_->pendingUpdates, per_frame - 1.0);
  AdvanceMs(17);
  const int32_t before = app_->updateCount;
  RunUntilDraw();
  // The carry passed one whole update: this frame ran an extra one.
  EXPECT_EQ(app_->updateCount - before, 2);
  EXPECT_DOUBLE_EQ(app_->pendingUpdates, 2 * (per_frame - 1.0) - 1.0);
}

TEST_F(FrameLoopTest, KeepAliveActsOnlyAfterTenSeconds) {
  *DrawingSuppressedFlag() = 1;
  const uint32_t last = 100'000;
  *KeepAliveLastTickAddress() = last;
  for (uint32_t later : {9'999u, 10'000u}) {
    AppBaseKeepAlive(app_, last + later);
    EXPECT_EQ(KeepAliveLastTickAddress()->get(), last) << later;
  }
  AppBaseKeepAlive(app_, last + 10'001);
  EXPECT_EQ(KeepAliveLastTickAddress()->get(), last + 10'001);
  EXPECT_EQ(KeepAliveCountdownAddress()->get(), data::kKeepAliveCountdown);
  EXPECT_FALSE(DrawingSuppressed());
}

}  // namespace
}  // namespace title::app::test

namespace title::app::test {
namespace {

TEST_F(FrameLoopTest, RefreshTestTurnsVsyncPacingOffAfterThreeFastSeconds) {
  ReplaceSlot(AppBaseVt::kUpdateFrames, "UpdateFrames", [this](rex::PPCContext&) -> uint64_t {
    app_->updateCount += 1;
    return 0;
  });
  // One "second" is 100 updates; the first only starts the measurement.
  auto second = [&](uint64_t ms_per_update) {
    for (int i = 0; i < 100; ++i) {
      AdvanceMs(ms_per_update);
      app_->updateState = 1;
      app_->timeAccumulatorMs = 1000.0;
      ASSERT_TRUE(AppBaseFrameStep(app_, 0));
    }
  };
  second(7);
  struct Step {
    uint64_t ms_per_update;
    int32_t count;
    bool broken;
  };
  for (const Step& s : {Step{7, 1, false}, Step{7, 2, false}, Step{9, 0, false}, Step{7, 1, false},
                        Step{7, 2, false}, Step{8, 3, true}}) {
    second(s.ms_per_update);
    EXPECT_EQ(app_->vsyncBrokenCount, s.count) << s.ms_per_update;
    EXPECT_EQ(app_->vsyncBroken, s.broken ? 1 : 0);
  }
}

TEST_F(FrameLoopTest, FastForwardRunsUpdatesMutedUntilTheTarget) {
  ReplaceSlot(AppBaseVt::kUpdateFrames, "UpdateFrames", [this](rex::PPCContext&) -> uint64_t {
    app_->updateCount += 1;
    return 0;
  });
  ReplaceSlot(AppBaseVt::kMuteAudio, "MuteAudio");
  ReplaceSlot(AppBaseVt::kUnmuteAudio, "UnmuteAudio");
  app_->playingDemo = 1;
  app_->demoNextRecordUpdate = 7;  // the recording ends there
  app_->fastForwardToUpdate = 5;
  app_->updateState = 1;
  // After the burst the step goes on as usual: nothing is due, so it would sleep.
  EXPECT_FALSE(AppBaseFrameStep(app_, 0));
  EXPECT_EQ(app_->updateCount, 5);
  EXPECT_EQ(CallCount("MuteAudio"), 1);
  EXPECT_EQ(CallCount("UnmuteAudio"), 1);
  EXPECT_EQ(app_->fastForwardMuted, 0);

  // Beyond the end of the recording: the burst stops when an update no longer advances.
  app_->fastForwardToUpdate = 100;
  EXPECT_TRUE(AppBaseFrameStep(app_, 0));
  EXPECT_EQ(app_->updateCount, 7);
  EXPECT_EQ(app_->fastForwardMuted, 1);
}

TEST_F(FrameLoopTest, SendsQueuedMessagesUpTo128BytesAStep) {
  app_->networkSession = GuestPtr<NetworkSession>(NewFakeObject());
  std::vector<std::pair<uint32_t, int32_t>> sent;  // (recipient, length)
  Double(NetworkSessionFind, [](rex::PPCContext& ctx) -> uint64_t { return ctx.r[4] == 0 ? 0 : 0x40000 + ctx.r[4]; });
  Double(NetworkObjectSend, [&](rex::PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(ctx.r[7], 3u);
    sent.emplace_back(static_cast<uint32_t>(ctx.r[4]), static_cast<int32_t>(ctx.r[6]));
    return 0;
  });
  Double(NetworkSessionTick);
  auto queue = [&](uint64_t sender, uint64_t recipient, bool loop_back, int32_t length) {
    NetworkMessage m{};
    m.senderId = sender;
    m.recipientId = recipient;
    m.loopBack = loop_back;
    m.length = length;
    app_->outgoingMessages.PushBack(m);
  };
  queue(1, 2, false, 100);
  queue(0, 2, false, 500);  // no sender object: dropped, not counted
  queue(3, 9, true, 40);    // back to the sender
  queue(1, 2, false, 10);
  app_->updateState = 3;  // (polling steps only: a frame step here could sleep)
  AppBaseLoopStep(app_, nullptr);
  EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, int32_t>>{{0x40002, 100}, {0x40003, 40}}));
  EXPECT_EQ(app_->outgoingMessages.size(), 1u);
  app_->updateState = 3;
  AppBaseLoopStep(app_, nullptr);
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(CallCount(NetworkSessionTick.name()), 2);
}

TEST_F(FrameLoopTest, TheFramesPartialUpdateRunsTheManagersStepOnlyWhilePacedAndShown) {
  std::vector<double> steps;
  Double(WidgetManagerUpdateFractionStep, [&](rex::PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), app_->widgetManager.address());
    steps.push_back(ctx.f[1]);
    return 0;
  });
  // Through the application's table, as the frame step calls it.
  struct Case {
    uint8_t vsync, minimized;
    size_t steps;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 0, 1}}) {
    steps.clear();
    app_->vsyncUpdates = c.vsync;
    app_->minimized = c.minimized;
    AppBaseVt::RunUpdateFraction(app_, 0.6f);
    ASSERT_EQ(steps.size(), c.steps) << int(c.vsync) << int(c.minimized);
  }
  EXPECT_EQ(steps[0], static_cast<double>(0.6f));

  // A frame that follows the display refresh ends with the step for one refresh's worth of updates.
  steps.clear();
  app_->displayRefreshRate = 60;
  AdvanceMs(20);
  EXPECT_EQ(RunUntilDraw(), 1);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], static_cast<double>(static_cast<float>(data::kMillisecondsPerSecond / 600)));
}

}  // namespace
}  // namespace title::app::test
