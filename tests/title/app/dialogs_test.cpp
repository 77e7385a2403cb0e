// The dialog registry, deferred widget deletion, dialog creation and button routing.
#include "app/app_data.h"
#include "app/app_internal.h"
#include "app_test.h"
#include "rex/calls.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;
using rex::Store;

class DialogTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ReplaceSlot(AppBaseVt::kModalDialogOpened, "ModalDialogOpened");
    ReplaceSlot(AppBaseVt::kModalDialogClosed, "ModalDialogClosed");
  }
  std::vector<uint32_t> ListedDialogs() {
    std::vector<uint32_t> out;
    for (GuestPtr<GuestPtr<Dialog>> dialog : app_->dialogList) out.push_back(dialog->address());
    return out;
  }
  size_t Scheduled() { return app_->deferredDeletes.size(); }
};

TEST_F(DialogTest, AddingPlacesADialogWithoutAWidth) {
  for (int32_t width : {0, 250}) {
    SCOPED_TRACE(width);
    const GuestPtr<Dialog> dialog = NewDialog(3, false, width);
    WidgetContainer& rect = dialog->widget.container;
    rect.x = 11;
    rect.y = 12;
    AppBaseAddDialog(app_, dialog);
    const int32_t expected[4] = {width ? 11 : 160, width ? 12 : 100, width ? width : 320, width ? 0 : 90};
    const int32_t placed[4] = {rect.x, rect.y, rect.width, rect.height};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(placed[k], expected[k]) << k;
    EXPECT_EQ(AppBaseGetDialog(app_, 3), dialog);
  }
}

TEST_F(DialogTest, RegistryAddsFindsAndKills) {
  const GuestPtr<Dialog> a = NewDialog(7, false, 100);
  const GuestPtr<Dialog> b = NewDialog(2, false, 100);
  AppBaseAddDialog(app_, a);
  AppBaseAddDialog(app_, b);
  EXPECT_EQ(AppBaseGetDialogCount(app_), 2);
  EXPECT_EQ(ListedDialogs(), (std::vector<uint32_t>{a.address(), b.address()}));
  EXPECT_FALSE(AppBaseGetDialog(app_, 9));
  EXPECT_EQ(CallCount(WidgetContainerAddWidget.name()), 2);

  ClearCalls();
  EXPECT_FALSE(AppBaseKillDialog(app_, 9));
  EXPECT_EQ(AppBaseGetDialogCount(app_), 2);
  EXPECT_TRUE(Calls().empty());

  // Unregistered only: stays on screen and in memory.
  EXPECT_TRUE(AppBaseKillDialogWithOptions(app_, 2, 0, 0));
  EXPECT_FALSE(AppBaseGetDialog(app_, 2));
  EXPECT_EQ(ListedDialogs(), std::vector<uint32_t>{a.address()});
  EXPECT_EQ(CallCount(WidgetContainerRemoveWidget.name()), 0);
  EXPECT_EQ(Scheduled(), 0u);

  // By pointer: removed from the manager and scheduled; deleted by the next pass.
  EXPECT_TRUE(AppBaseKillDialogByPointer(app_, a));
  EXPECT_EQ(AppBaseGetDialogCount(app_), 0);
  EXPECT_EQ(CallCount(WidgetContainerRemoveWidget.name()), 1);
  EXPECT_TRUE(deleted_.empty());
  EXPECT_EQ(Scheduled(), 1u);
  AppBaseProcessDeferredDeletions(app_);
  EXPECT_EQ(deleted_, std::vector<uint32_t>{a.address()});
}

TEST_F(DialogTest, ModalDialogsSaveAndRestoreTheModalLayer) {
  const GuestPtr<Dialog> dialog = NewDialog(4, true, 100);
  AppBaseAddDialog(app_, dialog);
  EXPECT_EQ(Calls(), (std::vector<std::string>{WidgetContainerAddWidget.name(), "slot 300",
                                               WidgetManagerPushModalLayerDefault.name(), "ModalDialogOpened"}));
  ClearCalls();
  AppBaseKillDialog(app_, 4);
  EXPECT_EQ(Calls(), (std::vector<std::string>{WidgetContainerRemoveWidget.name(), "slot 300", "ModalDialogClosed",
                                               WidgetManagerPopModalLayer.name(), WidgetAsDialog.name()}));
}

