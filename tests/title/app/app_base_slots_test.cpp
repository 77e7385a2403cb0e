// The slots and pad offsets of the application object that the rest of the title reaches by number: each
// row gives the number the callers use and the interface entry or member that must sit there. Also the
// pad events that reach the application through its pad listener part, and the base's operations that
// answer without doing anything.
#include <cstring>
#include <tuple>
#include <type_traits>

#include "rex/containers/frame_text.h"
#include "app_test.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;

struct SlotRow {
  uint32_t fixed;     // the byte offset the callers use
  uint32_t declared;  // the interface's constant for the operation
  const char* what;
};

// The primary vtable (+0), by the offsets callers elsewhere in the title use.
constexpr SlotRow kPrimarySlots[] = {
    {28, AppBaseVt::kHandleNotification, "notification (id by address, parameter)"},
    {36, AppBaseVt::kUpdateFrames, "the processing step's application work"},
    {52, AppBaseVt::kApplyCursor, "apply the cursor kind"},
    {68, AppBaseVt::kLoadingThreadCompleted, "loading completed"},
    {72, AppBaseVt::kDeletingDestructor, "deleting destructor"},
    {88, AppBaseVt::kFinishRun, "end of the run"},
    {92, AppBaseVt::kLoadingProc, "loading procedure"},
    {104, AppBaseVt::kNewDialog, "dialog factory"},
    {132, AppBaseVt::kErrorReportWide, "wide error report"},
    {136, AppBaseVt::kLoadResourceGroup, "resource-group loading step (group name)"},
    {144, AppBaseVt::kSafeDeleteWidget, "deferred widget deletion"},
    {156, AppBaseVt::kOpenLink, "open a link (text, quit flag) -> bool"},
    {176, AppBaseVt::kShutdown, "shutdown"},
    {180, AppBaseVt::kReadCommandLine, "start-up step run by Init"},
    {196, AppBaseVt::kStart, "second life-cycle step"},
    {200, AppBaseVt::kInit, "first life-cycle step"},
    {216, AppBaseVt::kPlayLoopingSample, "looping sound instance"},
    {224, AppBaseVt::kPlaySample, "play a sound (id, flag)"},
    {228, AppBaseVt::kPlaySample3D, "play a sound with three values (id, a, b, c, 0, 1)"},
    {252, AppBaseVt::kSetMusicVolume, "music volume"},
    {256, AppBaseVt::kSetSfxVolume, "sound-effect volume"},
    {268, AppBaseVt::kGetLoadingProgress, "loading progress as a float"},
    {280, AppBaseVt::kGetSharedImage, "shared image (name, variant, created, load flag)"},
    {300, AppBaseVt::kDoDialog, "open a dialog"},
    {304, AppBaseVt::kGetDialog, "find a dialog by id"},
    {308, AppBaseVt::kAddDialog, "register a dialog under its own id"},
    {312, AppBaseVt::kAddDialogWithId, "register a dialog under an id"},
    {320, AppBaseVt::kKillDialog, "close a dialog by id"},
    {324, AppBaseVt::kKillDialogWithOptions, "remove a dialog (id, remove, delete)"},
    {328, AppBaseVt::kKillAllDialogs, "close every dialog"},
    {332, AppBaseVt::kIsPlayPaused, "play must stay paused"},
    {340, AppBaseVt::kModalDialogClosed, "a modal dialog was removed"},
    {344, AppBaseVt::kGotFocus, "input focus gained"},
    {348, AppBaseVt::kLostFocus, "input focus lost"},
    {368, AppBaseVt::kCheckStoredFile, "stored-file check (bytes, name) -> bool"},
    {372, AppBaseVt::kRunUntilUpdate, "main loop step"},
    {384, AppBaseVt::kMainLoop, "run with the running byte set"},
    {388, AppBaseVt::kLoopStep, "update step (out flag)"},
    {404, AppBaseVt::kSelectionChanged, "selection listener"},
    {412, AppBaseVt::kIsSignedIn, "signed in with storage"},
    {428, AppBaseVt::kSendReport, "send a report"},
    {432, AppBaseVt::kSubmitReport, "submit a report to a target"},
    {440, AppBaseVt::kEndTitleScreen, "end the title screen"},
    {444, AppBaseVt::kShowResourceError, "resource error (exit flag)"},
};

// The dialog listener part (+4) and the pad listener part (+8).
constexpr SlotRow kDialogListenerSlots[] = {
    {0, AppBaseDialogListenerVt::kButtonPress, "dialog button pressed (dialog, button)"},
    {4, AppBaseDialogListenerVt::kButtonRelease, "dialog button released (dialog, button)"},
};
constexpr SlotRow kPadListenerSlots[] = {
    {0, AppBasePadListenerVt::kButtonDown, "pad button down (button, user, flags)"},
    {4, AppBasePadListenerVt::kButtonUp, "pad button up (button, user, flags)"},
    {8, AppBasePadListenerVt::kAxisMoved, "pad axis (axis, user, value)"},
};

