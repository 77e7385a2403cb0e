// The update gate, shutdown, focus loss, initialisation, start and the loading thread.
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/platform_hooks.h"
#include "app_test.h"
#include "rex/crt/random.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/thread.h"

namespace title::app::test {
namespace {

using rex::PPCContext;

class LifecycleTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ReplaceSlot(AppBaseVt::kUpdateFrames, "UpdateFrames", [this](PPCContext&) -> uint64_t {
      app_->updateCount += 1;
      return 0;
    });
    ReplaceSlot(AppBaseVt::kLoadingThreadCompleted, "LoadingThreadCompleted");
    ReplaceSlot(AppBaseVt::kOnShutdown, "OnShutdown");
  }
};

TEST_F(LifecycleTest, UpdateHandsOverTheLoadingCompletionOnce) {
  app_->loadingThreadDone = 1;
  app_->loadingThrottle = 1;
  EXPECT_TRUE(AppBaseRunUpdate(app_));
  EXPECT_TRUE(AppBaseRunUpdate(app_));
  EXPECT_EQ(CallCount("LoadingThreadCompleted"), 1);
  EXPECT_EQ(app_->loadingCompletionHandled, 1);
  EXPECT_EQ(app_->loadingThrottle, 0);
  EXPECT_EQ(app_->updateCount, 2);
}

TEST_F(LifecycleTest, UpdateRecordsTheCompletionBeforeTheUpdateWork) {
  app_->loadingThreadDone = 1;
  app_->recordingDemo = 1;
  std::vector<std::pair<int32_t, int32_t>> bits;
  Double(ByteBufferWriteNumBits, [&](PPCContext& ctx) -> uint64_t {
    bits.emplace_back(static_cast<int32_t>(ctx.r[4]), static_cast<int32_t>(ctx.r[5]));
    return 0;
  });
  Double(AppBaseBeginDemoRecord);
  EXPECT_TRUE(AppBaseRunUpdate(app_));
  EXPECT_EQ(bits, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {9, 5}}));
  auto calls = Calls();
  auto at = [&](const std::string& name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
  EXPECT_LT(at(AppBaseBeginDemoRecord.name()), at("UpdateFrames"));
}

TEST_F(LifecycleTest, NoUpdateAndNoHandOverWhileDrawingIsSuppressed) {
  *DrawingSuppressedFlag() = 1;
  app_->loadingThreadDone = 1;
  EXPECT_FALSE(AppBaseRunUpdate(app_));
  EXPECT_EQ(app_->loadingCompletionHandled, 0);
  EXPECT_EQ(CallCount("UpdateFrames"), 0);
}

TEST_F(LifecycleTest, PlaybackWaitsForTheRecordedCompletionAndForDueRecords) {
  app_->playingDemo = 1;
  app_->demoLoadingCompleted = 1;
  app_->demoNextRecordUpdate = 100;
  EXPECT_FALSE(AppBaseRunUpdate(app_));  // the local loading thread is not done yet
  EXPECT_FALSE(AppBaseRunUpdate(app_));
  app_->loadingThreadDone = 1;
  EXPECT_TRUE(AppBaseRunUpdate(app_));  // delivered, and the update runs in the same call
  EXPECT_EQ(CallCount("LoadingThreadCompleted"), 1);
  EXPECT_EQ(app_->updateCount, 1);
  app_->demoNextRecordUpdate = 1;
  EXPECT_FALSE(AppBaseRunUpdate(app_));  // a record is due at this update
}

TEST_F(LifecycleTest, ShutdownActsOnce) {
  app_->playingDemo = 1;
  app_->musicInterface = GuestPtr<MusicManager>(NewFakeObject());
  ReplaceSlot(AppBaseVt::kSetMusicVolume, "SetMusicVolume");
  ReplaceSlot(AppBaseVt::kSetSfxVolume, "SetSfxVolume");
  Watch<&PlatformShutdownHook>();
  AppBaseShutdown(app_);
  AppBaseShutdown(app_);
  EXPECT_EQ(app_->quitting, 1);
  EXPECT_EQ(app_->updatesStopped, 1);
  for (const char* name : {"OnShutdown", "SetMusicVolume", "SetSfxVolume"}) EXPECT_EQ(CallCount(name), 1) << name;
  EXPECT_EQ(CallCount(MusicManagerShutdown.name()), 1);
  // The platform layer's hook comes last.
  EXPECT_EQ(CallCount(PlatformShutdownHook.name()), 1);
  EXPECT_EQ(Calls().back(), PlatformShutdownHook.name());
}