TEST_F(DialogTest, RemovalSettlesAPendingModalResult) {
  struct Case {
    int32_t before;
    int32_t after;
  };
  for (bool all : {false, true}) {
    for (const Case& c : {Case{-1, 0}, Case{kDialogNoResult, kDialogNoResult}, Case{1000, 1000}}) {
      const GuestPtr<Dialog> dialog = NewDialog(1, false, 100);
      dialog->result = c.before;
      AppBaseAddDialog(app_, dialog);
      if (all) {
        AppBaseKillAllDialogs(app_);
      } else {
        AppBaseKillDialog(app_, 1);
      }
      EXPECT_EQ(dialog->result, c.after) << c.before << (all ? " all" : " one");
    }
  }
}

TEST_F(DialogTest, KillAllDialogsSchedulesEveryDialogInIdOrder) {
  EXPECT_TRUE(AppBaseKillAllDialogs(app_));
  EXPECT_EQ(Scheduled(), 0u);
  const GuestPtr<Dialog> a = NewDialog(9, false, 100);
  const GuestPtr<Dialog> b = NewDialog(3, false, 100);
  AppBaseAddDialog(app_, a);
  AppBaseAddDialog(app_, b);
  EXPECT_TRUE(AppBaseKillAllDialogs(app_));
  EXPECT_EQ(AppBaseGetDialogCount(app_), 0);
  EXPECT_TRUE(ListedDialogs().empty());
  AppBaseProcessDeferredDeletions(app_);
  EXPECT_EQ(deleted_, (std::vector<uint32_t>{b.address(), a.address()}));
}

TEST_F(DialogTest, DoDialogReplacesTheDialogOfTheSameId) {
  rex::GuestFrame frame(ctx_);
  auto text = [&](const char* utf8) {
    GuestPtr<StlWString> s = frame.Allocate<StlWString>();
    rex::stl::MakeWString(s, utf8);
    return s;
  };
  GuestPtr<StlWString> header = text("Header"), body = text("Body"), footer = text("Footer");
  const GuestPtr<Dialog> first = AppBaseDoDialog(app_, 5, 0, header, body, footer, 1);
  ClearCalls();
  const GuestPtr<Dialog> second = AppBaseDoDialog(app_, 5, 0, header, body, footer, 2);
  EXPECT_NE(first.address(), second.address());
  EXPECT_EQ(AppBaseGetDialog(app_, 5), second);
  EXPECT_EQ(AppBaseGetDialogCount(app_), 1);
  // The old dialog was taken off the screen and scheduled before the new one was made.
  auto calls = Calls();
  auto at = [&](const std::string& name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
  EXPECT_LT(at(WidgetContainerRemoveWidget.name()), at(DialogConstruct.name()));
  AppBaseProcessDeferredDeletions(app_);
  EXPECT_EQ(deleted_, std::vector<uint32_t>{first.address()});
}

TEST_F(DialogTest, NewDialogPassesItsArgumentsToTheDialog) {
  std::vector<uint64_t> args;
  Double(DialogConstruct, [&](PPCContext& ctx) -> uint64_t {
    for (int r = 3; r <= 10; ++r) args.push_back(ctx.r[r]);
    args.push_back(Load<uint32_t>(static_cast<uint32_t>(ctx.r[1]) + 0x14 + 8 * 8));  // the ninth, on the stack
    return ctx.r[3];
  });
  const GuestPtr<Dialog> dialog =
      AppBaseNewDialog(app_, 6, 1, GuestPtr<StlWString>(0x40001000), GuestPtr<StlWString>(0x40002000),
                       GuestPtr<StlWString>(0x40003000), 3);
  EXPECT_EQ(args, (std::vector<uint64_t>{dialog.address(), 0, 0, 6, 1, 0x40001000, 0x40002000, 0x40003000, 3}));
}

TEST_F(DialogTest, ButtonsReachTheApplicationAsButtonIds) {
  std::vector<std::pair<std::string, int32_t>> seen;
  ReplaceSlot(AppBaseVt::kOnButtonPress, "press", [&](PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[3]), app_.address());
    seen.emplace_back("press", static_cast<int32_t>(ctx.r[4]));
    return 0;
  });
  ReplaceSlot(AppBaseVt::kOnButtonRelease, "release", [&](PPCContext& ctx) -> uint64_t {
    seen.emplace_back("release", static_cast<int32_t>(ctx.r[4]));
    return 0;
  });
  const GuestPtr<DialogListener> listener = detail::PointerTo(app_->dialogListener);
  for (int32_t button : {1000, 1001, 5}) {
    DialogListenerVt::ButtonPress(listener, 7, button);
    DialogListenerVt::ButtonRelease(listener, 7, button);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{
                      {"press", 2007}, {"release", 2007}, {"press", 3007}, {"release", 3007}}));
}

