// One headless run of the program whose title main builds an application on the application base,
// runs it for a hundred updates on a fake clock, shuts it down and destroys it.
#include <atomic>
#include <cstring>
#include <thread>

#include "app/app_base.h"
#include "app/app_demo.h"
#include "app/platform_display.h"
#include "app_support.h"
#include "framework/images/byte_buffer.h"
#include "framework/renderer/debug_log.h"
#include "framework/resources/resource_manager.h"
#include "framework/script/script_compiler.h"
#include "framework/services/gamepad.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/function_table.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/platform/notifications.h"
#include "rex/platform/system.h"
#include "rex/title_main.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test::title_run {

using rex::GuestPtr;
using rex::Load;
using rex::Store;
using title::app::AppBase;
using title::app::AppBaseVt;

constexpr int32_t kUpdatesToRun = 100;
constexpr uint64_t kClockStartMs = 50'000;  // tick 0 means "no reference yet" to the frame loop
constexpr uint32_t kFakeSlots = 64;

// The test application: the application base with a few fields of its own.
struct TestApp {
  using GuestBase = AppBase;
  AppBase base;
  rex::be<int32_t> updates;  // updates seen by its own update step
  rex::be<uint32_t> startTick;
};
GUEST_FIELD(TestApp, updates, sizeof(AppBase));

// What the run left behind, read by the test once the program has ended.
struct RunResult {
  std::shared_ptr<rex::kernel::FakeClock> clock;
  std::atomic<int32_t> updates{-1};
  std::atomic<int32_t> own_updates{-1};
  std::atomic<uint32_t> elapsed_ms{0};
  std::atomic<int32_t> draws{0};
  std::atomic<int32_t> destroyed{0};
  std::atomic<uint32_t> fake_vtable{0};
};
RunResult* g_result = nullptr;

// ---- The program main and the test application's own operations
TITLE_FUNCTION(0x837E2000, int32_t, TestProgramMain, ());
TITLE_FUNCTION(0x837E2004, void, TestAppUpdateFrames, (GuestPtr<TestApp> app));
TITLE_FUNCTION(0x837E2008, GuestPtr<TestApp>, TestAppDeletingDestructor, (GuestPtr<TestApp> app, uint32_t flags));

// The test application's vtable: the base's, with its own update step and destructor.
const rex::image::SyntheticVtable kTestAppVtable{
    "TestApp", AppBaseVt::ImageFor<TestApp>(AppBaseVt::UpdateFrames.Bind(TestAppUpdateFrames),
                                            AppBaseVt::DeletingDestructor.Bind(TestAppDeletingDestructor))};

// ---- Doubles of the application base's neighbours (raw table entries)
constexpr uint32_t kFakeDeleteAddress = 0x837E2100;
constexpr uint32_t kReturnZeroAddress = 0x837E2104;

void ReturnZero(rex::PPCContext& ctx, uint8_t*) { ctx.r[3] = 0; }
void ReturnOne(rex::PPCContext& ctx, uint8_t*) { ctx.r[3] = 1; }
// Constructors: the object gets the fake vtable; r3 (the object) is the result.
void FakeInPlace(rex::PPCContext& ctx, uint8_t*) { Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), g_result->fake_vtable); }
void ManagerInPlace(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t manager = static_cast<uint32_t>(ctx.r[3]);
  std::memset(rex::GuestToHost(manager), 0, sizeof(title::framework::WidgetManager));
  Store<uint32_t>(manager, g_result->fake_vtable);
}
// Slot 0 of the fake vtable: the deleting destructor.
void FakeDelete(rex::PPCContext& ctx, uint8_t*) {
  if (ctx.r[4] & 1) rex::crt::OperatorDelete(static_cast<uint32_t>(ctx.r[3]));
}
void FakeDrawFrame(rex::PPCContext& ctx, uint8_t*) {
  g_result->draws += 1;
  ctx.r[3] = 1;
}

void RegisterTestFunctions() {
  using namespace title::app;
  using namespace title::framework;
  using namespace rex::platform;
  auto& table = rex::FunctionTable::Get();
  auto own = [&](const auto& function) { table.Set(function.address(), function.entry(), function.name()); };
  own(TestProgramMain);
  own(TestAppUpdateFrames);
  own(TestAppDeletingDestructor);
  table.Set(kFakeDeleteAddress, &FakeDelete, "fake deleting destructor");
  table.Set(kReturnZeroAddress, &ReturnZero, "fake slot");
  auto set = [&](const auto& function, rex::GuestFunc entry) { table.Set(function.address(), entry, function.name()); };
  set(GamepadConstruct, &FakeInPlace);
  set(ResourceManagerConstruct, &FakeInPlace);
  set(WidgetManagerConstruct, &ManagerInPlace);
  set(WidgetManagerDrawFrame, &FakeDrawFrame);
  set(PlatformDisplayPresentFrame, &ReturnOne);
  set(GamepadSetListener, &ReturnZero);
  set(GamepadUpdate, &ReturnZero);
  set(ScriptCompilerCreate, &ReturnZero);
  set(ByteBufferConstruct, &ReturnZero);
  set(ByteBufferDestruct, &ReturnZero);
  set(AppBasePlayDemoRecords, &ReturnZero);
  set(WidgetManagerUpdateStep, &ReturnZero);
  set(XNotifyGetNext, &ReturnZero);
  set(WidgetContainerMarkAllDirty, &ReturnZero);
  set(DiagnosticReportWrite, &ReturnZero);
}

