#include "app_test.h"

#include <cstring>

#include "app/app_demo.h"
#include "app/platform_display.h"
#include "framework/images/byte_buffer.h"
#include "framework/renderer/debug_log.h"
#include "framework/resources/resource_manager.h"
#include "framework/script/script_compiler.h"
#include "framework/services/gamepad.h"
#include "framework/services/music_manager.h"
#include "framework/util/random.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/crt/random.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/kernel.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"
#include "rex/platform/system.h"

namespace title::app::test {

using namespace framework;
using namespace rex::platform;
using rex::Load;
using rex::PPCContext;
using rex::Store;

namespace {

// A test function for a slot of the test application's vtable: the slot's signature, at the slot's offset
// from kTestAppOperations. It has no body of its own: the fixture stands the base's implementation, or a
// test's double, in its place.
template <typename Slot>
struct TestAppOperation;
template <typename Interface, uint32_t Offset, typename R, typename T, typename... Args>
struct TestAppOperation<rex::VirtualFunction<Interface, Offset, R(GuestPtr<T>, Args...)>> {
  using Signature = R(GuestPtr<T>, Args...);
  uint32_t address() const { return kTestAppOperations + Offset; }
};

template <typename... Slots>
std::vector<uint32_t> TestAppImage(const Slots&... slots) {
  return AppBaseVt::ImageFor<TestApp>(slots.Bind(TestAppOperation<Slots>{})...);
}

}  // namespace

// The slots that tests stand doubles in for.
const rex::image::SyntheticVtable kTestAppVtable{
    "TestApp",
    TestAppImage(AppBaseVt::OnButtonPress, AppBaseVt::OnButtonRelease, AppBaseVt::HandleNotification,
                 AppBaseVt::UpdateFrames, AppBaseVt::PostLayoutInit, AppBaseVt::ApplyCursor,
                 AppBaseVt::LoadingThreadCompleted, AppBaseVt::MakeMusicInterface, AppBaseVt::PostInit,
                 AppBaseVt::OnShutdown, AppBaseVt::FinishRun, AppBaseVt::LoadingProc, AppBaseVt::InitDisplay,
                 AppBaseVt::Present, AppBaseVt::PostPresent, AppBaseVt::MsgBox, AppBaseVt::Popup,
                 AppBaseVt::DisplayRestored, AppBaseVt::ErrorReportWide, AppBaseVt::ExternalOpenSucceeded,
                 AppBaseVt::Shutdown, AppBaseVt::ReadCommandLine, AppBaseVt::AfterDisplayReinit,
                 AppBaseVt::SetMusicVolume, AppBaseVt::SetSfxVolume, AppBaseVt::MuteAudio, AppBaseVt::UnmuteAudio,
                 AppBaseVt::GetImage, AppBaseVt::ModalDialogOpened, AppBaseVt::ModalDialogClosed,
                 AppBaseVt::GotFocus, AppBaseVt::LostFocus, AppBaseVt::PreDisplayInit, AppBaseVt::CheckStoredFile,
                 AppBaseVt::MainLoop)};

void AppTest::SetUp() {
  GuestTest::SetUp();
  // Tick 0 means "no reference yet" to the loop: start the clock elsewhere.
  AdvanceMs(50'000);

  fake_vtable_ = rex::crt::OperatorNew(4 * kFakeSlots);
  for (uint32_t i = 0; i < kFakeSlots; ++i) {
    const uint32_t slot = 4 * i;
    Store<uint32_t>(fake_vtable_ + slot, kFakeSlotBase + slot);
    Double(kFakeSlotBase + slot, "slot " + std::to_string(slot), [this, slot](PPCContext& ctx) -> uint64_t {
      const uint32_t object = static_cast<uint32_t>(ctx.r[3]);
      if (slot_hook_ && slot_hook_(object, slot, ctx)) return ctx.r[3];
      switch (slot) {
        case 0: {
          std::lock_guard lock(mutex_);
          deleted_.push_back(object);
          return object;
        }
        case WidgetVt::kResize: {
          WidgetContainer& container = GuestPtr<Widget>(object)->container;
          container.x = static_cast<int32_t>(ctx.r[4]);
          container.y = static_cast<int32_t>(ctx.r[5]);
          container.width = static_cast<int32_t>(ctx.r[6]);
          container.height = static_cast<int32_t>(ctx.r[7]);
          return 0;
        }
        case DialogVt::kIsModal:
          return GuestPtr<Dialog>(object)->modal;
        default:
          return 0;
      }
    });
  }

  auto fake_in_place = [this](PPCContext& ctx) -> uint64_t {
    Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), fake_vtable_);
    return ctx.r[3];
  };
  Double(XGetLanguage, [](PPCContext&) -> uint64_t { return 2; });
  Double(XGetRegion, [](PPCContext&) -> uint64_t { return 1; });
  Double(GamepadConstruct, fake_in_place);
  Double(GamepadSetListener);
  Double(GamepadUpdate);
  Double(ScriptCompilerCreate, [this](PPCContext&) -> uint64_t { return settings_reader_; });
  Double(WidgetManagerConstruct, [this](PPCContext& ctx) -> uint64_t {
    std::memset(rex::GuestToHost(static_cast<uint32_t>(ctx.r[3])), 0, sizeof(WidgetManager));
    Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), fake_vtable_);
    return ctx.r[3];
  });
  Double(ResourceManagerConstruct, fake_in_place);
  Double(ByteBufferConstruct);
  Double(ByteBufferDestruct);
  Double(DiagnosticReportWrite);
  Double(AppBasePlayDemoRecords);
  Double(AppBasePurgeSharedImages);
  Double(WidgetManagerUpdateStep);
  Double(WidgetManagerUpdateFractionStep);
  Double(XNotifyGetNext);
  Double(SysDebugPrint);
  Double(WidgetContainerAddWidget);
  Double(WidgetContainerRemoveWidget);
  Double(WidgetManagerPushModalLayerDefault);
  Double(WidgetManagerPopModalLayer);
  Double(WidgetManagerCancelMouseCapture);
  Double(WidgetManagerResize);
  Double(DialogConstruct, [this](PPCContext& ctx) -> uint64_t {
    const GuestPtr<Dialog> dialog(static_cast<uint32_t>(ctx.r[3]));
    std::memset(dialog.get(), 0, sizeof(Dialog));
    dialog->widget.container.vtable = fake_vtable_;
    dialog->widget.id = static_cast<int32_t>(ctx.r[6]);
    dialog->modal = static_cast<uint8_t>(ctx.r[7]);
    dialog->result = kDialogNoResult;
    std::lock_guard lock(mutex_);
    dialogs_.insert(dialog.address());
    return dialog.address();
  });
  Double(DialogMeasureHeight, [](PPCContext&) -> uint64_t { return 90; });
  Double(WidgetAsDialog, [this](PPCContext& ctx) -> uint64_t {
    std::lock_guard lock(mutex_);
    return dialogs_.count(static_cast<uint32_t>(ctx.r[3])) ? ctx.r[3] : 0;
  });
  Double(XNotifyCreateListener, [this](PPCContext&) -> uint64_t { return notification_listener_; });
  Double(XNetStartup);
  Double(SocketsStartupDefault);
  Double(SeedGlobalRandom);
  Double(rex::crt::SeedRand);
  Double(MusicManagerShutdown);
  // An image leaving the registry hands its textures back to the display.
  Double(PlatformDisplayReleaseImageData);

  // The test application's operations run the base's implementations (a trap where the base has none)
  // until a test replaces them.
  const uint32_t base_vtable = kAppBaseVtable.address();
  const uint32_t test_vtable = kTestAppVtable.address();
  for (uint32_t slot = 0; slot < 4 * AppBaseVt::kSlotCount; slot += 4) {
    const uint32_t operation = Load<uint32_t>(test_vtable + slot);
    if (operation != kTestAppOperations + slot) continue;
    const uint32_t base_operation = Load<uint32_t>(base_vtable + slot);
    rex::InstallOverride(
        operation, [base_operation](PPCContext& ctx, uint8_t* base, const rex::Original&) {
          rex::CallGuest(base_operation, ctx, base);
        },
        "test application operation");
  }

  app_ = NewApp();
  ClearCalls();
}

