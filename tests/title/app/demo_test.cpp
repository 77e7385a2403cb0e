// Recorded input: the record stream, its playback, the synchronised values and handle waits, the demo
// file, and a whole recorded run played back update for update.
#include <cstring>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "demo_fixture.h"
#include "rex/kernel/sync.h"

namespace title::app::test {
namespace {

using rex::PPCContext;

class DemoStreamTest : public DemoTest {
 protected:
  // Appends raw fields to the demo stream as a recording would have written them.
  void Put(uint32_t value, int32_t bits) { WriteBits(Stream(app_), value, bits); }
  void Header(uint32_t delta, bool is_short, uint32_t command) {
    Put(delta, 4);
    Put(is_short ? 1 : 0, 1);
    Put(command, is_short ? 1 : 5);
  }
  void StartPlayback() {
    app_->playingDemo = 1;
    Buffer(Stream(app_)).readPosition = 0;
  }
  // The fields read back from a stream of (value, bits) pairs.
  std::vector<int32_t> ReadBack(const std::vector<int32_t>& widths) {
    Buffer(Stream(app_)).readPosition = 0;
    std::vector<int32_t> values;
    for (int32_t w : widths) values.push_back(ReadBits(Stream(app_), w, false));
    return values;
  }
};

// ---- Writing record headers

TEST_F(DemoStreamTest, BeginDemoRecordBridgesLongGapsWithIdleRecords) {
  struct Case {
    int32_t gap;
    int idle_records;
    int32_t final_delta;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {15, 0, 15}, {16, 1, 1}, {30, 1, 15}, {31, 2, 1}, {40, 2, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap));
    ResetBuffer(Stream(app_));
    app_->demoNextRecordUpdate = 100;
    app_->demoCommandOrdinal = -1;
    app_->updateCount = 100 + c.gap;
    AppBaseBeginDemoRecord(app_);
    std::vector<int32_t> widths;
    std::vector<int32_t> expected;
    for (int i = 0; i < c.idle_records; ++i) {
      widths.insert(widths.end(), {4, 1, 5});
      expected.insert(expected.end(), {15, 0, 31});
    }
    widths.push_back(4);
    expected.push_back(c.final_delta);
    EXPECT_EQ(WritePos(Stream(app_)), 10 * c.idle_records + 4);
    EXPECT_EQ(ReadBack(widths), expected);
    EXPECT_EQ(app_->demoNextRecordUpdate, 100 + c.gap);
    EXPECT_EQ(app_->demoCommandOrdinal, c.idle_records);  // from -1: one per record
  }
}

TEST_F(DemoStreamTest, FirstRecordAfterConstructionHasDeltaZero) {
  AppBaseBeginDemoRecord(app_);
  EXPECT_EQ(ReadBack({4}), std::vector<int32_t>{0});
  EXPECT_EQ(app_->demoCommandOrdinal, 0);
}

// ---- Reading headers and playing input records

TEST_F(DemoStreamTest, ReadHeaderKeepsThePendingRecordUntilItsUpdate) {
  Header(3, false, 4);
  StartPlayback();
  app_->updateCount = 1;
  EXPECT_FALSE(AppBaseReadDemoRecordHeader(app_, 1));
  EXPECT_EQ(app_->demoNextRecordUpdate, 3);
  EXPECT_EQ(app_->demoCommand, 4);
  EXPECT_FALSE(app_->demoShortCommand);
  EXPECT_EQ(app_->demoCommandBitPos, 0);
  EXPECT_EQ(app_->demoCommandOrdinal, 0);
  // Not read again while it is pending.
  app_->updateCount = 3;
  EXPECT_TRUE(AppBaseReadDemoRecordHeader(app_, 0));
  EXPECT_EQ(app_->demoCommandOrdinal, 0);
  EXPECT_EQ(ReadPos(Stream(app_)), 10);
}

TEST_F(DemoStreamTest, PlaysEveryInputRecordOfTheUpdateInOneCall) {
  ReplaceSlot(AppBaseVt::kApplyCursor, "ApplyCursor");
  // Update 0: absolute position, relative moves at the 6-bit limits, a right-button press and release.
  Header(0, false, 0), Put(100, 12), Put(200, 12);
  Header(0, true, 0), Put(static_cast<uint32_t>(-32) & 63, 6), Put(31, 6);
  Header(0, true, 1), Put(1, 1), Put(static_cast<uint32_t>(-1) & 7, 3);
  Header(0, true, 1), Put(0, 1), Put(3, 3);
  // Update 2: keys, a narrow and a wide character, a wheel step back, the pointer leaving and entering.
  Header(2, false, 3), Put(65, 8);
  Header(0, false, 5), Put(0, 1), Put('a', 8);
  Header(0, false, 5), Put(1, 1), Put(0x263A, 16);
  Header(0, false, 4), Put(65, 8);
  Header(0, false, 21), Put(static_cast<uint32_t>(-2) & 0xFF, 8);
  Header(0, false, 8);
  Header(0, false, 7);
  // Update 3: loading complete and display data.
  Header(1, false, 9);
  Header(0, false, 23), Put(0, 8), Put(144, 8);
  StartPlayback();

  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(input_, (std::vector<std::string>{"u0 MousePosition 100 200", "u0 MousePosition 68 231",
                                              "u0 MouseDown 68 231 -1", "u0 MouseUp 68 231 3"}));
  EXPECT_EQ(app_->demoNextRecordUpdate, 2);  // the next record's header is read and waits
  input_.clear();
  AppBasePlayDemoRecords(app_);  // nothing more at update 0
  EXPECT_TRUE(input_.empty());

  app_->updateCount = 2;
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(input_, (std::vector<std::string>{"u2 KeyDown 65", "u2 KeyChar 97", "u2 KeyChar 9786", "u2 KeyUp 65",
                                              "u2 MouseWheel -2", "u2 MouseExit 68 231"}));
  EXPECT_EQ(app_->mouseInWindow, 1);
  EXPECT_EQ(CallCount("ApplyCursor"), 2);

  app_->updateCount = 3;
  app_->wantWindowed = 1;
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(app_->demoLoadingCompleted, 1);
  EXPECT_EQ(app_->wantWindowed, 0);
  EXPECT_EQ(app_->displayRefreshRate, 144);
  EXPECT_TRUE(ByteBufferAtEnd(GuestPtr<ByteBuffer>(Stream(app_))));
}

TEST_F(DemoStreamTest, IdleRecordsAreSkippedWithoutEffect) {
  Header(15, false, 31);
  Header(15, false, 31);
  Header(10, false, 3), Put(9, 8);
  StartPlayback();
  for (int32_t u = 0; u <= 40; ++u) {
    app_->updateCount = u;
    AppBasePlayDemoRecords(app_);
  }
  EXPECT_EQ(input_, std::vector<std::string>{"u40 KeyDown 9"});
}

TEST_F(DemoStreamTest, ThePaddingOfTheLastByteIsNoRecord) {
  // 18 bits of record, then the zero bits that fill its last byte in a file (read as "update delta 0,
  // long command 0" they would move the pointer to 0, 0).
  Header(0, false, 3), Put(7, 8);
  Put(0, 6);
  StartPlayback();
  AppBasePlayDemoRecords(app_);
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(input_, std::vector<std::string>{"u0 KeyDown 7"});
}

TEST_F(DemoStreamTest, ARecordEndingTheStreamIsStillApplied) {
  ReplaceSlot(AppBaseVt::kApplyCursor, "ApplyCursor");
  Header(0, false, 3), Put(7, 8);
  Header(2, false, 7);  // pointer entered: no payload, the last bits of the stream
  StartPlayback();
  AppBasePlayDemoRecords(app_);  // reads the second header, due later
  EXPECT_TRUE(ByteBufferAtEnd(GuestPtr<ByteBuffer>(Stream(app_))));
  app_->updateCount = 2;
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(app_->mouseInWindow, 1);
}

TEST_F(DemoStreamTest, CloseRecordStopsPlayback) {
  ReplaceSlot(AppBaseVt::kShutdown, "Shutdown", [this](PPCContext&) -> uint64_t {
    app_->quitting = 1;
    return 0;
  });
  Header(0, false, 6);
  Header(0, false, 3), Put(1, 8);
  StartPlayback();
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(CallCount("Shutdown"), 1);
  EXPECT_TRUE(input_.empty());  // the key after the close is not applied
  AppBasePlayDemoRecords(app_);
  EXPECT_TRUE(input_.empty());
}

TEST_F(DemoStreamTest, NothingIsPlayedOutsidePlaybackOrWhileQuitting) {
  Header(0, false, 3), Put(1, 8);
  AppBasePlayDemoRecords(app_);
  StartPlayback();
  app_->quitting = 1;
  AppBasePlayDemoRecords(app_);
  EXPECT_TRUE(input_.empty());
  EXPECT_EQ(ReadPos(Stream(app_)), 0);
}

TEST_F(DemoStreamTest, ActivationAndMinimiseRecords) {
  ReplaceSlot(AppBaseVt::kExternalOpenSucceeded, "ExternalOpenSucceeded");
  ReplaceSlot(AppBaseVt::kMuteAudio, "MuteAudio");
  ReplaceSlot(AppBaseVt::kUnmuteAudio, "UnmuteAudio");
  ReplaceSlot(AppBaseVt::kLostFocus, "LostFocusHook");
  ReplaceSlot(AppBaseVt::kGotFocus, "GotFocusHook");
  app_->externalOpenPending = 1;
  app_->wantWindowed = 1;
  // Activation lost with an outside open pending, minimised with the same value twice, restored.
  Header(0, false, 1), Put(0, 1);
  Header(1, false, 2), Put(1, 8);
  Header(1, false, 2), Put(1, 8);
  Header(1, false, 2), Put(0, 8);
  Header(0, false, 1), Put(1, 1);
  StartPlayback();

  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(app_->appActive, 0);
  EXPECT_EQ(app_->hasFocus, 0);
  EXPECT_EQ(CallCount("ExternalOpenSucceeded"), 1);
  EXPECT_EQ(CallCount("LostFocusHook"), 1);
  EXPECT_EQ(CallCount("MuteAudio"), 1);  // focus loss mutes
  app_->updateCount = 1;
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(app_->minimized, 1);
  EXPECT_EQ(CallCount("MuteAudio"), 2);
  app_->updateCount = 2;  // the same value again: no change, focus state applied (no effect)
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(CallCount("MuteAudio"), 2);
  app_->updateCount = 3;
  AppBasePlayDemoRecords(app_);
  EXPECT_EQ(app_->minimized, 0);
  EXPECT_EQ(app_->appActive, 1);
  EXPECT_EQ(app_->hasFocus, 1);
  EXPECT_EQ(CallCount("GotFocusHook"), 1);
  EXPECT_EQ(CallCount(WidgetContainerMarkAllDirty.name()), 1);  // restore; windowed: activation marks nothing
}

TEST_F(DemoStreamTest, ApplyFocusStateFollowsActivationAndMinimise) {
  ReplaceSlot(AppBaseVt::kMuteAudio, "MuteAudio");
  ReplaceSlot(AppBaseVt::kUnmuteAudio, "UnmuteAudio");
  ReplaceSlot(AppBaseVt::kLostFocus, "LostFocusHook");
  ReplaceSlot(AppBaseVt::kGotFocus, "GotFocusHook");
  struct Case {
    uint8_t active, minimized, has_focus, mute;
    uint8_t focus_after;
    std::vector<std::string> calls;
  } cases[] = {
      {1, 0, 1, 1, 1, {}},
      {0, 0, 1, 1, 0, {"MuteAudio", "WidgetManagerAppFocusLost", "LostFocusHook", "WidgetManagerCancelMouseCapture"}},
      {1, 1, 1, 0, 0, {"WidgetManagerAppFocusLost", "LostFocusHook", "WidgetManagerCancelMouseCapture"}},
      {1, 0, 0, 1, 1, {"UnmuteAudio", "WidgetManagerAppFocusGained", "GotFocusHook"}},
  };
  for (const Case& c : cases) {
    app_->appActive = c.active;
    app_->minimized = c.minimized;
    app_->hasFocus = c.has_focus;
    app_->muteOnFocusLoss = c.mute;
    ClearCalls();
    AppBaseApplyFocusState(app_);
    EXPECT_EQ(app_->hasFocus, c.focus_after);
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(DemoStreamTest, ClearKeyStatesEmptiesTheKeyTable) {
  uint8_t* keys = app_->widgetManager->keyDown;
  std::memset(keys, 1, kWidgetManagerKeyCodes);
  AppBaseClearKeyStates(app_);
  for (uint32_t k = 0; k < kWidgetManagerKeyCodes; ++k) ASSERT_EQ(keys[k], 0) << k;
  app_->widgetManager = nullptr;
  AppBaseClearKeyStates(app_);  // no manager: nothing to do
}

// ---- Values kept in step

class DemoSyncTest : public DemoStreamTest {
 protected:
  GuestPtr<be<int32_t>> Int(int32_t v) {
    GuestPtr<be<int32_t>> p(rex::crt::OperatorNew(4));
    *p = v;
    return p;
  }
};

TEST_F(DemoSyncTest, SyncIntOutsideADemoChangesNothing) {
  GuestPtr<be<int32_t>> v = Int(42);
  AppBaseDemoSyncInt(app_, v);
  EXPECT_EQ(*v, 42);
  EXPECT_EQ(WritePos(Stream(app_)), 0);
  GuestPtr<StlString> text = Narrow("same");
  AppBaseDemoSyncString(app_, text);
  EXPECT_EQ(rex::stl::Read(text), "same");
  EXPECT_EQ(AppBaseDemoCheckInt(app_, 5), 5);
  EXPECT_EQ(WritePos(Stream(app_)), 0);
}

TEST_F(DemoSyncTest, RecordingSyncIntWritesAByteBlock) {
  app_->recordingDemo = 1;
  GuestPtr<be<int32_t>> v = Int(0x01020304);
  AppBaseDemoSyncInt(app_, v);
  EXPECT_EQ(*v, 0x01020304);
  EXPECT_EQ(ReadBack({4, 1, 5, 32, 8, 8, 8, 8}), (std::vector<int32_t>{0, 0, 18, 4, 4, 3, 2, 1}));
  EXPECT_EQ(WritePos(Stream(app_)), 10 + 32 + 32);
}

TEST_F(DemoSyncTest, PlaybackReplacesTheBufferByTheRecordedBytes) {
  Header(0, false, 18), Put(3, 32), Put(7, 8), Put(8, 8), Put(9, 8);
  StartPlayback();
  const uint32_t buffer = rex::crt::OperatorNew(sizeof(ByteBuffer));
  ResetBuffer(buffer);
  WriteBits(buffer, 0xFFFFFFFF, 32);
  WriteBits(buffer, 0xFFFFFFFF, 32);
  AppBaseDemoSyncBuffer(app_, GuestPtr<ByteBuffer>(buffer));
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(app_->demoHeaderPending, 1);
  // A recorded length of zero or less leaves the buffer empty.
  ResetBuffer(Stream(app_));
  Header(0, false, 18), Put(static_cast<uint32_t>(-4), 32);
  StartPlayback();
  AppBaseDemoSyncBuffer(app_, GuestPtr<ByteBuffer>(buffer));
  EXPECT_TRUE(Bytes(buffer).empty());
}

TEST_F(DemoSyncTest, SyncedValuesComeFromTheRecording) {
  Header(0, false, 18), Put(4, 32), Put(0x11223344, 32);  // int
  Header(0, false, 18), Put(1, 32), Put(2, 8);            // bool: byte 2 plays as true
  Header(0, false, 18), Put(5, 32), Put(3, 16), Put('a', 8), Put('b', 8), Put('c', 8);  // string
  Header(0, false, 20), Put(77, 32);                                                     // check int
  Header(0, false, 19), Put(2, 16), Put('o', 8), Put('k', 8);                            // check string
  StartPlayback();
  GuestPtr<be<int32_t>> v = Int(1);
  AppBaseDemoSyncInt(app_, v);
  EXPECT_EQ(*v, 0x11223344);
  GuestPtr<uint8_t> flag(rex::crt::OperatorNew(1));
  *flag = 0;
  AppBaseDemoSyncBool(app_, flag);
  EXPECT_EQ(*flag, 1);
  GuestPtr<StlString> text = Narrow("live text");
  AppBaseDemoSyncString(app_, text);
  EXPECT_EQ(rex::stl::Read(text), "abc");
  EXPECT_EQ(AppBaseDemoCheckInt(app_, 5), 77);
  AppBaseDemoCheckString(app_, Narrow("ignored"));
  EXPECT_TRUE(ByteBufferAtEnd(GuestPtr<ByteBuffer>(Stream(app_))));
}

TEST_F(DemoSyncTest, RecordingBoolStringAndCheckpoints) {
  app_->recordingDemo = 1;
  GuestPtr<uint8_t> flag(rex::crt::OperatorNew(1));
  *flag = 1;
  AppBaseDemoSyncBool(app_, flag);
  AppBaseDemoCheckInt(app_, -1);
  AppBaseDemoCheckString(app_, Narrow("hi"));
  EXPECT_EQ(ReadBack({4, 1, 5, 32, 8, 4, 1, 5, 32, 4, 1, 5, 16, 8, 8}),
            (std::vector<int32_t>{0, 0, 18, 1, 1, 0, 0, 20, -1, 0, 0, 19, 2, 'h', 'i'}));
}

TEST_F(DemoSyncTest, UpdateRefreshRateRecordsTheLowByte) {
  const GuestPtr<PlatformDisplay> display(NewFakeObject(sizeof(PlatformDisplay)));
  display->refreshRate = 300;
  app_->display = display;
  app_->wantWindowed = 1;
  AppBaseUpdateRefreshRate(app_);
  EXPECT_EQ(app_->displayRefreshRate, 300);
  EXPECT_EQ(WritePos(Stream(app_)), 0);  // not recording
  app_->recordingDemo = 1;
  AppBaseUpdateRefreshRate(app_);
  EXPECT_EQ(ReadBack({4, 1, 5, 8, 8}), (std::vector<int32_t>{0, 0, 23, 1, 44}));
  app_->display = nullptr;
}

// ---- Handle waits

class DemoHandleTest : public DemoStreamTest {
 protected:
  uint32_t NewEvent(bool signalled) { return rex::kernel::CreateEvent(0, 1, signalled ? 1 : 0, nullptr); }
  int32_t Sequence(uint32_t handle) {
    const auto entry = app_->demoHandleIds.Find(handle);
    return entry ? entry.value()->get() : -1;
  }
};

TEST_F(DemoHandleTest, OutsideADemoAPollIsAPlainPoll) {
  const uint32_t quiet = NewEvent(false);
  const uint32_t done = NewEvent(true);
  AppBaseRegisterDemoHandle(app_, done);
  EXPECT_EQ(app_->nextDemoHandleId, 0);
  EXPECT_FALSE(AppBaseIsHandleSignaled(app_, quiet));
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, done));
  AppBaseWaitForHandle(app_, done);
  EXPECT_EQ(WritePos(Stream(app_)), 0);
}

TEST_F(DemoHandleTest, RegisteringTwiceKeepsTheFirstNumber) {
  app_->recordingDemo = 1;
  const uint32_t a = NewEvent(false);
  const uint32_t b = NewEvent(false);
  AppBaseRegisterDemoHandle(app_, a);
  AppBaseRegisterDemoHandle(app_, a);
  AppBaseRegisterDemoHandle(app_, b);
  EXPECT_EQ(Sequence(a), 0);
  EXPECT_EQ(Sequence(b), 2);
  EXPECT_EQ(app_->nextDemoHandleId, 3);
}

TEST_F(DemoHandleTest, RecordingWritesTheNumberOfARegisteredHandleOnce) {
  app_->recordingDemo = 1;
  const uint32_t a = NewEvent(false);
  const uint32_t b = NewEvent(true);
  const uint32_t unregistered = NewEvent(true);
  AppBaseRegisterDemoHandle(app_, a);
  AppBaseRegisterDemoHandle(app_, b);
  app_->updateCount = 3;
  EXPECT_FALSE(AppBaseIsHandleSignaled(app_, a));
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, unregistered));  // reported, nothing written
  EXPECT_EQ(WritePos(Stream(app_)), 0);
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, b));
  EXPECT_EQ(ReadBack({4, 1, 5, 32}), (std::vector<int32_t>{3, 0, 22, 1}));
  EXPECT_EQ(Sequence(b), -1);
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, b));  // its entry is gone: nothing more is written
  EXPECT_EQ(WritePos(Stream(app_)), 42);
}

