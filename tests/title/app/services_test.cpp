// Cursor, loading progress, outside-open notifications, volumes, muting and samples.
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "app_test.h"
#include "rex/calls.h"

namespace title::app::test {
namespace {

using rex::PPCContext;

class CursorTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app_->display = GuestPtr<PlatformDisplay>(NewFakeObject());
    Double(PlatformDisplaySetCursorImage, [this](PPCContext& ctx) -> uint64_t {
      shown_.push_back(static_cast<uint32_t>(ctx.r[4]));
      return 1;
    });
  }
  std::vector<uint32_t> shown_;
};

TEST_F(CursorTest, RefusesKindsOutsideTheImages) {
  AppBaseSetCursor(app_, 4);
  for (int32_t kind : {-1, 13, 1000}) {
    AppBaseSetCursor(app_, kind);
    AppBaseSetCursorImage(app_, kind, GuestPtr<Image>(0x40000000));
    EXPECT_EQ(app_->cursorKind, 4) << kind;
  }
  EXPECT_EQ(shown_.size(), 1u);  // only the valid kind applied
  AppBaseSetCursor(app_, 12);
  EXPECT_EQ(AppBaseGetCursor(app_), 12);
}

TEST_F(CursorTest, ShowsACustomImageOnlyWhenTheRulesAllowIt) {
  struct Case {
    const char* what;
    bool in_window, blocked, custom_enabled, demo;
    int32_t kind;
    bool has_image;
    std::vector<uint32_t> shown;  // 1 stands for the kind's image
    bool standard;
  };
  const uint32_t image = NewFakeObject();
  for (const Case& c : {
           Case{"pointer outside", false, false, true, false, 1, true, {0}, true},
           Case{"blocked", true, true, true, false, 1, true, {0}, true},
           Case{"custom image", true, false, true, false, 1, true, {1}, false},
           Case{"no image", true, false, true, false, 1, false, {}, true},
           Case{"custom disabled", true, false, false, false, 1, true, {}, true},
           Case{"custom disabled, kind 12", true, false, false, false, 12, true, {1}, false},
           Case{"custom disabled, demo", true, false, false, true, 1, true, {1}, false},
       }) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    app_->standardCursorShown = c.standard ? 0 : 1;
    app_->forcePresent = 0;
    app_->mouseInWindow = c.in_window;
    app_->customCursorBlocked = c.blocked;
    app_->customCursorsEnabled = c.custom_enabled;
    app_->playingDemo = c.demo;
    app_->cursorKind = c.kind;
    for (auto& i : app_->cursorImages) i = nullptr;
    if (c.has_image) app_->cursorImages[c.kind] = GuestPtr<Image>(image);
    AppBaseApplyCursor(app_);
    std::vector<uint32_t> expected;
    for (uint32_t s : c.shown) expected.push_back(s ? image : 0);
    EXPECT_EQ(shown_, expected);
    EXPECT_EQ(app_->forcePresent, c.shown.empty() ? 0 : 1);
    EXPECT_EQ(app_->standardCursorShown, c.standard ? 1 : 0);
  }
}

TEST_F(CursorTest, NothingHappensWithoutADisplay) {
  app_->display = nullptr;
  app_->mouseInWindow = 1;
  AppBaseSetCursorImage(app_, 3, GuestPtr<Image>(NewFakeObject()));
  AppBaseSetCursor(app_, 3);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(app_->cursorKind, 3);
}

using ServicesTest = AppTest;

TEST_F(ServicesTest, LoadingProgress) {
  struct Case {
    bool handled, started;
    int32_t done, total;
    double progress;
  };
  for (const Case& c : {Case{false, false, 3, 4, 0.0}, Case{false, true, 3, 0, 0.0}, Case{false, true, 3, 4, 0.75},
                        Case{false, true, 5, 4, 1.0}, Case{true, false, 0, 0, 1.0}, Case{true, true, 1, 4, 1.0}}) {
    app_->loadingCompletionHandled = c.handled;
    app_->loadingThreadStarted = c.started;
    app_->loadingTasksDone = c.done;
    app_->loadingTaskCount = c.total;
    EXPECT_EQ(AppBaseGetLoadingProgress(app_), c.progress) << c.handled << c.started << c.done << "/" << c.total;
  }
}

