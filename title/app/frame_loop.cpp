// The frame loop: a small state machine of loop steps (poll, first update, extra updates, done), fixed
// interval updates scaled by the speed factor, catch-up limits, optional pacing by the display refresh
// and demo fast-forward.
#include <cmath>

#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "framework/services/gamepad.h"
#include "framework/services/sound_manager.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/sync.h"
#include "rex/numeric.h"
#include "rex/platform/networking.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;

namespace {

enum UpdateState : int32_t { kPoll = 0, kFirstUpdate = 1, kExtraUpdates = 2, kDone = 3 };

bool RunUpdateVirtual(GuestPtr<AppBase> app) { return AppBaseVt::RunUpdate(app) != 0; }

// Sends queued network messages: at least one when any is queued, until 128 bytes have gone.
void SendQueuedMessages(GuestPtr<AppBase> app) {
  using namespace rex::platform;
  const GuestPtr<NetworkSession> session = app->networkSession;
  GuestList<NetworkMessage>& queue = app->outgoingMessages;
  uint32_t sent = 0;
  while (!queue.empty() && sent < 128) {
    const GuestPtr<NetworkMessage> message = *queue.begin();
    const GuestPtr<NetworkObject> sender = NetworkSessionFind(session, message->senderId);
    const GuestPtr<NetworkObject> recipient =
        message->loopBack ? sender : NetworkSessionFind(session, message->recipientId);
    if (sender) {
      NetworkObjectSend(sender, recipient, PointerTo(message->data[0]), message->length, 3);
      sent += static_cast<uint32_t>(message->length.get());
    }
    queue.Erase(queue.begin());
  }
  NetworkSessionTick(session);
}

// A sleep of the loop when it has nothing to do until the next update; false when sleeping is not
// allowed.
bool IdleSleep(GuestPtr<AppBase> app, bool allow_sleep, int32_t ms) {
  (void)app;
  if (!allow_sleep) return false;
  rex::kernel::Sleep(static_cast<uint32_t>(ms > 0 ? ms : 1));
  return true;
}

// Runs the catch-up updates owed by pendingUpdates and the fractional update.
void RunOwedUpdates(GuestPtr<AppBase> app, double per_frame, bool count_since_draw) {
  while (app->pendingUpdates >= data::kWholeUpdate) {
    AppBasePlayDemoRecords(app);
    if (count_since_draw) app->updatesSinceDraw += 1;
    if (!RunUpdateVirtual(app)) break;
    AppBaseProcessDeferredDeletions(app);
    app->pendingUpdates -= data::kWholeUpdate;
  }
  AppBaseVt::RunUpdateFraction(app, static_cast<float>(per_frame));
  AppBaseProcessDeferredDeletions(app);
}

}  // namespace

void AppBaseMainLoopBody(GuestPtr<AppBase> app) {
  if (app->quitting) return;
  do {
    if (app->updatesStopped) app->updatesStopped = 0;
    AppBaseVt::RunUntilUpdate(app);
  } while (!app->quitting);
}
TITLE_ENTRY(AppBaseMainLoop);

uint32_t AppBaseRunUntilUpdateBody(GuestPtr<AppBase> app) {
  rex::GuestFrame frame(rex::CallingContext());
  GuestPtr<uint8_t> updated = frame.Allocate<uint8_t>();
  for (;;) {
    if (!AppBaseVt::LoopStep(app, updated)) return 0;
    if (*updated) return 1;
  }
}
TITLE_ENTRY(AppBaseRunUntilUpdate);

uint32_t AppBaseLoopStepBody(GuestPtr<AppBase> app, GuestPtr<uint8_t> updated) {
  if (updated) *updated = 0;
  if (app->updatesStopped) return 0;
  if (app->updateState == kDone) app->updateState = kPoll;
  app->updateDepth += 1;
  if (app->networkSession) SendQueuedMessages(app);
  if (app->updateState == kPoll) {
    for (const auto& pad : app->gamepads) {
      if (pad) GamepadUpdate(pad, data::kPadPollStep);
    }
    AppBasePlayDemoRecords(app);
    app->updateState = kFirstUpdate;
  } else {
    int32_t before = app->updateCount;
    AppBaseVt::FrameStep(app, 1);
    if (updated) *updated = app->updateCount != before ? 1 : 0;
  }
  app->updateDepth -= 1;
  return 1;
}
TITLE_ENTRY(AppBaseLoopStep);