TEST_F(LifecycleTest, ShutdownFromAnotherThreadOnlyLeavesARequest) {
  app_->mainThreadId = rex::kernel::CurrentThreadId();
  std::thread other = Aside([&] { AppBaseShutdown(app_); });
  other.join();
  EXPECT_EQ(app_->shutdownPending, 1);
  EXPECT_EQ(app_->quitting, 0);
  EXPECT_EQ(CallCount("OnShutdown"), 0);
  // The frame step carries it out on the application's thread.
  app_->paused = 1;
  EXPECT_FALSE(AppBaseFrameStep(app_, 0));  // paused: it would sleep, but shuts down first
  EXPECT_EQ(app_->quitting, 1);
}

TEST_F(LifecycleTest, ShutdownBeforeTheMainThreadIsKnownActsOnAnyThread) {
  std::thread other = Aside([&] { AppBaseShutdown(app_); });
  other.join();
  EXPECT_EQ(app_->quitting, 1);
}

TEST_F(LifecycleTest, LostFocusClearsKeysAndReleasesTheMouse) {
  ASSERT_TRUE(app_->widgetManager);
  WidgetManager& manager = *app_->widgetManager;
  // The byte after the key table.
  uint8_t& after_keys =
      *(reinterpret_cast<uint8_t*>(&manager) + offsetof(WidgetManager, keyDown) + kWidgetManagerKeyCodes);
  for (bool button_held : {false, true}) {
    ClearCalls();
    for (uint8_t& key : manager.keyDown) key = 1;
    after_keys = 7;  // stays
    manager.buttonsDown = button_held ? 1 : 0;
    app_->timeAccumulatorMs = 50.0;
    AppBaseLostFocus(app_);
    for (uint32_t key = 0; key < kWidgetManagerKeyCodes; ++key) ASSERT_EQ(manager.keyDown[key], 0);
    EXPECT_EQ(after_keys, 7);
    EXPECT_EQ(CallCount(WidgetManagerCancelMouseCapture.name()), button_held ? 1 : 0);
    EXPECT_EQ(app_->timeAccumulatorMs, data::kNoElapsedTimeMs);
  }
}

TEST_F(LifecycleTest, InitBringsTheApplicationToItsRunningState) {
  for (const char* name : {"ReadCommandLine", "PreDisplayInit", "InitDisplay", "PostLayoutInit", "PostInit",
                           "ApplyCursor"}) {
    static const std::map<std::string, uint32_t> slots = {
        {"ReadCommandLine", AppBaseVt::kReadCommandLine}, {"PreDisplayInit", AppBaseVt::kPreDisplayInit},
        {"InitDisplay", AppBaseVt::kInitDisplay},         {"PostLayoutInit", AppBaseVt::kPostLayoutInit},
        {"PostInit", AppBaseVt::kPostInit},               {"ApplyCursor", AppBaseVt::kApplyCursor}};
    ReplaceSlot(slots.at(name), name);
  }
  const uint32_t music = NewFakeObject();
  ReplaceSlot(AppBaseVt::kMakeMusicInterface, "MakeMusicInterface", [&](PPCContext&) -> uint64_t { return music; });
  app_->keepAliveOff = 1;
  AppBaseInit(app_);
  EXPECT_EQ(app_->mainThreadId, rex::kernel::CurrentThreadId());
  EXPECT_EQ(app_->randomSeed, rex::kernel::GetTickCount());
  EXPECT_EQ(app_->musicInterface.address(), music);
  EXPECT_EQ(app_->notificationListener, notification_listener_);
  EXPECT_EQ(app_->keepAliveOnAtInit, 0);
  EXPECT_EQ(app_->cursorKind, data::kNoKeepAliveCursor);
  EXPECT_EQ(app_->initialized, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         XNetStartup.name(), SocketsStartupDefault.name(), "ReadCommandLine",
                         SeedGlobalRandom.name(), "PreDisplayInit", SeedRand.name(),
                         "InitDisplay", WidgetManagerResize.name(), "PostLayoutInit", "MakeMusicInterface",
                         "ApplyCursor", XNotifyCreateListener.name(), "PostInit"}));
}

TEST_F(LifecycleTest, InitOnAQuittingApplicationOnlyRecordsTheThread) {
  app_->quitting = 1;
  AppBaseInit(app_);
  EXPECT_EQ(app_->mainThreadId, rex::kernel::CurrentThreadId());
  EXPECT_EQ(CallCount(XNetStartup.name()), 0);
  EXPECT_EQ(app_->initialized, 0);
}

TEST_F(LifecycleTest, InitEndsFatallyWithoutANotificationListener) {
  notification_listener_ = 0;
  ReplaceSlot(AppBaseVt::kReadCommandLine, "ReadCommandLine");
  ReplaceSlot(AppBaseVt::kInitDisplay, "InitDisplay");
  ReplaceSlot(AppBaseVt::kMakeMusicInterface, "MakeMusicInterface");
  ReplaceSlot(AppBaseVt::kPostInit, "PostInit");
  ExpectError("notification listener could not be created");
  EXPECT_THROW(AppBaseInit(app_), AppFatalError);
  EXPECT_EQ(CallCount("PostInit"), 0);
  EXPECT_EQ(app_->initialized, 0);
}