TEST_F(DemoHandleTest, PlaybackReportsAHandleOnlyAtItsRecordedUpdate) {
  const uint32_t a = NewEvent(true);  // already done: playback must still wait for update 2
  const uint32_t b = NewEvent(true);
  const uint32_t unregistered = NewEvent(true);
  Header(2, false, 22), Put(1, 32);  // b's number
  Header(0, false, 22), Put(0, 32);  // a's number
  StartPlayback();
  AppBaseRegisterDemoHandle(app_, a);
  AppBaseRegisterDemoHandle(app_, b);
  app_->updateCount = 1;
  EXPECT_FALSE(AppBaseIsHandleSignaled(app_, a));
  EXPECT_FALSE(AppBaseIsHandleSignaled(app_, b));
  app_->updateCount = 2;
  const int32_t before = ReadPos(Stream(app_));
  EXPECT_FALSE(AppBaseIsHandleSignaled(app_, a));  // the due record is b's: the stream stays
  EXPECT_EQ(ReadPos(Stream(app_)), before);
  EXPECT_FALSE(AppBaseIsHandleSignaled(app_, unregistered));
  EXPECT_EQ(ReadPos(Stream(app_)), before);
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, b));
  EXPECT_EQ(Sequence(b), -1);
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, a));
  EXPECT_TRUE(ByteBufferAtEnd(GuestPtr<ByteBuffer>(Stream(app_))));
}

