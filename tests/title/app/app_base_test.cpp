// Construction and destruction of the application base, and what its typed calls accept.
#include <algorithm>
#include <type_traits>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "app/platform_hooks.h"
#include "app_test.h"
#include "rex/calls.h"
#include "rex/containers/string.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::Store;

// The application's typed calls take the objects their slots declare, and objects derived from them.
static_assert(std::is_invocable_v<decltype(AppBaseVt::Start), GuestPtr<TestApp>>);
static_assert(std::is_invocable_v<decltype(AppBaseVt::SafeDeleteWidget), GuestPtr<AppBase>, GuestPtr<Dialog>>);
static_assert(!std::is_invocable_v<decltype(AppBaseVt::AddDialog), GuestPtr<AppBase>, GuestPtr<Widget>>,
              "a widget is no dialog");
static_assert(!std::is_invocable_v<decltype(AppBaseVt::KillDialog), GuestPtr<Dialog>, int32_t>,
              "a dialog is no application");
static_assert(!std::is_invocable_v<decltype(DialogListenerVt::ButtonPress), GuestPtr<AppBase>, int32_t, int32_t>,
              "the application is not its own listener part");
static_assert(!std::is_invocable_v<decltype(AppBaseVt::MsgBox), GuestPtr<AppBase>, GuestPtr<StlString>,
                                   GuestPtr<StlString>, int32_t>,
              "the message box takes wide texts");

using ConstructionTest = AppTest;

TEST_F(ConstructionTest, GivesEveryMemberItsInitialValue) {
  // The base's own object (the fixture's application has the test application's vtable).
  app_ = AppBaseConstruct(GuestPtr<AppBase>(rex::crt::OperatorNew(sizeof(AppBase))));
  const AppBase& a = *app_;
  EXPECT_EQ(a.vtable, kAppBaseVtable.address());
  EXPECT_EQ(a.dialogListener.vtable, kAppBaseDialogListenerVtable.address());
  EXPECT_EQ(a.padListener.vtable, kAppBasePadListenerVtable.address());
  EXPECT_EQ(a.networkCallback.vtable, kAppBaseNetworkCallbackVtable.address());
  EXPECT_EQ(GlobalApp(), app_);

  // By offset, as the rest of the title and the host read them.
  const uint32_t base = app_.address();
  struct Word {
    uint32_t offset;
    uint32_t value;
  };
  for (const Word& w : std::initializer_list<Word>{
           {264, 640}, {268, 480}, {272, 16}, {940, 0}, {1024, 0}, {1032, 0}, {1040, 0}, {1224, 0},
           {1308, 10}, {1336, 0}, {1356, 0}, {1360, 0}, {1364, 0}, {1400, 0}, {1404, 0}, {1500, 0},
           {1504, 0}, {1612, 0}, {1620, 0}, {1632, 0xFFFFFFFF}, {1712, 100}, {1984, 0}, {2044, 0},
           {2052, 2}, {2056, 1}}) {
    EXPECT_EQ(Load<uint32_t>(base + w.offset), w.value) << "word at +" << w.offset;
  }
  struct Byte {
    uint32_t offset;
    uint8_t value;
  };
  for (const Byte& b : std::initializer_list<Byte>{{315, 0},  {317, 1},  {318, 1},  {945, 0},  {946, 0},
                                                   {947, 1},  {948, 1},  {950, 0},  {1160, 0}, {1161, 0},
                                                   {1233, 1}, {1314, 1}, {1446, 1}, {1450, 1}, {1488, 1},
                                                   {1489, 0}, {1490, 0}, {1493, 0}, {1495, 1}, {1496, 1},
                                                   {1498, 1}, {1508, 0}, {1509, 0}, {1624, 1}, {1733, 1},
                                                   {1972, 0}, {2048, 0}}) {
    EXPECT_EQ(Load<uint8_t>(base + b.offset), b.value) << "byte at +" << b.offset;
  }
  // The saturation table at +364: the sum of two 8-bit channels, clamped to 255.
  for (uint32_t i = 0; i < 512; ++i) {
    ASSERT_EQ(Load<uint8_t>(base + 364 + i), std::min(i, 255u)) << "saturation entry " << i;
  }
  EXPECT_EQ(a.musicVolume, data::kInitialVolume);
  EXPECT_EQ(a.restoreSoundVolume, data::kRestoreVolume);
  EXPECT_EQ(a.speedFactor, data::kInitialSpeedFactor);
  EXPECT_EQ(a.timeAccumulatorMs, data::kNoElapsedTimeMs);
  EXPECT_EQ(a.drawAdjustZ, data::kInitialDrawAdjust);
  EXPECT_EQ(a.startTick, rex::kernel::GetTickCount());
  EXPECT_EQ(a.nextPresentTick, a.startTick);
  for (const auto& image : a.cursorImages) EXPECT_FALSE(image);
  for (const auto& pad : a.gamepads) EXPECT_TRUE(pad);
  EXPECT_TRUE(a.widgetManager);
  EXPECT_TRUE(a.resourceManager);
  EXPECT_EQ(a.dialogMap.size(), 0u);
  EXPECT_EQ(a.deferredDeletes.size(), 0u);

  using rex::stl::Read;
  EXPECT_EQ(Read(detail::PointerTo(app_->productName)), data::kProductName);
  EXPECT_EQ(Read(detail::PointerTo(app_->overridableText)), "");
  EXPECT_EQ(Read(detail::PointerTo(app_->demoFilePath)), "title:\\demos\\demo.dat");
  EXPECT_EQ(a.stringProperties.size(), 8u);
  for (const auto& property : data::kDefaultStringProperties) {
    bool found = false;
    EXPECT_EQ(StringProperty(app_, property.key, &found), property.text);
    EXPECT_TRUE(found) << property.key;
  }
}