uint32_t AppBaseFrameStepBody(GuestPtr<AppBase> app, uint32_t allowSleep) {
  AppBase& a = *app;
  const bool allow_sleep = allowSleep != 0;
  if (a.shutdownPending) AppBaseVt::Shutdown(app);

  const bool paced = !a.playingDemo && a.vsyncUpdates && !a.lastDrawSkipped && !a.vsyncBroken &&
                     (!a.windowed || (a.waitForVsync && !a.softVsyncWait));
  double period;
  double per_frame;
  if (!a.vsyncUpdates) {
    period = a.updateIntervalMs.get() / a.speedFactor.get();
    per_frame = data::kWholeUpdate;
  } else {
    period = (data::kMillisecondsPerSecond / a.displayRefreshRate.get()) / a.speedFactor.get();
    int32_t product = static_cast<int32_t>(static_cast<uint32_t>(a.displayRefreshRate.get()) *
                                           static_cast<uint32_t>(a.updateIntervalMs.get()));
    per_frame = static_cast<float>(data::kMillisecondsPerSecond / product);
  }

  // Demo fast-forward.
  if (a.playingDemo && (a.updateCount < a.fastForwardToUpdate || a.fastForwardToMarker)) {
    if (!a.fastForwardMuted && !a.fastForwardStep) {
      a.fastForwardMuted = 1;
      AppBaseVt::MuteAudio(app, 1);
    }
    if (!*FastForwardStartedAddress()) {
      *FastForwardStartedAddress() = 1;
      *FastForwardLastDrawTickAddress() = rex::kernel::GetTickCount();
    }
    while (a.updateCount < a.fastForwardToUpdate || a.fastForwardToMarker) {
      AppBaseResetFrameTimer(app, 0);
      int32_t before = a.updateCount;
      if (RunUpdateVirtual(app)) {
        a.pendingUpdates += per_frame - data::kWholeUpdate;
        AppBaseProcessDeferredDeletions(app);
        RunOwedUpdates(app, per_frame, false);
      }
      if (a.updateCount == before) return 1;
      uint32_t now = rex::kernel::GetTickCount();
      if (now - *FastForwardLastDrawTickAddress() >= data::kFastForwardDrawMs ||
          a.fastForwardStep) {
        a.fastForwardStep = 0;
        *FastForwardLastDrawTickAddress() = now;
        AppBaseVt::DrawFrame(app);
        return 1;
      }
    }
  }
  if (a.fastForwardMuted) {
    a.fastForwardMuted = 0;
    if (a.soundManager) SoundManagerVt::StopAll(a.soundManager);
    AppBaseVt::UnmuteAudio(app, 1);
  }

  if (a.paused || a.speedFactor <= data::kStoppedSpeed) {
    // Nothing will fall due while paused or stopped: wait one update interval instead of spinning.
    if (!IdleSleep(app, allow_sleep, a.updateIntervalMs)) return 0;
    AppBaseProcessDeferredDeletions(app);
    return 1;
  }

  const uint32_t start = rex::kernel::GetTickCount();
  if (!paced) AppBaseAccumulateElapsedTime(app);
  bool did_update = false;
  bool suppressed = false;
  int32_t slept = 0;

  if (a.updateState == kFirstUpdate) {
    a.updatesSinceDraw += 1;
    bool forced_draw = a.updatesSinceDraw >= rex::TruncateToInt32(std::ceil(data::kDrawForceFactor * a.speedFactor)) &&
                       a.loadingCompletionHandled;
    if (!forced_draw) {
      bool due = paced ? (!a.drawPending ||
                          a.timeAccumulatorMs >= rex::TruncateToInt32(data::kVsyncEarlyFraction * period))
                       : a.timeAccumulatorMs >= period;
      if (due) {
        if (!a.playingDemo && a.speedFactor == data::kNormalSpeed) {
          a.vsyncTestUpdates += 1;
          int32_t interval = a.updateIntervalMs;
          if (static_cast<uint32_t>(a.vsyncTestUpdates.get()) >= static_cast<uint32_t>((interval + 999) / interval)) {
            if (start - a.vsyncTestStartTick <= data::kVsyncTestWindowMs) {
              a.vsyncBrokenCount += 1;
              if (a.vsyncBrokenCount == data::kVsyncBrokenTests) a.vsyncBroken = 1;
            } else {
              a.vsyncBrokenCount = 0;
            }
            a.vsyncTestStartTick = start;
            a.vsyncTestUpdates = 0;
          }
        }
        if (RunUpdateVirtual(app)) {
          a.updateState = kExtraUpdates;
        } else if (DrawingSuppressed()) {
          suppressed = true;
        }
        a.drawPending = 1;
        did_update = true;
      }
    }
  }
  if (a.updateState == kExtraUpdates) {
    a.updateState = kDone;
    a.pendingUpdates += per_frame - data::kWholeUpdate;
    AppBaseProcessDeferredDeletions(app);
    RunOwedUpdates(app, per_frame, true);
    if (paced) {
      double left = a.timeAccumulatorMs - period - data::kVsyncMarginMs;
      a.timeAccumulatorMs = left > data::kNoElapsedTimeMs ? left : data::kNoElapsedTimeMs;
    } else {
      a.timeAccumulatorMs -= period;
    }
    if (a.backlogHoldMs > 0) a.timeAccumulatorMs = data::kNoElapsedTimeMs;
    did_update = true;
  }

  if (!did_update) {
    a.updateState = kDone;
    a.updatesSinceDraw = 0;
    if (a.drawPending) {
      AppBaseVt::DrawFrame(app);
    } else {
      int32_t wait = rex::TruncateToInt32(period - a.timeAccumulatorMs);
      if (wait > 0) {
        if (!allow_sleep) return 0;
        a.sleepCount += 1;
        rex::kernel::Sleep(static_cast<uint32_t>(wait));
        slept = wait;
      }
    }
  } else if (suppressed) {
    // Drawing is suppressed, so no update can run: wait for the next update instead of spinning.
    if (!IdleSleep(app, allow_sleep, rex::TruncateToInt32(period))) return 0;
    slept = rex::TruncateToInt32(period);
  }

  if (a.loadingThrottle) {
    uint32_t worked = rex::kernel::GetTickCount() - start - static_cast<uint32_t>(slept);
    int32_t yield = static_cast<int32_t>(2 * worked - static_cast<uint32_t>(slept));
    if (yield > data::kLoadingYieldCapMs) yield = data::kLoadingYieldCapMs;
    if (yield >= 0) {
      if (!allow_sleep) return 0;
      rex::kernel::Sleep(static_cast<uint32_t>(yield));
    }
  }

  AppBaseProcessDeferredDeletions(app);
  return 1;
}
TITLE_ENTRY(AppBaseFrameStep);

void AppBaseAccumulateElapsedTimeBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  uint32_t now = rex::kernel::GetTickCount();
  if (a.lastTickStamp != 0) {
    int32_t delta = static_cast<int32_t>(now - a.lastTickStamp);
    double sum = a.timeAccumulatorMs + delta;
    a.timeAccumulatorMs = sum < data::kAccumulatorCapMs ? sum : data::kAccumulatorCapMs;
    if (a.backlogHoldMs > 0) {
      int32_t left = a.backlogHoldMs - delta;
      a.backlogHoldMs = left > 0 ? left : 0;
    }
  }
  a.lastTickStamp = now;
}
TITLE_ENTRY(AppBaseAccumulateElapsedTime);

void AppBaseResetFrameTimerBody(GuestPtr<AppBase> app, uint32_t hold) {
  app->lastTickStamp = rex::kernel::GetTickCount();
  app->timeAccumulatorMs = data::kNoElapsedTimeMs;
  if (hold) app->backlogHoldMs = data::kBacklogHoldMs;
}
TITLE_ENTRY(AppBaseResetFrameTimer);

void AppBaseKeepAliveBody(GuestPtr<AppBase> app, uint32_t now) {
  if (app->keepAliveOff || !app->windowed) return;
  if (now - *KeepAliveLastTickAddress() <= data::kKeepAliveIntervalMs) return;
  *KeepAliveLastTickAddress() = now;
  *KeepAliveCountdownAddress() = data::kKeepAliveCountdown;
  if (*KeepAliveGateAddress() == 0) *DrawingSuppressedFlag() = 0;
}
TITLE_ENTRY(AppBaseKeepAlive);

void AppBaseVsyncDrawStepBody(GuestPtr<AppBase> app, float fraction) {
  if (!app->vsyncUpdates || app->minimized || !app->widgetManager) return;
  WidgetManagerUpdateFractionStep(app->widgetManager, fraction);
}
TITLE_ENTRY(AppBaseVsyncDrawStep);

}  // namespace title::app
