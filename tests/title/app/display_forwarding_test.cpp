// The display pass-throughs.
#include "app/app_display_forwarding.h"
#include "app_test.h"

namespace title::app::test {
namespace {

class DisplayForwardingTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app_->display = GuestPtr<PlatformDisplay>(NewFakeObject());
  }
};

TEST_F(DisplayForwardingTest, PassThroughsHandTheDisplayOrTheArgumentsToTheObject) {
  const uint32_t object = NewFakeObject();
  std::vector<std::pair<uint32_t, std::vector<uint64_t>>> seen;
  slot_hook_ = [&](uint32_t self, uint32_t slot, rex::PPCContext& ctx) {
    if (self != object) return false;
    seen.push_back({slot, {ctx.r[4], ctx.r[5], ctx.r[6], ctx.r[7], ctx.r[8]}});
    ctx.r[3] = 77;
    return true;
  };
  AppBaseForwardDisplayToSlot4(app_, GuestPtr<DisplayClient>(object));
  AppBaseForwardDisplayToSlot8(app_, GuestPtr<DisplayClient>(object));
  EXPECT_EQ(AppBaseForwardToObject(app_, GuestPtr<DisplayClient>(object), 1, 2, 3, 4, 0xFFFFFFFFu), 77u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, DisplayClientVt::kTakeDisplayAtSlot4);
  EXPECT_EQ(seen[0].second[0], app_->display.address());
  EXPECT_EQ(seen[1].first, DisplayClientVt::kTakeDisplayAtSlot8);
  EXPECT_EQ(seen[1].second[0], app_->display.address());
  EXPECT_EQ(seen[2].first, DisplayClientVt::kTakeArguments);
  EXPECT_EQ(seen[2].second, (std::vector<uint64_t>{1, 2, 3, 4, 0xFFFFFFFFu}));
}

}  // namespace
}  // namespace title::app::test