TEST_F(DemoHandleTest, PlaybackWaitsForTheHandleWhenItsRecordIsDue) {
  const uint32_t slow = NewEvent(false);
  Header(0, false, 22), Put(0, 32);
  StartPlayback();
  AppBaseRegisterDemoHandle(app_, slow);
  std::thread worker = Aside([slow] { rex::kernel::SetEventApi(slow); });
  EXPECT_TRUE(AppBaseIsHandleSignaled(app_, slow));  // returns once the worker has signalled it
  worker.join();
}

// ---- Markers and the demo file

class DemoFileTest : public DemoStreamTest {
 protected:
  void SetUp() override {
    DemoStreamTest::SetUp();
    rex::stl::Assign(PointerTo(app_->versionText), "1.2.3");
    rex::stl::Assign(PointerTo(app_->demoFilePath), "demo:\\run.dat");
  }
  template <typename T>
  static GuestPtr<T> PointerTo(T& field) {
    return GuestPtr<T>::FromHost(&field);
  }
  std::vector<std::pair<std::string, int32_t>> Markers(GuestPtr<AppBase> app) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (GuestPtr<DemoMarker> marker : app->demoMarkers) {
      out.emplace_back(rex::stl::Read(PointerTo(marker->name)), marker->update);
    }
    return out;
  }
  // A demo file as bytes: big-endian header fields.
  static std::string Big(uint32_t v, int bytes = 4) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  }
  static std::string Little(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  }
  static std::string File(uint32_t magic, uint32_t version, const std::string& text, const std::string& block,
                          uint32_t block_length, const std::string& tail) {
    std::string f = Big(magic) + Big(version) + Big(0xABCD) + Big(static_cast<uint32_t>(text.size()), 2) + text;
    if (version >= 2) f += Big(block_length) + block;
    return f + tail;
  }
  uint32_t ReadFile(GuestPtr<AppBase> app, std::string* error) {
    GuestPtr<StlString> text = Narrow("");
    const uint32_t ok = AppBaseReadDemoFile(app, text);
    *error = rex::stl::Read(text);
    return ok;
  }
};

