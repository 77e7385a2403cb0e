// A system dialog whose request the title cancelled writes nothing when the player answers it later.
#include <SDL.h>

#include <functional>

#include "platform_test.h"
#include "rex/kernel/overlapped.h"
#include "rex/platform/content.h"
#include "rex/platform/system_dialogs.h"
#include "rex/ui/imgui_drawer.h"

namespace rex::platform {
namespace {

constexpr uint32_t kUntouched = 0x5A5A5A5A;

class CancelledDialogTest : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    SetSystemDialogDrawer(&drawer_);
    ContentServices::Get().Configure("/nonexistent/user data");
    ContentServices::Get().SetFreeSpaceForTest(1'000'000);
  }
  void TearDown() override {
    SetSystemDialogDrawer(nullptr);
    ContentServices::Get().Configure({});
    PlatformTest::TearDown();
  }
  void Enter() {
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.keysym.scancode = SDL_SCANCODE_RETURN;
      drawer_.ProcessEvent(event);
      drawer_.Draw();
    }
  }

  ui::ImGuiDrawer drawer_{nullptr};
};

TEST_F(CancelledDialogTest, TheLateAnswerOfACancelledDialogWritesNothing) {
  auto output = Word<uint32_t>(kUntouched);
  GuestPtr<char16_t> text(Alloc(16));
  std::memset(text.get(), 0x5A, 16);
  GuestPtr<GuestPtr<char16_t>> labels(Alloc(4));
  labels.get()[0] = Wide("OK");
  struct Case {
    const char* what;
    std::function<uint32_t(GuestPtr<kernel::XOverlapped>)> open;
  } const cases[] = {
      {"message box",
       [&](auto record) { return XShowMessageBoxUI(0, Wide("Title"), Wide("Text"), 1, labels, 0, 1, output, record); }},
      {"device selector", [&](auto record) { return XShowDeviceSelectorUI(0, 1, 512, 1000, output, record); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = AllocRecord<kernel::XOverlapped>();
    ASSERT_EQ(c.open(record), kernel::kErrorIoPending);
    drawer_.Draw();
    EXPECT_EQ(kernel::XCancelOverlapped(record), 0u);
    EXPECT_EQ(record->status.get(), kDialogStatusCancelled);
    Enter();  // the player answers after all
    EXPECT_FALSE(SystemDialogOpen());
    EXPECT_EQ(record->status.get(), kDialogStatusCancelled);
    EXPECT_EQ(output->get(), kUntouched);
  }

  // Not cancelled, the same answer is written.
  auto record = AllocRecord<kernel::XOverlapped>();
  ASSERT_EQ(XShowDeviceSelectorUI(0, 1, 512, 1000, output, record), kernel::kErrorIoPending);
  Enter();
  EXPECT_EQ(record->status.get(), 0u);
  EXPECT_NE(output->get(), kUntouched);
}

}  // namespace
}  // namespace rex::platform
