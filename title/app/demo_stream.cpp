// The record stream of a demo: writing the timing part of each record, reading record headers, and
// applying the recorded input at the update it belongs to. Also the focus state that activation and
// minimising give, and the reset of the key table.
#include <cstring>

#include "app/app_base.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "framework/images/byte_buffer.h"
#include "framework/widgets/widget_manager.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;

namespace {

int32_t Bits(AppBase& a, int32_t count, bool is_signed = false) {
  return ByteBufferReadNumBits(PointerTo(a.demoStream), count, is_signed ? 1 : 0);
}

void Write(AppBase& a, int32_t value, int32_t count) { ByteBufferWriteNumBits(PointerTo(a.demoStream), value, count); }

void MarkAllDirty(AppBase& a) {
  if (a.widgetManager) WidgetContainerMarkAllDirty(a.widgetManager);
}

void ApplyShortCommand(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  const GuestPtr<WidgetManager> manager = a.widgetManager;
  if (a.demoCommand == kDemoCommandShortMouseMove) {
    const int32_t dx = Bits(a, 6, true);
    const int32_t dy = Bits(a, 6, true);
    a.demoMouseX = a.demoMouseX + dx;
    a.demoMouseY = a.demoMouseY + dy;
    if (manager) WidgetManagerPointerMoved(manager, a.demoMouseX, a.demoMouseY);
    return;
  }
  // Mouse button.
  const int32_t down = Bits(a, 1);
  const int32_t button = Bits(a, 3, true);
  if (!manager) return;
  if (down) {
    WidgetManagerMouseDown(manager, a.demoMouseX, a.demoMouseY, button);
  } else {
    WidgetManagerMouseUp(manager, a.demoMouseX, a.demoMouseY, button);
  }
}

void ApplyLongCommand(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  const GuestPtr<WidgetManager> manager = a.widgetManager;
  const GuestPtr<ByteBuffer> stream = PointerTo(a.demoStream);
  switch (a.demoCommand) {
    case kDemoCommandMousePosition: {
      a.demoMouseX = Bits(a, 12);
      a.demoMouseY = Bits(a, 12);
      if (manager) WidgetManagerPointerMoved(manager, a.demoMouseX, a.demoMouseY);
      break;
    }
    case kDemoCommandActivation: {
      a.appActive = Bits(a, 1) ? 1 : 0;
      AppBaseApplyFocusState(app);
      if (a.appActive && !a.wantWindowed) MarkAllDirty(a);
      if (a.externalOpenPending && !a.appActive) {
        AppBaseVt::ExternalOpenSucceeded(app, PointerTo(a.externalOpenTarget));
      }
      break;
    }
    case kDemoCommandMinimize: {
      const uint8_t minimized = ByteBufferReadBoolean(stream) ? 1 : 0;
      if (!a.quitting && minimized != a.minimized) {
        a.minimized = minimized;
        if (minimized) {
          AppBaseVt::MuteAudio(app, 1);
        } else {
          AppBaseVt::UnmuteAudio(app, 1);
          MarkAllDirty(a);
        }
      }
      AppBaseApplyFocusState(app);
      break;
    }
    case kDemoCommandKeyDown: {
      const int32_t key = Bits(a, 8);
      if (manager) WidgetManagerKeyPressed(manager, key);
      break;
    }
    case kDemoCommandKeyUp: {
      const int32_t key = Bits(a, 8);
      if (manager) WidgetManagerKeyReleased(manager, key);
      break;
    }
    case kDemoCommandKeyChar: {
      const int32_t wide = Bits(a, 1);
      const int32_t character = Bits(a, wide ? 16 : 8);
      if (manager) WidgetManagerCharTyped(manager, character);
      break;
    }
    case kDemoCommandClose:
      AppBaseVt::Shutdown(app);
      break;
    case kDemoCommandMouseEnter:
      a.mouseInWindow = 1;
      AppBaseVt::ApplyCursor(app);
      break;
    case kDemoCommandMouseLeave:
      if (manager) WidgetManagerMouseLeftScreen(manager, a.demoMouseX, a.demoMouseY);
      a.mouseInWindow = 0;
      AppBaseVt::ApplyCursor(app);
      break;
    case kDemoCommandLoadingComplete:
      a.demoLoadingCompleted = 1;
      break;
    case kDemoCommandMouseWheel: {
      const int32_t delta = Bits(a, 8, true);
      if (manager) WidgetManagerWheelMoved(manager, delta);
      break;
    }
    case kDemoCommandDisplayData:
      a.wantWindowed = ByteBufferReadBoolean(stream) ? 1 : 0;
      a.displayRefreshRate = static_cast<int32_t>(ByteBufferReadByte(stream) & 0xFF);
      break;
    default:
      // Results that the recording operations read themselves when they run at this update.
      break;
  }
}

}  // namespace

void AppBaseBeginDemoRecordBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  while (a.updateCount - a.demoNextRecordUpdate > kDemoMaxUpdateDelta) {
    Write(a, kDemoMaxUpdateDelta, 4);
    a.demoNextRecordUpdate = a.demoNextRecordUpdate + kDemoMaxUpdateDelta;
    Write(a, 0, 1);
    Write(a, kDemoCommandIdle, 5);
    a.demoCommandOrdinal = a.demoCommandOrdinal + 1;
  }
  Write(a, a.updateCount - a.demoNextRecordUpdate, 4);
  a.demoCommandOrdinal = a.demoCommandOrdinal + 1;
  a.demoNextRecordUpdate = a.updateCount;
}
TITLE_ENTRY(AppBaseBeginDemoRecord);

void StartLongDemoRecord(GuestPtr<AppBase> app, int32_t command) {
  AppBaseBeginDemoRecord(app);
  Write(*app, 0, 1);
  Write(*app, command, 5);
}

uint32_t AppBaseReadDemoRecordHeaderBody(GuestPtr<AppBase> app, uint32_t /*required*/) {
  AppBase& a = *app;
  if (a.demoHeaderPending) {
    a.demoCommandBitPos = a.demoStream.readPosition;
    a.demoNextRecordUpdate = a.demoNextRecordUpdate + Bits(a, 4);
    const bool is_short = Bits(a, 1) == 1;
    a.demoShortCommand = is_short ? 1 : 0;
    a.demoCommand = Bits(a, is_short ? 1 : 5);
    a.demoHeaderPending = 0;
    a.demoCommandOrdinal = a.demoCommandOrdinal + 1;
  }
  return a.updateCount == a.demoNextRecordUpdate ? 1 : 0;
}
TITLE_ENTRY(AppBaseReadDemoRecordHeader);

void AppBasePlayDemoRecordsBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (!a.playingDemo || a.quitting) return;
  for (;;) {
    if (a.updateCount != a.demoNextRecordUpdate) return;
    // The end of the stream stops playback when the next header is due; a record whose header was
    // read already is still applied, even when nothing follows it. A stream read back from a file
    // ends on a whole byte: fewer than 8 bits left are the padding of its last byte, never a record
    // (the shortest record has 10 bits).
    if (a.demoHeaderPending) {
      if (ByteBufferAtEnd(PointerTo(a.demoStream))) return;
      const int32_t bits_left = ByteBufferGetDataLen(PointerTo(a.demoStream)) * 8 - a.demoStream.readPosition;
      if (bits_left < 8) return;
    }
    if (AppBaseReadDemoRecordHeader(app, 0)) {
      a.demoHeaderPending = 1;
      if (a.demoShortCommand) {
        ApplyShortCommand(app);
      } else {
        ApplyLongCommand(app);
      }
    }
    if (a.quitting) return;
  }
}
TITLE_ENTRY(AppBasePlayDemoRecords);

void AppBaseApplyFocusStateBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  const uint8_t want = (a.appActive && !a.minimized) ? 1 : 0;
  if (want == a.hasFocus) return;
  a.hasFocus = want;
  const GuestPtr<WidgetManager> manager = a.widgetManager;
  if (want) {
    if (a.muteOnFocusLoss) AppBaseVt::UnmuteAudio(app, 1);
    if (manager) WidgetManagerAppFocusGained(manager);
    AppBaseVt::GotFocus(app);
  } else {
    if (a.muteOnFocusLoss) AppBaseVt::MuteAudio(app, 1);
    if (manager) WidgetManagerAppFocusLost(manager);
    AppBaseVt::LostFocus(app);
    if (manager) WidgetManagerCancelMouseCapture(manager);
  }
}
TITLE_ENTRY(AppBaseApplyFocusState);

void AppBaseClearKeyStatesBody(GuestPtr<AppBase> app) {
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  if (!manager) return;
  std::memset(manager->keyDown, 0, sizeof(manager->keyDown));
}
TITLE_ENTRY(AppBaseClearKeyStates);

}  // namespace title::app