TEST_F(DemoFileTest, MarkersAreAddedWhileRecordingAndEndAFastForwardInPlayback) {
  AppBaseAddDemoMarker(app_, Narrow("ignored"));
  EXPECT_TRUE(Markers(app_).empty());
  app_->recordingDemo = 1;
  app_->updateCount = 12;
  AppBaseAddDemoMarker(app_, Narrow("boss"));
  app_->updateCount = 30;
  AppBaseAddDemoMarker(app_, Narrow("end"));
  EXPECT_EQ(Markers(app_), (std::vector<std::pair<std::string, int32_t>>{{"boss", 12}, {"end", 30}}));
  app_->recordingDemo = 0;
  app_->playingDemo = 1;
  app_->fastForwardToMarker = 1;
  AppBaseAddDemoMarker(app_, Narrow("boss"));
  EXPECT_EQ(app_->fastForwardToMarker, 0);
  EXPECT_EQ(Markers(app_).size(), 2u);
}

TEST_F(DemoFileTest, WrittenFileHasTheFixedLayoutAndReadsBack) {
  app_->recordingDemo = 1;
  app_->randomSeed = 0x01020304;
  app_->updateCount = 7;
  AppBaseAddDemoMarker(app_, Narrow("m"));
  Put(0xA5, 8), Put(0x3C, 8), Put(1, 3);
  AppBaseWriteDemoFile(app_);
  const std::string file = ReadHostFile("run.dat");
  const std::string expected = Big(0x42BEEF78) + Big(2) + Big(0x01020304) + Big(5, 2) + "1.2.3" + Big(11) +
                               Little(1) + std::string("\x01\x00m", 3) + Little(7) + Big(7) + "\xA5\x3C\x01";
  EXPECT_EQ(file, expected);
  EXPECT_EQ(file.substr(19, 4), Big(11));  // a 5-character version text puts the block length at 19

  GuestPtr<AppBase> player = NewApp();
  ResetBuffer(Stream(player));
  rex::stl::Assign(PointerTo(player->versionText), "1.2.3");
  rex::stl::Assign(PointerTo(player->demoFilePath), "demo:\\run.dat");
  std::string error;
  ASSERT_TRUE(ReadFile(player, &error)) << error;
  EXPECT_EQ(player->randomSeed, 0x01020304u);
  EXPECT_EQ(CallCount(SeedGlobalRandom.name()), 1);
  EXPECT_EQ(player->demoLength, 7);
  EXPECT_EQ(Markers(player), (std::vector<std::pair<std::string, int32_t>>{{"m", 7}}));
  EXPECT_EQ(Bytes(Stream(player)), (std::vector<uint8_t>{0xA5, 0x3C, 0x01}));
  EXPECT_EQ(ReadPos(Stream(player)), 0);
}