TEST_F(ConstructionTest, HandsTheApplicationToItsObjects) {
  ClearCalls();
  std::vector<std::pair<uint32_t, uint32_t>> listeners;
  Double(GamepadSetListener, [&](rex::PPCContext& ctx) -> uint64_t {
    listeners.emplace_back(static_cast<uint32_t>(ctx.r[3]), static_cast<uint32_t>(ctx.r[4]));
    return 0;
  });
  uint32_t manager_owner = 0;
  Double(WidgetManagerConstruct, [&](rex::PPCContext& ctx) -> uint64_t {
    manager_owner = static_cast<uint32_t>(ctx.r[4]);
    Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), fake_vtable_);
    return ctx.r[3];
  });
  GuestPtr<AppBase> app = NewApp();
  ASSERT_EQ(listeners.size(), 4u);
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(listeners[port].first, app->gamepads[port].address());
    EXPECT_EQ(listeners[port].second, detail::PointerTo(app->padListener).address());
  }
  EXPECT_EQ(manager_owner, app.address());
}

TEST_F(ConstructionTest, RunsThePlatformStartUpHookOnceTheConsoleValuesAreKnown) {
  Watch<&PlatformStartupHook>();
  ClearCalls();
  NewApp();
  const std::vector<std::string> calls = Calls();
  auto first = [&](const std::string& name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
  EXPECT_EQ(CallCount(PlatformStartupHook.name()), 1);
  EXPECT_LT(first(XGetLanguage.name()), first(PlatformStartupHook.name()));
  EXPECT_LT(first(XGetRegion.name()), first(PlatformStartupHook.name()));
  EXPECT_LT(first(PlatformStartupHook.name()), first(GamepadConstruct.name()));  // before the pads are made
}

TEST_F(ConstructionTest, ReportsAFailedSettingsTextOnlyWhenItHasAnError) {
  for (bool with_error : {false, true}) {
    SCOPED_TRACE(with_error);
    settings_reader_ = NewFakeObject();
    slot_hook_ = [&](uint32_t object, uint32_t slot, rex::PPCContext& ctx) {
      if (object != settings_reader_ || slot != ScriptCompilerVt::kLoadProgram) return false;
      if (with_error) rex::stl::Assign(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[5])), "no such file");
      ctx.r[3] = 0;
      return true;
    };
    std::string shown;
    // Construction calls through the base's own table.
    Double(AppBaseMsgBox, [&](rex::PPCContext& ctx) -> uint64_t {
      shown = rex::stl::ReadWStringUtf8(GuestPtr<StlWString>(static_cast<uint32_t>(ctx.r[4])));
      return 0;
    });
    GuestPtr<AppBase> app = NewApp();
    EXPECT_FALSE(app->settingsRoot);
    EXPECT_EQ(shown, with_error ? "Could not read the settings: no such file" : "");
  }
}