int32_t TestProgramMainBody() {
  rex::kernel::SetClock(g_result->clock);

  // The neighbours' objects share one vtable whose slot 0 deletes.
  const uint32_t fake_vtable = rex::crt::OperatorNew(4 * kFakeSlots);
  for (uint32_t i = 0; i < kFakeSlots; ++i) Store<uint32_t>(fake_vtable + 4 * i, i ? kReturnZeroAddress : kFakeDeleteAddress);
  g_result->fake_vtable = fake_vtable;

  GuestPtr<TestApp> app(rex::crt::OperatorNew(sizeof(TestApp)));
  title::app::AppBaseConstruct(app);
  app->base.vtable = kTestAppVtable.address();
  app->base.loadingThreadEnabled = 0;  // nothing to load
  app->updates = 0;
  app->startTick = rex::kernel::GetTickCount();

  AppBaseVt::Start(app);  // runs the frame loop until the application quits
  g_result->updates = app->base.updateCount;
  g_result->own_updates = app->updates;
  g_result->elapsed_ms = rex::kernel::GetTickCount() - app->startTick;
  AppBaseVt::DeletingDestructor(app, 1);
  return 0;
}
TITLE_ENTRY(TestProgramMain);

void TestAppUpdateFramesBody(GuestPtr<TestApp> app) {
  title::app::AppBaseUpdateFrames(app);
  app->updates += 1;
  if (app->base.updateCount >= kUpdatesToRun) AppBaseVt::Shutdown(app);
}
TITLE_ENTRY(TestAppUpdateFrames);

GuestPtr<TestApp> TestAppDeletingDestructorBody(GuestPtr<TestApp> app, uint32_t flags) {
  g_result->destroyed += 1;
  title::app::AppBaseDestruct(app);
  if (flags & 1) rex::crt::OperatorDelete(app.address());
  return app;
}
TITLE_ENTRY(TestAppDeletingDestructor);

// The program with the test's title main.
class TitleRunApp final : public VeskApp {
 public:
  using VeskApp::VeskApp;
  std::atomic<int> exit_code{-1};

 protected:
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [](rex::Runtime&) {
      RegisterTestFunctions();
      return static_cast<int>(rex::RunTitleMainThread(TestProgramMain.address()));
    };
  }
  void OnModuleThreadEnded(int code) override {
    exit_code = code;
    VeskApp::OnModuleThreadEnded(code);
  }
};

class TitleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessSdl();
    root_ = MakeTempFolder("vesk-title-run");
    game_ = root_ / "game";
    std::filesystem::create_directory(game_);
    settings_.Set("game_data_root", game_.string());
    settings_.Set("user_data_root", (root_ / "user").string());
    ASSERT_TRUE(context_.Initialize());
    result_.clock = std::make_shared<rex::kernel::FakeClock>(kClockStartMs * 1'000'000);
    g_result = &result_;
  }
  void TearDown() override {
    g_result = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  LogCapture log_;
  SettingsScope settings_;
  rex::ui::SDLWindowedAppContext context_;
  std::filesystem::path root_, game_;
  RunResult result_;
};

TEST_F(TitleRunTest, TheTitleMainRunsAnApplicationForAHundredUpdatesAndEndsCleanly) {
  WriteStubImage(game_ / "default.xex");
  TitleRunApp app(context_);
  ASSERT_TRUE(app.OnInitialize());

  // The test stands for time: whenever a thread waits on the fake clock, a millisecond passes.
  std::atomic<bool> stop{false};
  std::thread time([&] {
    while (!stop) {
      if (result_.clock->WaitForBlocked(1, std::chrono::milliseconds(10))) {
        result_.clock->AdvanceMilliseconds(1);
        std::this_thread::yield();
      }
    }
  });
  bool quit = false;
  for (int i = 0; i < 1000 && !(quit = context_.HasQuitFromUIThread()); ++i) context_.PumpOnce(10);

  context_.ExecutePendingFunctionsFromUIThread();
  app.OnDestroy();
  context_.ExecutePendingFunctionsFromUIThread();
  stop = true;
  time.join();
  rex::kernel::SetClock(std::make_shared<rex::kernel::RealClock>());

  ASSERT_TRUE(quit);
  EXPECT_TRUE(log_.Has("Execution complete"));
  EXPECT_FALSE(log_.Has("unresolved guest call"));
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(result_.updates, kUpdatesToRun);
  EXPECT_EQ(result_.own_updates, kUpdatesToRun);  // every update went through the application's own step
  EXPECT_GE(result_.elapsed_ms, 990u);            // 10 ms per update on the fake clock
  EXPECT_GT(result_.draws, 0);
  EXPECT_EQ(result_.destroyed, 1);
}

}  // namespace vesk::test::title_run