TEST_F(DemoFileTest, NoMarkersGiveAFourByteBlockAndNothingIsWrittenOutsideRecording) {
  AppBaseWriteDemoFile(app_);
  EXPECT_FALSE(std::filesystem::exists(root_ / "run.dat"));
  app_->recordingDemo = 1;
  AppBaseWriteDemoFile(app_);
  EXPECT_EQ(ReadHostFile("run.dat").substr(19, 8), Big(4) + Little(0));
  // Missing folders are made (a new user folder has no demo folder yet).
  rex::stl::Assign(PointerTo(app_->demoFilePath), "demo:\\missing\\deeper\\run.dat");
  AppBaseWriteDemoFile(app_);
  EXPECT_EQ(ReadHostFile("missing/deeper/run.dat"), ReadHostFile("run.dat"));
  // A file that cannot be created is silently not written.
  std::filesystem::create_directories(root_ / "locked");
  ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("locked", root_ / "locked", false));
  rex::stl::Assign(PointerTo(app_->demoFilePath), "locked:\\demos\\run.dat");
  AppBaseWriteDemoFile(app_);
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "locked"));
}

TEST_F(DemoFileTest, DamagedFilesAreRefusedWithAReason) {
  const std::string text = "1.2.3";
  const std::string one_marker = Little(1) + std::string("\x02\x00hi", 4) + Little(3);
  const std::string stream = Big(50) + "\x12\x34";
  const uint32_t L = static_cast<uint32_t>(one_marker.size());
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // the start of the reason
  } cases[] = {
      {"wrong magic", File(0x42BEEF79, 2, text, one_marker, L, stream), "Demo: wrong magic."},
      {"empty file", "", "Demo: wrong magic."},
      {"ends inside the header", Big(0x42BEEF78) + Big(2) + "\x01", "The demo file ends inside its header"},
      {"ends inside the version text", Big(0x42BEEF78) + Big(2) + Big(1) + Big(5, 2) + "1.2", "The demo file ends"},
      {"other version text", File(0x42BEEF78, 2, "9.9", one_marker, L, stream),
       "The demo was recorded by version \"9.9\", which is not this version."},
      {"negative marker block", File(0x42BEEF78, 2, text, one_marker, 0xFFFFFFF0, stream), "Demo: bad markers."},
      {"marker block as long as the rest", File(0x42BEEF78, 2, text, one_marker, L + 6, stream),
       "Demo: bad markers."},
      {"marker block past the end", File(0x42BEEF78, 2, text, one_marker, 0x7FFFFFFF, stream), "Demo: bad markers."},
      {"more markers counted than held", File(0x42BEEF78, 2, text, Little(3) + one_marker.substr(4), L, stream),
       "Demo: marker count"},
      {"negative marker count", File(0x42BEEF78, 2, text, Little(0xFFFFFFFF) + one_marker.substr(4), L, stream),
       "Demo: marker count"},
      {"no demo length", File(0x42BEEF78, 2, text, one_marker, L, "") + "\x01", "Demo: no recording"},
      {"no record stream", File(0x42BEEF78, 2, text, one_marker, L, Big(50)), "Demo: no recording"},
      {"version 1 without a stream", File(0x42BEEF78, 1, text, "", 0, Big(50)), "Demo: no recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile("run.dat", c.bytes);
    GuestPtr<AppBase> player = NewApp();
    ResetBuffer(Stream(player));
    rex::stl::Assign(PointerTo(player->versionText), text);
    rex::stl::Assign(PointerTo(player->demoFilePath), "demo:\\run.dat");
    std::string error;
    EXPECT_FALSE(ReadFile(player, &error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_TRUE(Logged("demo file demo:\\run.dat refused: " + error));
    EXPECT_TRUE(Bytes(Stream(player)).empty());
  }
  rex::stl::Assign(PointerTo(app_->demoFilePath), "demo:\\none.dat");
  std::string error;
  EXPECT_FALSE(ReadFile(app_, &error));
  EXPECT_EQ(error, "Could not open the demo file demo:\\none.dat");
}

TEST_F(DemoFileTest, EveryTruncationAndEveryDamagedHeaderByteIsHandled) {
  const std::string text = "1.2.3";
  const std::string markers = Little(1) + std::string("\x02\x00hi", 4) + Little(3);
  const std::string good = File(0x42BEEF78, 2, text, markers, static_cast<uint32_t>(markers.size()), Big(9) + "\x5A\xA5");
  const size_t stream_at = good.size() - 2;
  auto read = [&](const std::string& bytes, std::string* error) {
    WriteHostFile("run.dat", bytes);
    GuestPtr<AppBase> player = NewApp();
    ResetBuffer(Stream(player));
    rex::stl::Assign(PointerTo(player->versionText), text);
    rex::stl::Assign(PointerTo(player->demoFilePath), "demo:\\run.dat");
    const bool ok = ReadFile(player, error) != 0;
    if (ok) {
      EXPECT_LE(Bytes(Stream(player)).size(), bytes.size());
    }
    return ok;
  };
  std::string error;
  ASSERT_TRUE(read(good, &error)) << error;
  for (size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    // Only a cut inside the stream leaves a (shorter) demo.
    EXPECT_EQ(read(good.substr(0, size), &error), size > stream_at) << error;
    if (size <= stream_at) {
      EXPECT_FALSE(error.empty());
    }
  }
  for (size_t at = 0; at < stream_at; ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ flip);
      if (!read(bad, &error)) {
        EXPECT_FALSE(error.empty());
      }
    }
  }
}