TEST_F(ServicesTest, ASuccessfulOutsideOpenShutsDownWhenAsked) {
  for (bool quit : {false, true}) {
    app_->externalOpenPending = 1;
    app_->quitAfterExternalOpen = quit;
    AppBaseExternalOpenSucceeded(app_, nullptr);
    EXPECT_EQ(app_->externalOpenPending, 0);
    EXPECT_EQ(app_->quitting, quit ? 1 : 0);
  }
}

TEST_F(ServicesTest, EnterOrRKey) {
  for (int32_t key : {13, int32_t{'r'}, int32_t{'R'}}) EXPECT_TRUE(AppBaseIsEnterOrRKey(app_, key)) << key;
  for (int32_t key : {10, int32_t{'q'}, int32_t{'S'}, int32_t{'r' + 32}, 0}) EXPECT_FALSE(AppBaseIsEnterOrRKey(app_, key)) << key;
}

class VolumeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app_->musicInterface = GuestPtr<MusicManager>(NewFakeObject());
    app_->soundManager = GuestPtr<SoundManager>(NewFakeObject());
    Double(MusicManagerSetVolume, [this](PPCContext& ctx) -> uint64_t {
      music_.push_back(ctx.f[1]);
      return 0;
    });
    Double(SoundManagerSetVolume, [this](PPCContext& ctx) -> uint64_t {
      sound_.push_back(ctx.f[1]);
      return 0;
    });
    app_->musicVolume = 0.8;
    app_->sfxVolume = 0.6;
  }
  std::vector<double> music_, sound_;
};

TEST_F(VolumeTest, MutesCountAndKeepTheChosenVolumes) {
  AppBaseMuteAudio(app_, 1);
  AppBaseMuteAudio(app_, 0);
  AppBaseUnmuteAudio(app_, 0);
  EXPECT_TRUE(AppBaseIsMuted(app_));
  AppBaseSetSfxVolume(app_, 0.5);  // stored, but silence goes out
  AppBaseUnmuteAudio(app_, 1);
  EXPECT_FALSE(AppBaseIsMuted(app_));
  AppBaseUnmuteAudio(app_, 1);  // not muted: counts stay, volumes applied again
  EXPECT_EQ(app_->muteCount, 0);
  EXPECT_EQ(app_->autoMuteCount, 0);
  EXPECT_EQ(music_, (std::vector<double>{0, 0, 0, 0.8, 0.8}));
  EXPECT_EQ(sound_, (std::vector<double>{0, 0, 0, 0, 0.5, 0.5}));
  EXPECT_EQ(AppBaseGetSfxVolume(app_), 0.5);
}

TEST_F(VolumeTest, MasterVolumeIgnoresMuting) {
  double master = -1;
  Double(SoundManagerSetMasterVolume, [&](PPCContext& ctx) -> uint64_t {
    master = ctx.f[1];
    return 0;
  });
  AppBaseMuteAudio(app_, 0);
  AppBaseSetMasterVolume(app_, 0.3);
  EXPECT_EQ(master, 0.3);
  EXPECT_EQ(app_->sfxVolume, 0.3);
  app_->soundManager = nullptr;
  EXPECT_EQ(AppBaseGetMasterVolume(app_), data::kSilentVolume);
}

