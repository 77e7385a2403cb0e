// Values, texts and handle waits kept in step with the record stream: while recording, what came out
// is written into the stream; during playback it is taken from the stream instead of from its source.
#include "app/app_base.h"
#include "app/app_demo.h"
#include "app/app_internal.h"
#include "app/demo_internal.h"
#include "app/platform_display.h"
#include "framework/images/byte_buffer.h"
#include "rex/calls.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/kernel/sync.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;
using detail::TempByteBuffer;

namespace {

constexpr uint32_t kWaitSignaled = 0;
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Takes the pending record: its header is read (the command is not compared) and it counts as consumed.
void TakePendingRecord(GuestPtr<AppBase> app) {
  AppBaseReadDemoRecordHeader(app, 1);
  app->demoHeaderPending = 1;
}

}  // namespace

void AppBaseDemoSyncBufferBody(GuestPtr<AppBase> app, GuestPtr<ByteBuffer> buffer) {
  AppBase& a = *app;
  const GuestPtr<ByteBuffer> stream = PointerTo(a.demoStream);
  if (a.playingDemo) {
    TakePendingRecord(app);
    const int32_t count = ByteBufferReadLong(stream);
    ByteBufferClear(buffer, 0);
    for (int32_t i = 0; i < count; ++i) ByteBufferWriteByte(buffer, ByteBufferReadByte(stream) & 0xFF);
  } else if (a.recordingDemo) {
    StartLongDemoRecord(app, kDemoCommandSyncBuffer);
    const int32_t length = ByteBufferGetDataLen(buffer);
    ByteBufferWriteLong(stream, length);
    ByteBufferWriteBytes(stream, ByteBufferGetDataPtr(buffer), length);
  }
}
TITLE_ENTRY(AppBaseDemoSyncBuffer);

void AppBaseDemoSyncIntBody(GuestPtr<AppBase> app, GuestPtr<be<int32_t>> value) {
  rex::GuestFrame frame(rex::CallingContext());
  TempByteBuffer t(frame);
  ByteBufferWriteLong(t.get(), *value);
  AppBaseDemoSyncBuffer(app, t.get());
  *value = ByteBufferReadLong(t.get());
}
TITLE_ENTRY(AppBaseDemoSyncInt);

void AppBaseDemoSyncBoolBody(GuestPtr<AppBase> app, GuestPtr<uint8_t> value) {
  rex::GuestFrame frame(rex::CallingContext());
  TempByteBuffer t(frame);
  ByteBufferWriteBoolean(t.get(), *value ? 1 : 0);
  AppBaseDemoSyncBuffer(app, t.get());
  *value = ByteBufferReadBoolean(t.get()) ? 1 : 0;
}
TITLE_ENTRY(AppBaseDemoSyncBool);

void AppBaseDemoSyncStringBody(GuestPtr<AppBase> app, GuestPtr<StlString> text) {
  rex::GuestFrame frame(rex::CallingContext());
  TempByteBuffer t(frame);
  ByteBufferWriteString(t.get(), text);
  AppBaseDemoSyncBuffer(app, t.get());
  rex::stl::Assign(text, detail::ReadBufferString(t.get()));
}
TITLE_ENTRY(AppBaseDemoSyncString);

int32_t AppBaseDemoCheckIntBody(GuestPtr<AppBase> app, int32_t value) {
  AppBase& a = *app;
  if (a.playingDemo) {
    TakePendingRecord(app);
    return ByteBufferReadLong(PointerTo(a.demoStream));
  }
  if (a.recordingDemo) {
    StartLongDemoRecord(app, kDemoCommandCheckInt);
    ByteBufferWriteLong(PointerTo(a.demoStream), value);
  }
  return value;
}
TITLE_ENTRY(AppBaseDemoCheckInt);

void AppBaseDemoCheckStringBody(GuestPtr<AppBase> app, GuestPtr<StlString> text) {
  AppBase& a = *app;
  if (a.playingDemo) {
    TakePendingRecord(app);
    detail::ReadBufferString(PointerTo(a.demoStream));
  } else if (a.recordingDemo) {
    StartLongDemoRecord(app, kDemoCommandCheckString);
    ByteBufferWriteString(PointerTo(a.demoStream), text);
  }
}
TITLE_ENTRY(AppBaseDemoCheckString);

void AppBaseUpdateRefreshRateBody(GuestPtr<AppBase> app) {
  AppBase& a = *app;
  if (a.display) a.displayRefreshRate = a.display->refreshRate;
  if (a.recordingDemo) {
    StartLongDemoRecord(app, kDemoCommandDisplayData);
    ByteBufferWriteBoolean(PointerTo(a.demoStream), a.wantWindowed ? 1 : 0);
    ByteBufferWriteByte(PointerTo(a.demoStream), static_cast<uint32_t>(a.displayRefreshRate) & 0xFF);
  }
}
TITLE_ENTRY(AppBaseUpdateRefreshRate);

void AppBaseRegisterDemoHandleBody(GuestPtr<AppBase> app, uint32_t handle) {
  AppBase& a = *app;
  if (!a.recordingDemo && !a.playingDemo) return;
  a.demoHandleIds.Insert(handle, be<int32_t>(a.nextDemoHandleId));
  a.nextDemoHandleId = a.nextDemoHandleId + 1;
}
TITLE_ENTRY(AppBaseRegisterDemoHandle);

void AppBaseWaitForHandleBody(GuestPtr<AppBase> app, uint32_t handle) {
  rex::kernel::WaitForSingleObject(handle, kInfinite);
  AppBase& a = *app;
  if (a.recordingDemo || a.playingDemo) a.demoHandleIds.Erase(handle);
}
TITLE_ENTRY(AppBaseWaitForHandle);

uint32_t AppBaseIsHandleSignaledBody(GuestPtr<AppBase> app, uint32_t handle) {
  AppBase& a = *app;
  const GuestPtr<ByteBuffer> stream = PointerTo(a.demoStream);
  if (!a.playingDemo) {
    if (rex::kernel::WaitForSingleObject(handle, 0) != kWaitSignaled) return 0;
    if (!a.recordingDemo) return 1;
    if (const auto entry = a.demoHandleIds.Find(handle)) {
      const int32_t sequence = *entry.value();
      StartLongDemoRecord(app, kDemoCommandHandleSignaled);
      ByteBufferWriteLong(stream, sequence);
      a.demoHandleIds.Erase(handle);
    }
    return 1;
  }
  if (!AppBaseReadDemoRecordHeader(app, 0) || a.demoShortCommand || a.demoCommand != kDemoCommandHandleSignaled) {
    return 0;
  }
  const auto entry = a.demoHandleIds.Find(handle);
  if (!entry) return 0;
  const int32_t position = stream->readPosition;
  if (ByteBufferReadLong(stream) != *entry.value()) {
    stream->readPosition = position;
    return 0;
  }
  a.demoHeaderPending = 1;
  rex::kernel::WaitForSingleObject(handle, kInfinite);
  a.demoHandleIds.Erase(handle);
  return 1;
}
TITLE_ENTRY(AppBaseIsHandleSignaled);

}  // namespace title::app