TEST_F(DemoFileTest, VersionOneFilesHaveNoMarkersAndLongVersionTextsAreCut) {
  AppBaseAddDemoMarker(app_, Narrow("x"));  // not recording: nothing
  WriteHostFile("run.dat", File(0x42BEEF78, 1, "1.2.3", "", 0, Big(9) + "\x77"));
  std::string error;
  ASSERT_TRUE(ReadFile(app_, &error)) << error;
  EXPECT_TRUE(Markers(app_).empty());
  EXPECT_EQ(app_->demoLength, 9);
  EXPECT_EQ(Bytes(Stream(app_)), std::vector<uint8_t>{0x77});

  // 300 characters recorded: the first 255 are compared, the other 45 are read as the fields after it.
  const std::string long_text(255, 'v');
  rex::stl::Assign(PointerTo(app_->versionText), long_text);
  ResetBuffer(Stream(app_));
  WriteHostFile("run.dat", Big(0x42BEEF78) + Big(1) + Big(1) + Big(300, 2) + long_text + Big(0) + "\x01" +
                               std::string(40, 'z'));
  ASSERT_TRUE(ReadFile(app_, &error)) << error;
  EXPECT_EQ(app_->demoLength, 0);
  EXPECT_EQ(Bytes(Stream(app_)).size(), 41u);
}


// ---- A recorded run played back

// The run: input arrives between updates, the title's own work runs inside each update (a handle it
// waits for, a file test, a stored-data write and read, a value from the system, checkpoints), and the
// loading thread finishes on its own time. Playback runs on another "machine": the loading thread and
// the handle finish at other times, the files are not there and the system value differs.
class DemoRunTest : public DemoFileTest {
 protected:
  static constexpr int32_t kEnd = 34;