TEST_F(VolumeTest, SamplesPlayThroughTheSoundManager) {
  const uint32_t instance = NewFakeObject();
  std::vector<std::pair<uint32_t, uint32_t>> played;
  slot_hook_ = [&](uint32_t object, uint32_t slot, PPCContext& ctx) {
    if (object == app_->soundManager.address() && slot == SoundManagerVt::kGetSoundInstance) {
      ctx.r[3] = ctx.r[4] == 7 ? instance : 0;
      return true;
    }
    if (object == instance && slot == SoundInstanceVt::kPlay) {
      played.emplace_back(static_cast<uint32_t>(ctx.r[4]), static_cast<uint32_t>(ctx.r[5]));
      return true;
    }
    return false;
  };
  int32_t pan = 0;
  double volume = 0;
  Double(SoundInstanceSetPan, [&](PPCContext& ctx) -> uint64_t {
    pan = static_cast<int32_t>(ctx.r[4]);
    return 0;
  });
  Double(SoundInstanceSetVolume, [&](PPCContext& ctx) -> uint64_t {
    volume = ctx.f[1];
    return 0;
  });
  EXPECT_EQ(AppBasePlaySample(app_, 7, 1).address(), instance);
  EXPECT_EQ(AppBasePlaySamplePanned(app_, 7, -20, 1).address(), instance);
  EXPECT_EQ(pan, -20);
  EXPECT_EQ(volume, static_cast<double>(data::kDefaultSampleVolume));
  EXPECT_EQ(played, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 1}}));
  EXPECT_EQ(AppBasePlaySample(app_, 8, 1).address(), 0u);  // no instance for the id
  app_->soundManager = nullptr;
  EXPECT_EQ(AppBasePlaySample(app_, 7, 1).address(), 0u);
  EXPECT_EQ(AppBasePlaySampleFull(app_, 7, 0, 1.0, 0, 0).address(), 0u);
  EXPECT_EQ(AppBasePlaySample3D(app_, 7, 1.0, 2.0, 3.0, 0, 0).address(), 0u);
  EXPECT_EQ(played.size(), 2u);
}

}  // namespace
}  // namespace title::app::test

namespace title::app::test {
namespace {

TEST_F(ServicesTest, InfoTextShowsTheUptime) {
  app_->mainThreadId = 0xAB;
  rex::stl::Assign(detail::PointerTo(app_->versionText), "1.2");
  AdvanceMs(3'723'000);
  GuestPtr<StlString> text(rex::crt::OperatorNew(sizeof(StlString)));
  *text = AppBaseGetInfoText(app_);
  EXPECT_EQ(rex::stl::Read(text),
            "Application: AppBase\nVersion: 1.2\nUptime: 1:02:03\nWindowed: yes\nThread: 000000AB\n");
  rex::stl::Destroy(text);
}

TEST_F(ServicesTest, RefreshOverridableTextTakesTheProperty) {
  rex::stl::Assign(detail::PointerTo(app_->overridableText), "kept");
  AppBaseRefreshOverridableText(app_);
  EXPECT_EQ(rex::stl::Read(detail::PointerTo(app_->overridableText)), "kept");
  rex::GuestFrame frame(ctx_);
  GuestPtr<StlString> key = frame.Allocate<StlString>();
  GuestPtr<StlWString> value = frame.Allocate<StlWString>();
  rex::stl::Assign(key, data::kOverridableTextKey);
  rex::stl::MakeWString(value, "from the table");
  AppBaseSetStringProperty(app_, key, value);
  AppBaseRefreshOverridableText(app_);
  EXPECT_EQ(rex::stl::Read(detail::PointerTo(app_->overridableText)), "from the table");
}

TEST_F(ServicesTest, ResourceErrorsAreShownAndEndTheApplicationWhenAsked) {
  Double(ResourceManagerGetErrorText, [](PPCContext& ctx) -> uint64_t {
    GuestPtr<StlString> result(static_cast<uint32_t>(ctx.r[3]));
    rex::stl::Construct(result);
    rex::stl::Assign(result, "missing resource group");
    return ctx.r[3];
  });
  std::vector<std::string> shown;
  ReplaceSlot(AppBaseVt::kPopup, "Popup", [&](PPCContext& ctx) -> uint64_t {
    shown.push_back(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[4]))));
    return 0;
  });
  AppBaseShowResourceError(app_, 0);
  EXPECT_THROW(AppBaseShowResourceError(app_, 1), AppFatalError);
  EXPECT_EQ(shown, (std::vector<std::string>{"missing resource group", "missing resource group"}));
}

}  // namespace
}  // namespace title::app::test