void AppTest::TearDown() {
  EXPECT_TRUE(rex::kernel::ShutdownKernel());
  GuestTest::TearDown();
}

void AppTest::Double(uint32_t address, const std::string& name, std::function<uint64_t(PPCContext&)> fn) {
  rex::InstallOverride(
      address,
      [this, name, fn](PPCContext& ctx, uint8_t*, const rex::Original&) {
        RecordCall(name);
        ctx.r[3] = fn ? fn(ctx) : 0;
      },
      "test double");
}

void AppTest::ReplaceSlot(uint32_t slot_offset, const std::string& name, std::function<uint64_t(PPCContext&)> fn) {
  const uint32_t operation = Load<uint32_t>(kTestAppVtable.address() + slot_offset);
  ASSERT_EQ(operation, kTestAppOperations + slot_offset) << "slot " << slot_offset << " has no test operation";
  Double(operation, name, std::move(fn));
}

void AppTest::RecordCall(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back(name);
}

std::vector<std::string> AppTest::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

int AppTest::CallCount(const std::string& name) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
}

void AppTest::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  deleted_.clear();
}

uint32_t AppTest::NewFakeObject(uint32_t size) {
  uint32_t object = rex::crt::OperatorNew(size);
  std::memset(rex::GuestToHost(object), 0, size);
  Store<uint32_t>(object, fake_vtable_);
  return object;
}

GuestPtr<Dialog> AppTest::NewDialog(int32_t id, bool modal, int32_t width) {
  const GuestPtr<Dialog> dialog(NewFakeObject(sizeof(Dialog)));
  dialog->widget.id = id;
  dialog->modal = modal ? 1 : 0;
  dialog->result = kDialogNoResult;
  dialog->widget.container.width = width;
  std::lock_guard lock(mutex_);
  dialogs_.insert(dialog.address());
  return dialog;
}

GuestPtr<AppBase> AppTest::NewApp() {
  GuestPtr<TestApp> app(rex::crt::OperatorNew(sizeof(TestApp)));
  std::memset(app.get(), 0xCD, sizeof(TestApp));  // construction must not rely on zeroed memory
  AppBaseConstruct(app);
  app->base.vtable = kTestAppVtable.address();
  return app;
}

std::thread AppTest::Aside(std::function<void()> work) {
  if (aside_stack_ == 0) aside_stack_ = kStackBase + kStackSize / 2;
  const uint32_t stack = aside_stack_;
  aside_stack_ -= 0x10000;
  return std::thread([stack, work = std::move(work)] {
    PPCContext ctx{};
    ctx.r[1] = stack;
    rex::ActiveContextScope scope(ctx);
    work();
  });
}

}  // namespace title::app::test