  void SetUp() override {
    DemoFileTest::SetUp();
    // The title's work runs inside the update, after the count is raised.
    ReplaceSlot(AppBaseVt::kUpdateFrames, "UpdateFrames", [this](PPCContext&) -> uint64_t {
      GuestPtr<AppBase> app = GlobalApp();
      app->updateCount = app->updateCount + 1;
      TitleWork(app, app->updateCount);
      return 0;
    });
    ReplaceSlot(AppBaseVt::kLoadingThreadCompleted, "LoadingThreadCompleted", [this](PPCContext&) -> uint64_t {
      Log("loading handed over");
      return 0;
    });
    ReplaceSlot(AppBaseVt::kApplyCursor, "ApplyCursor");
    ReplaceSlot(AppBaseVt::kShutdown, "Shutdown", [this](PPCContext&) -> uint64_t {
      GlobalApp()->quitting = 1;
      Log("closed");
      return 0;
    });
    // Stored data: the path's folder, and a file layer that serves one stored file while it exists.
    Double(ExtractDirectory, [](PPCContext& ctx) -> uint64_t {
      GuestPtr<StlString> out(U(ctx.r[3]));
      rex::stl::Construct(out);
      rex::stl::Assign(out, "demo:");
      return ctx.r[3];
    });
    Double(MakeDirectoryPath, [](PPCContext&) -> uint64_t { return 1; });
    Double(FileLayerOpen, [this](PPCContext&) -> uint64_t { return stored_file_.empty() ? 0 : 1; });
    Double(FileLayerSeek, [this](PPCContext& ctx) -> uint64_t {
      stored_pos_ = S(ctx.r[5]) == 2 ? static_cast<int32_t>(stored_file_.size()) : S(ctx.r[4]);
      return 0;
    });
    Double(FileLayerTell, [this](PPCContext&) -> uint64_t { return U(stored_pos_); });
    Double(FileLayerRead, [this](PPCContext& ctx) -> uint64_t {
      std::memcpy(rex::GuestToHost(U(ctx.r[3])), stored_file_.data(), stored_file_.size());
      return stored_file_.size();
    });
    Double(FileLayerClose);
  }

  void Log(const std::string& what) { input_.push_back("u" + std::to_string(GlobalApp()->updateCount.get()) + " " + what); }

  void TitleWork(GuestPtr<AppBase> app, int32_t u) {
    if (u == 2) AppBaseRegisterDemoHandle(app, event_);
    if (u >= 3 && !handle_done_ && AppBaseIsHandleSignaled(app, event_)) {
      handle_done_ = true;
      Log("handle signalled");
    }
    if (u == 4) Log("profile exists " + std::to_string(AppBaseFileExists(app, Narrow("demo:\\profile.dat"))));
    if (u == 6) {
      const GuestPtr<uint8_t> data(rex::crt::OperatorNew(3));
      std::memcpy(data.get(), "abc", 3);
      Log("stored " + std::to_string(AppBaseWriteStoredData(app, Narrow("demo:\\out.dat"), data, 3)));
    }
    if (u == 7) {
      const uint32_t buffer = rex::crt::OperatorNew(sizeof(ByteBuffer));
      ResetBuffer(buffer);
      const uint32_t ok = AppBaseReadStoredData(app, Narrow("demo:\\saved.dat"), GuestPtr<ByteBuffer>(buffer), 0);
      Log("read " + std::to_string(ok) + " " + std::string(Bytes(buffer).begin(), Bytes(buffer).end()));
    }
    if (u == 8) {
      GuestPtr<be<int32_t>> value(rex::crt::OperatorNew(4));
      *value = system_value_;
      AppBaseDemoSyncInt(app, value);
      Log("system value " + std::to_string(value->get()));
    }
    if (u == 9) {
      AppBaseDemoCheckString(app, Narrow("level 1"));
      Log("checkpoint " + std::to_string(AppBaseDemoCheckInt(app, 77)));
    }
    if (u == 10) AppBaseAddDemoMarker(app, Narrow("boss"));
  }

  // What reaches the application from outside between updates while it records: each event is written
  // into the stream and delivered at once, as the window's handlers do.
  void RecordInput(GuestPtr<AppBase> app, int32_t u) {
    const GuestPtr<WidgetManager> manager = app->widgetManager;
    const uint32_t stream = Stream(app);
    auto record = [&](bool is_short, int32_t command) {
      AppBaseBeginDemoRecord(app);
      WriteBits(stream, is_short ? 1 : 0, 1);
      WriteBits(stream, static_cast<uint32_t>(command), is_short ? 1 : 5);
    };
    switch (u) {
      case 0:
        record(false, kDemoCommandMousePosition), WriteBits(stream, 100, 12), WriteBits(stream, 200, 12);
        mouse_x_ = 100, mouse_y_ = 200;
        WidgetManagerPointerMoved(manager, mouse_x_, mouse_y_);
        break;
      case 1:
        record(true, kDemoCommandShortMouseMove), WriteBits(stream, 5, 6);
        WriteBits(stream, static_cast<uint32_t>(-3) & 63, 6);
        mouse_x_ += 5, mouse_y_ -= 3;
        WidgetManagerPointerMoved(manager, mouse_x_, mouse_y_);
        record(true, kDemoCommandShortMouseButton), WriteBits(stream, 1, 1), WriteBits(stream, 1, 3);
        WidgetManagerMouseDown(manager, mouse_x_, mouse_y_, 1);
        break;
      case 3:
        record(false, kDemoCommandKeyDown), WriteBits(stream, 65, 8);
        WidgetManagerKeyPressed(manager, 65);
        record(false, kDemoCommandKeyChar), WriteBits(stream, 0, 1), WriteBits(stream, 'a', 8);
        WidgetManagerCharTyped(manager, 'a');
        record(false, kDemoCommandKeyUp), WriteBits(stream, 65, 8);
        WidgetManagerKeyReleased(manager, 65);
        break;
      case 5:
        rex::kernel::SetEventApi(event_);
        app->loadingThreadDone = 1;
        break;
      case 7:
        record(false, kDemoCommandMouseWheel), WriteBits(stream, static_cast<uint32_t>(-2) & 0xFF, 8);
        WidgetManagerWheelMoved(manager, -2);
        record(false, kDemoCommandKeyChar), WriteBits(stream, 1, 1), WriteBits(stream, 0x263A, 16);
        WidgetManagerCharTyped(manager, 0x263A);
        break;
      case 12:
        record(false, kDemoCommandMouseLeave);
        WidgetManagerMouseLeftScreen(manager, mouse_x_, mouse_y_);
        record(false, kDemoCommandMouseEnter);
        break;
      case 31:  // after a quiet stretch: idle records bridge the gap
        record(true, kDemoCommandShortMouseButton), WriteBits(stream, 0, 1), WriteBits(stream, 1, 3);
        WidgetManagerMouseUp(manager, mouse_x_, mouse_y_, 1);
        break;
      case kEnd:  // the window is closed
        record(false, kDemoCommandClose);
        AppBaseVt::Shutdown(app);
        break;
      default:
        break;
    }
  }