// The words that the callers pass, where they fix them.
template <typename Slot>
using ParametersOf = typename std::remove_cvref_t<Slot>::Parameters;
template <typename Slot>
using ResultOf = typename std::remove_cvref_t<Slot>::Result;
static_assert(std::is_same_v<ResultOf<decltype(AppBaseVt::GetLoadingProgress)>, float>);
static_assert(std::is_same_v<ParametersOf<decltype(AppBaseVt::ErrorReportWide)>, std::tuple<GuestPtr<StlWString>>>);
static_assert(std::is_same_v<ParametersOf<decltype(AppBaseVt::LoadResourceGroup)>, std::tuple<GuestPtr<StlString>>>);
static_assert(std::is_same_v<ParametersOf<decltype(AppBaseVt::CheckStoredFile)>,
                             std::tuple<GuestPtr<ByteBuffer>, GuestPtr<StlString>>>);
static_assert(std::is_same_v<ResultOf<decltype(AppBaseVt::CheckStoredFile)>, uint32_t>);
static_assert(std::is_same_v<ParametersOf<decltype(AppBaseVt::PlaySample3D)>,
                             std::tuple<int32_t, double, double, double, uint32_t, uint32_t>>);
static_assert(std::is_same_v<ParametersOf<decltype(AppBaseVt::PlayLoopingSample)>,
                             std::tuple<int32_t, uint32_t, GuestPtr<be<int32_t>>, uint32_t, uint32_t, float>>);
static_assert(std::tuple_size_v<ParametersOf<decltype(AppBaseVt::GetSharedImage)>> == 4);
static_assert(std::is_same_v<ParametersOf<decltype(AppBaseVt::OpenLink)>, std::tuple<GuestPtr<StlString>, uint32_t>>);
static_assert(std::is_same_v<ResultOf<decltype(AppBaseVt::OpenLink)>, uint32_t>);

// Whether the base's vtable image gives the slot an operation (0 is a trap slot).
bool Bound(const std::vector<uint32_t>& image, uint32_t offset) { return image.at(offset / 4) != 0; }

TEST(AppBaseSlotsTest, EveryFixedSlotHoldsItsOperation) {
  const std::vector<uint32_t> primary = AppBaseVt::Image();
  for (const SlotRow& row : kPrimarySlots) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.declared, row.fixed);
    EXPECT_TRUE(Bound(primary, row.fixed)) << "+" << row.fixed << " is a trap";
  }
  EXPECT_EQ(AppBaseVt::kSlotCount, 113u);  // the table's span, 452 bytes

  for (const SlotRow& row : kDialogListenerSlots) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.declared, row.fixed);
  }
  for (const SlotRow& row : kPadListenerSlots) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.declared, row.fixed);
  }
}

TEST(AppBaseSlotsTest, PadObjectOfEachUserSitsAtItsOffset) {
  for (uint32_t user = 0; user < 4; ++user) {
    EXPECT_EQ(offsetof(AppBase, gamepads) + sizeof(AppBase::gamepads[0]) * user, 52 + 4 * user) << user;
  }
  EXPECT_EQ(sizeof(AppBase::gamepads), 16u);
}

class AppBaseParts : public AppTest {
 protected:
  // The application with the base's own primary table.
  void UseBaseTable() { app_->vtable = kAppBaseVtable.address(); }
};

TEST_F(AppBaseParts, ConstructorStoresThePadOfEachUserAtTheOffsetTheGameReads) {
  std::vector<std::pair<uint32_t, int32_t>> made;  // pad, controller user
  Double(GamepadConstruct, [&](PPCContext& ctx) -> uint64_t {
    made.emplace_back(static_cast<uint32_t>(ctx.r[3]), static_cast<int32_t>(ctx.r[4]));
    return ctx.r[3];
  });
  const GuestPtr<AppBase> app = NewApp();
  ASSERT_EQ(made.size(), 4u);
  for (const auto& [pad, user] : made) {
    EXPECT_EQ(Load<uint32_t>(app.address() + 52 + 4 * user), pad) << user;
  }
}