TEST_F(LifecycleTest, StartOnAQuittingApplicationDoesNothing) {
  ReplaceSlot(AppBaseVt::kFinishRun, "FinishRun");
  ReplaceSlot(AppBaseVt::kMainLoop, "MainLoop");
  app_->quitting = 1;
  AppBaseStart(app_);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(app_->loadingThreadStarted, 0);
}

TEST_F(LifecycleTest, StartRunsTheLoopUntilQuittingThenTidiesUp) {
  app_->loadingThreadEnabled = 0;
  app_->mainThreadId = rex::kernel::CurrentThreadId();
  ReplaceSlot(AppBaseVt::kFinishRun, "FinishRun");
  Double(AppBaseDrawFrame, [this](PPCContext&) -> uint64_t {
    app_->drawPending = 0;
    return 1;
  });
  // The third update asks to quit; a widget scheduled meanwhile is deleted after the loop.
  const uint32_t widget = NewFakeObject();
  ReplaceSlot(AppBaseVt::kUpdateFrames, "UpdateFrames", [&](PPCContext&) -> uint64_t {
    app_->updateCount += 1;
    if (app_->updateCount == 3) {
      AppBaseSafeDeleteWidget(app_, GuestPtr<Widget>(widget));
      AppBaseShutdown(app_);
    }
    return 0;
  });
  AppBaseResetFrameTimer(app_, 0);
  app_->timeAccumulatorMs = 100.0;  // ten updates owed
  AppBaseStart(app_);
  EXPECT_EQ(app_->quitting, 1);
  EXPECT_EQ(app_->updateCount, 3);
  EXPECT_EQ(CallCount("FinishRun"), 1);
  EXPECT_EQ(deleted_, std::vector<uint32_t>{widget});
  EXPECT_EQ(app_->loadingThreadStarted, 0);
}

TEST_F(LifecycleTest, StartStampsTheRunAndMarksTheMainLoop) {
  app_->loadingThreadEnabled = 0;
  AdvanceMs(5000);
  const uint32_t now = rex::kernel::GetTickCount();
  std::vector<int> marks;
  ReplaceSlot(AppBaseVt::kMainLoop, "MainLoop", [&](PPCContext&) -> uint64_t {
    marks.push_back(rex::Load<uint8_t>(app_.address() + 1445));
    EXPECT_EQ(rex::Load<uint32_t>(app_.address() + 1340), now);
    EXPECT_EQ(rex::Load<uint32_t>(app_.address() + 1344), now);
    return 0;
  });
  AppBaseStart(app_);
  EXPECT_EQ(marks, std::vector<int>{1});
  EXPECT_EQ(app_->inMainLoop, 0);
  // Cleared also when the loop ends by an exception.
  ReplaceSlot(AppBaseVt::kMainLoop, "MainLoop", [](PPCContext&) -> uint64_t { throw AppFatalError(); });
  EXPECT_THROW(AppBaseStart(app_), AppFatalError);
  EXPECT_EQ(app_->inMainLoop, 0);
}

TEST_F(LifecycleTest, LoadingThreadRunsTheLoadingWorkOnce) {
  std::atomic<int> runs{0};
  ReplaceSlot(AppBaseVt::kLoadingProc, "LoadingProc", [&](PPCContext&) -> uint64_t {
    ++runs;
    return 0;
  });
  AppBaseStartLoadingThread(app_);
  AppBaseStartLoadingThread(app_);
  EXPECT_EQ(app_->loadingThreadStarted, 1);
  EXPECT_EQ(app_->loadingThrottle, 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!detail::LoadShared(app_->loadingThreadDone) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(detail::LoadShared(app_->loadingThreadDone), 1);
  EXPECT_EQ(runs.load(), 1);
  AppBaseWaitForLoadingThread(app_);  // done: returns at once
}

TEST_F(LifecycleTest, ALoadingThreadThatCannotStartCountsAsDone) {
  Double(rex::kernel::CreateThread, [](PPCContext&) -> uint64_t { return 0; });
  ExpectError("loading thread could not be created");
  AppBaseStartLoadingThread(app_);
  EXPECT_EQ(app_->loadingThreadDone, 1);
  AppBaseWaitForLoadingThread(app_);  // must not wait for ever
}

TEST_F(LifecycleTest, WaitForTheLoadingThreadPollsEveryTwentyMilliseconds) {
  app_->loadingThreadStarted = 1;
  bool returned = false;
  std::thread waiter = Aside([&] {
    AppBaseWaitForLoadingThread(app_);
    returned = true;
  });
  ASSERT_TRUE(fake_clock().WaitForBlocked(1));
  detail::StoreShared(app_->loadingThreadDone, 1);
  AdvanceMs(20);
  waiter.join();
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace title::app::test