  // What happens on the playback machine between updates: the work the title waits for finishes
  // earlier, and no input is delivered from outside.
  void PlaybackOutside(GuestPtr<AppBase> app, int32_t u) {
    if (u == 1) app->loadingThreadDone = 1;
    if (u == 3) rex::kernel::SetEventApi(event_);
  }

  // The frame loop's order: input due now, then the update behind the gate. Returns the number of
  // updates that ran.
  int Run(GuestPtr<AppBase> app, bool recording) {
    int updates = 0;
    int32_t outside_done = -1;
    for (int step = 0; step < 1000 && !app->quitting; ++step) {
      const int32_t u = app->updateCount;
      if (u != outside_done) {
        outside_done = u;
        if (recording) {
          RecordInput(app, u);
        } else {
          PlaybackOutside(app, u);
        }
      }
      AppBasePlayDemoRecords(app);
      if (app->quitting) break;
      if (AppBaseRunUpdate(app)) ++updates;
    }
    return updates;
  }

  uint32_t event_ = 0;
  bool handle_done_ = false;
  int32_t system_value_ = 0;
  int32_t mouse_x_ = 0, mouse_y_ = 0;
  int32_t stored_pos_ = 0;
  std::string stored_file_;
};

TEST_F(DemoRunTest, PlaybackRepeatsTheRecordedRunUpdateForUpdate) {
  // Recording.
  const GuestPtr<PlatformDisplay> display(NewFakeObject(sizeof(PlatformDisplay)));
  display->refreshRate = 75;
  app_->display = display;
  app_->recordingDemo = 1;
  app_->randomSeed = 0xC0FFEE;
  event_ = rex::kernel::CreateEvent(0, 1, 0, nullptr);
  WriteHostFile("profile.dat", "p");
  stored_file_ = "hello";
  system_value_ = 1234;
  AppBaseUpdateRefreshRate(app_);  // the display data come first, as the initialisation records them
  EXPECT_EQ(Run(app_, true), kEnd);
  AppBaseWriteDemoFile(app_);
  const std::vector<std::string> recorded = input_;
  const std::string file = ReadHostFile("run.dat");
  ASSERT_EQ(file.substr(0, 4), "\x42\xBE\xEF\x78");
  EXPECT_EQ(ReadHostFile("out.dat"), "abc");
  EXPECT_EQ(recorded, (std::vector<std::string>{
                          "u0 MousePosition 100 200", "u1 MousePosition 105 197", "u1 MouseDown 105 197 1",
                          "u3 KeyDown 65", "u3 KeyChar 97", "u3 KeyUp 65", "u4 profile exists 1",
                          "u5 loading handed over", "u6 handle signalled", "u6 stored 1", "u7 read 1 hello",
                          "u7 MouseWheel -2", "u7 KeyChar 9786", "u8 system value 1234", "u9 checkpoint 77",
                          "u12 MouseExit 105 197", "u31 MouseUp 105 197 1", "u34 closed"}));

  // Playback on another machine: no files, other timings, another system value.
  std::filesystem::remove(root_ / "profile.dat");
  std::filesystem::remove(root_ / "out.dat");
  stored_file_.clear();
  system_value_ = 9999;
  handle_done_ = false;
  input_.clear();
  ClearCalls();
  GuestPtr<AppBase> player = NewApp();
  ResetBuffer(Stream(player));
  rex::stl::Assign(PointerTo(player->versionText), "1.2.3");
  rex::stl::Assign(PointerTo(player->demoFilePath), "demo:\\run.dat");
  player->playingDemo = 1;
  event_ = rex::kernel::CreateEvent(0, 1, 0, nullptr);
  std::string error;
  ASSERT_TRUE(ReadFile(player, &error)) << error;
  EXPECT_EQ(player->randomSeed, 0xC0FFEEu);
  EXPECT_EQ(player->demoLength, kEnd);
  EXPECT_EQ(Markers(player), (std::vector<std::pair<std::string, int32_t>>{{"boss", 10}}));
  // As the initialisation does: the first record is the display data.
  AppBaseReadDemoRecordHeader(player, 1);
  player->demoHeaderPending = 1;
  player->wantWindowed = ByteBufferReadBoolean(GuestPtr<ByteBuffer>(Stream(player))) ? 1 : 0;
  player->displayRefreshRate = static_cast<int32_t>(ByteBufferReadByte(GuestPtr<ByteBuffer>(Stream(player))));
  EXPECT_EQ(player->displayRefreshRate, 75);

  EXPECT_EQ(Run(player, false), kEnd);
  EXPECT_EQ(input_, recorded);
  // Every record was used: only the padding of the last byte is left.
  EXPECT_GT(ReadPos(Stream(player)), static_cast<int32_t>(Bytes(Stream(player)).size() * 8) - 8);
  EXPECT_EQ(player->mouseInWindow, 1);
  // Every result came from the stream: nothing was read or written.
  EXPECT_EQ(CallCount(FileLayerOpen.name()), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ / "out.dat"));
  AppBaseWriteDemoFile(player);  // not recording: the demo stays as it was
  EXPECT_EQ(ReadHostFile("run.dat"), file);
  app_->display = nullptr;
}

}  // namespace
}  // namespace title::app::test