using DeferredDeletionTest = AppTest;

TEST_F(DeferredDeletionTest, DeletesOnlyOnceTheLoopIsBackAtTheDepth) {
  struct Case {
    int32_t scheduled_at;
    bool modal_wait;  // a dialog whose modal wait runs loop steps one level deeper
    std::vector<int32_t> kept_at;
    int32_t deleted_at;
  };
  for (const Case& c : {Case{2, false, {3}, 2}, Case{2, false, {3}, 1}, Case{2, false, {}, 0},
                        Case{1, true, {1}, 0}, Case{1, false, {}, 1}}) {
    SCOPED_TRACE(testing::Message() << "scheduled at " << c.scheduled_at << (c.modal_wait ? " in a modal wait" : ""));
    ClearCalls();
    const GuestPtr<Dialog> widget = NewDialog(1, true, 100);
    widget->waiting = c.modal_wait ? 1 : 0;
    app_->updateDepth = c.scheduled_at;
    AppBaseSafeDeleteWidget(app_, widget);
    for (int32_t depth : c.kept_at) {
      app_->updateDepth = depth;
      AppBaseProcessDeferredDeletions(app_);
      EXPECT_TRUE(deleted_.empty()) << "pass at " << depth;
    }
    app_->updateDepth = c.deleted_at;
    AppBaseProcessDeferredDeletions(app_);
    EXPECT_EQ(deleted_, std::vector<uint32_t>{widget.address()});
    EXPECT_EQ(app_->deferredDeletes.size(), 0u);
  }
}

TEST_F(DeferredDeletionTest, ForgetsTheFocusAndSelectionOfADeletedWidget) {
  const GuestPtr<WidgetManager> manager = app_->widgetManager;
  const GuestPtr<Widget> widget(NewFakeObject());
  const GuestPtr<Widget> other(NewFakeObject());
  manager->focus = widget;
  manager->selection = widget;
  AppBaseSafeDeleteWidget(app_, other);
  AppBaseProcessDeferredDeletions(app_);
  EXPECT_EQ(manager->focus.address(), widget.address());
  AppBaseSafeDeleteWidget(app_, widget);
  AppBaseProcessDeferredDeletions(app_);
  EXPECT_FALSE(manager->focus);
  EXPECT_FALSE(manager->selection);
  EXPECT_EQ(deleted_, (std::vector<uint32_t>{other.address(), widget.address()}));
}

TEST_F(DeferredDeletionTest, TheLoopDeletesAfterEveryUpdate) {
  const GuestPtr<Widget> widget(NewFakeObject());
  ReplaceSlot(AppBaseVt::kUpdateFrames, "UpdateFrames", [&](PPCContext&) -> uint64_t {
    app_->updateCount += 1;
    AppBaseSafeDeleteWidget(app_, widget);  // asked for inside the loop step (depth 1)
    return 0;
  });
  AppBaseResetFrameTimer(app_, 0);
  app_->timeAccumulatorMs = 10.0;
  AppBaseLoopStep(app_, nullptr);  // poll
  EXPECT_TRUE(deleted_.empty());
  AppBaseLoopStep(app_, nullptr);  // the update, then the deletion pass at the same depth
  EXPECT_EQ(deleted_, std::vector<uint32_t>{widget.address()});
  EXPECT_EQ(app_->updateDepth, 0);
}

}  // namespace
}  // namespace title::app::test