TEST_F(AppBaseParts, PadEventsReachTheWidgetManagerThroughThePadListenerPart) {
  std::vector<uint32_t> listeners;
  Double(GamepadSetListener, [&](PPCContext& ctx) -> uint64_t {
    listeners.push_back(static_cast<uint32_t>(ctx.r[4]));
    return 0;
  });
  app_ = NewApp();
  ASSERT_EQ(listeners.size(), 4u);
  const uint32_t manager = app_->widgetManager.address();
  ASSERT_NE(manager, 0u);

  using Words = std::vector<uint32_t>;
  std::vector<std::pair<std::string, Words>> seen;
  auto record = [&](const char* name) {
    return [&seen, name](PPCContext& ctx) -> uint64_t {
      seen.emplace_back(name, Words{static_cast<uint32_t>(ctx.r[3]), static_cast<uint32_t>(ctx.r[4]),
                                    static_cast<uint32_t>(ctx.r[5]), static_cast<uint32_t>(ctx.r[6])});
      return 0;
    };
  };
  Double(WidgetManagerGamepadButtonDown, record("down"));
  Double(WidgetManagerGamepadButtonUp, record("up"));
  Double(WidgetManagerForwardPadInput, record("axis"));

  // What the pad of user 2 does with its listener: a call through the listener's table.
  const GuestPtr<GamepadListener> listener(listeners[2]);
  GamepadListenerVt::ButtonDown(listener, 6, 2, 1);
  GamepadListenerVt::ButtonUp(listener, 6, 2, 0);
  GamepadListenerVt::AxisMoved(listener, 4, 2, static_cast<uint32_t>(-300));
  const std::vector<std::pair<std::string, Words>> expected = {
      {"down", {manager, 6, 2, 1}},
      {"up", {manager, 6, 2, 0}},
      {"axis", {manager, 4, static_cast<uint32_t>(-300), 2}},  // the user and the value change places
  };
  EXPECT_EQ(seen, expected);

  // Without a widget manager the events go nowhere.
  seen.clear();
  app_->widgetManager = GuestPtr<WidgetManager>();
  GamepadListenerVt::ButtonDown(listener, 6, 2, 0);
  GamepadListenerVt::ButtonUp(listener, 6, 2, 0);
  GamepadListenerVt::AxisMoved(listener, 0, 2, 5);
  EXPECT_TRUE(seen.empty());
}

TEST_F(AppBaseParts, OperationsTheDerivedApplicationsSupplyAnswerWithoutEffectInTheBase) {
  UseBaseTable();
  rex::GuestFrame frame(ctx_);
  rex::stl::FrameText<StlString> text(frame, "report");
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
  };
  const GuestPtr<AppBase> app = app_;
  const Case cases[] = {
      {"InitDisplay", [&] { return AppBaseVt::InitDisplay(app), 0u; }},
      {"LoadResourceGroup", [&] { return AppBaseVt::LoadResourceGroup(app, text.get()), 0u; }},
      {"DisplayRestored", [&] { return AppBaseVt::DisplayRestored(app), 0u; }},
      {"OpenLink", [&] { return AppBaseVt::OpenLink(app, text.get(), 1); }},
      {"SwitchScreenMode", [&] { return AppBaseVt::SwitchScreenMode(app, 1, 0, 1), 0u; }},
      {"PlayLoopingSample",
       [&] { return AppBaseVt::PlayLoopingSample(app, 3, 0, GuestPtr<be<int32_t>>(), 1, 0, 0.5f).address(); }},
      {"IsPlayPaused", [&] { return AppBaseVt::IsPlayPaused(app); }},
      {"IsSignedIn", [&] { return AppBaseVt::IsSignedIn(app); }},
      {"SendReport", [&] { return AppBaseVt::SendReport(app, GuestPtr<ReportMap>()), 0u; }},
      {"SubmitReport", [&] { return AppBaseVt::SubmitReport(app, text.get(), GuestPtr<ReportMap>()), 0u; }},
      {"EndTitleScreen", [&] { return AppBaseVt::EndTitleScreen(app), 0u; }},
  };
  std::vector<uint8_t> before(sizeof(AppBase));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCalls();
    std::memcpy(before.data(), app.get(), sizeof(AppBase));
    // A trap slot would log an unresolved call, which fails the test.
    EXPECT_EQ(c.call(), 0u);
    EXPECT_EQ(std::memcmp(before.data(), app.get(), sizeof(AppBase)), 0);
    EXPECT_TRUE(Calls().empty()) << Calls().front();
  }
}

TEST_F(AppBaseParts, WideErrorReportThroughItsSlotShowsTheMessage) {
  UseBaseTable();
  std::string shown;
  Double(AppBaseMsgBox, [&](PPCContext& ctx) -> uint64_t {
    shown = rex::stl::ReadWStringUtf8(GuestPtr<StlWString>(static_cast<uint32_t>(ctx.r[4])));
    return 0;
  });
  rex::GuestFrame frame(ctx_);
  rex::stl::FrameText<StlWString> report(frame, u"The file is damaged.");
  AppBaseVt::ErrorReportWide(app_, report.get());
  EXPECT_EQ(shown, "The file is damaged.");
}

TEST_F(AppBaseParts, LoadingProgressIsReadThroughItsSlotAsAFloat) {
  UseBaseTable();
  app_->loadingThreadStarted = 1;
  app_->loadingTaskCount = 4;
  app_->loadingTasksDone = 3;
  EXPECT_EQ(AppBaseVt::GetLoadingProgress(app_), 0.75f);
  app_->loadingCompletionHandled = 1;
  EXPECT_EQ(AppBaseVt::GetLoadingProgress(app_), 1.0f);
}

}  // namespace
}  // namespace title::app::test