TEST_F(ConstructionTest, SetsUpTheSettingsObjectItRead) {
  settings_reader_ = NewFakeObject();
  const uint32_t root = NewFakeObject();
  slot_hook_ = [&](uint32_t object, uint32_t slot, rex::PPCContext& ctx) {
    if (object != settings_reader_ || slot != ScriptCompilerVt::kLoadProgram) return false;
    EXPECT_EQ(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[4]))), data::kSettingsName);
    ctx.r[3] = root;
    return true;
  };
  GuestPtr<AppBase> app = NewApp();
  EXPECT_EQ(app->settingsRoot.address(), root);
  EXPECT_EQ(CallCount("slot 4"), 2);  // the load, then the object's set-up
}

TEST_F(ConstructionTest, LeavesObjectsItCannotAllocateNull) {
  const uint32_t app_block = rex::crt::OperatorNew(sizeof(AppBase));
  // The heap runs dry for the widget manager and the resource manager.
  rex::Override<&rex::crt::OperatorNew>([](auto original, uint32_t size) -> uint32_t {
    if (size == sizeof(WidgetManager) || size == kResourceManagerAllocationSize) throw rex::crt::GuestBadAlloc();
    return original(size);
  });
  GuestPtr<AppBase> app = AppBaseConstruct(GuestPtr<AppBase>(app_block));
  EXPECT_FALSE(app->widgetManager);
  EXPECT_FALSE(app->resourceManager);
  ClearCalls();
  AppBaseDestruct(app);  // skips them
  EXPECT_TRUE(deleted_.empty());
}

using DestructionTest = AppTest;

TEST_F(DestructionTest, RestoresTheTablesAndTearsDown) {
  // A derived application's tables stand in the object until its destructor hands over.
  app_->vtable = fake_vtable_;
  const uint32_t manager = app_->widgetManager.address();
  const uint32_t resources = app_->resourceManager.address();
  const uint32_t display = NewFakeObject();
  const uint32_t sound = NewFakeObject();
  app_->display = GuestPtr<PlatformDisplay>(display);
  app_->soundManager = GuestPtr<SoundManager>(sound);
  const GuestPtr<Dialog> dialog = NewDialog(5, false);
  AppBaseAddDialogWithId(app_, 5, dialog);
  // A null entry: taken off the manager, not deleted.
  app_->dialogMap.Insert(2, GuestPtr<Dialog>(nullptr));
  Watch<&AppBaseShutdown>();
  ClearCalls();

  AppBaseDestruct(app_);

  EXPECT_EQ(app_->vtable, kAppBaseVtable.address());
  EXPECT_EQ(CallCount(AppBaseShutdown.name()), 1);  // through the base's own table
  EXPECT_EQ(app_->quitting, 1);
  EXPECT_EQ(CallCount(WidgetContainerRemoveWidget.name()), 2);
  EXPECT_EQ(deleted_, (std::vector<uint32_t>{dialog.address(), manager, resources, display, sound}));
  EXPECT_EQ(app_->dialogMap.size(), 0u);
  EXPECT_FALSE(GlobalApp());
  EXPECT_EQ(CallCount(DiagnosticReportWrite.name()), 1);
}

TEST_F(DestructionTest, AfterShutdownDoesNoSecondShutdown) {
  ReplaceSlot(AppBaseVt::kOnShutdown, "OnShutdown");
  AppBaseShutdown(app_);
  AppBaseDeletingDestructor(app_, 1);
  EXPECT_EQ(CallCount("OnShutdown"), 1);
  EXPECT_EQ(rex::crt::CrtHeap().SizeOf(app_.address()), 0u);  // freed
}

}  // namespace
}  // namespace title::app::test
