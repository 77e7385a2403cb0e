// Presses on the versus set-up menu go to its pad-button handler only while two local players are
// started and the menu is joining.
#include <gtest/gtest.h>

#include "display_sync/versus_mouse.h"
#include "rex/calls.h"
#include "support/guest_test.h"

namespace vesk::test {
namespace {

using title::framework::Widget;
using title::framework::WidgetMouseDownCount;
using title::screens::kVSSetupMenuVtable;
using title::screens::VSSetupMenu;
using title::screens::VSSetupMenuHandlePadButton;

constexpr uint32_t kWidget = 0x40000100;
bool g_started = false;
std::vector<std::string> g_ran;
int64_t g_button = 0;

void FrameworkDouble(rex::PPCContext&, uint8_t*) { g_ran.push_back("framework"); }
void PadButtonDouble(rex::PPCContext& ctx, uint8_t*) {
  g_ran.push_back("pad");
  g_button = static_cast<int32_t>(ctx.r[4]);
}

class VersusMouseTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    ASSERT_TRUE(rex::GuestMemory::Get().Commit(0x40000000, 0x1000));
    rex::FunctionTable::Get().Set(WidgetMouseDownCount.address(), &FrameworkDouble);
    rex::FunctionTable::Get().Set(VSSetupMenuHandlePadButton.address(), &PadButtonDouble);
    ASSERT_TRUE(InstallVersusMouseDown([] { return g_started; }));
    g_ran.clear();
  }
};

TEST_F(VersusMouseTest, OnlyAJoiningVersusMenuWithLocalPlayersTakesThePadPath) {
  const struct {
    bool started;
    uint32_t widget;
    uint32_t vtable;
    int32_t join_state;
    const char* expected;
  } kCases[] = {
      {false, kWidget, kVSSetupMenuVtable, 1, "framework"},
      {true, kWidget, kVSSetupMenuVtable, 1, "pad"},
      {true, kWidget, kVSSetupMenuVtable, 2, "framework"},
      {true, kWidget, 0x820BA38C, 1, "framework"},
      {true, 0, kVSSetupMenuVtable, 1, "framework"},
  };
  for (const auto& c : kCases) {
    g_started = c.started;
    const rex::GuestPtr<VSSetupMenu> menu(kWidget);
    menu->vtable = c.vtable;
    menu->phase = c.join_state;
    g_ran.clear();
    WidgetMouseDownCount(rex::GuestPtr<Widget>(c.widget), 7, 1, 1);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0], c.expected) << c.started << " " << c.vtable << " " << c.join_state;
    if (g_ran[0] == std::string("pad")) {
      EXPECT_EQ(g_button, 7);
    }
  }
}

}  // namespace
}  // namespace vesk::test
