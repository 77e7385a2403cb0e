// The display pass-throughs and the whole-image copy.
#include "app/app_forwarding.h"
#include "app/app_images.h"
#include "app/app_imports.h"
#include "app_test.h"

namespace title::app::test {
namespace {

class ForwardingTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app_->display = NewFakeObject();
  }
};

TEST_F(ForwardingTest, PassThroughsHandTheDisplayOrTheArgumentsToTheObject) {
  const uint32_t object = NewFakeObject();
  std::vector<std::pair<uint32_t, std::vector<uint64_t>>> seen;
  slot_hook_ = [&](uint32_t self, uint32_t slot, rex::PPCContext& ctx) {
    if (self != object) return false;
    seen.push_back({slot, {ctx.r[4], ctx.r[5], ctx.r[6], ctx.r[7], ctx.r[8]}});
    ctx.r[3] = 77;
    return true;
  };
  AppBaseForwardDisplayToSlot4(app_, object);
  AppBaseForwardDisplayToSlot8(app_, object);
  EXPECT_EQ(AppBaseForwardToObject(app_, object, 1, 2, 3, 4, 0xFFFFFFFFu), 77u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, kForwardDisplaySlot4);
  EXPECT_EQ(seen[0].second[0], app_->display.address());
  EXPECT_EQ(seen[1].first, kForwardDisplaySlot8);
  EXPECT_EQ(seen[1].second[0], app_->display.address());
  EXPECT_EQ(seen[2].first, kForwardArgumentsSlot);
  EXPECT_EQ(seen[2].second, (std::vector<uint64_t>{1, 2, 3, 4, 0xFFFFFFFFu}));
}

TEST_F(ForwardingTest, CopyImageExtractsTheWholeSource) {
  const uint32_t image = NewFakeObject(172);
  rex::Store<int32_t>(image + kImageWidth, 30);
  rex::Store<int32_t>(image + kImageHeight, 20);
  int32_t rect[4] = {-1, -1, -1, -1};
  Double(AppBaseExtractImageRegion, [&](rex::PPCContext& ctx) -> uint64_t {
    EXPECT_EQ(ctx.r[4], image);
    const uint32_t r = static_cast<uint32_t>(ctx.r[5]);
    for (int i = 0; i < 4; ++i) rect[i] = rex::Load<int32_t>(r + 4 * i);
    return 0x40001230;
  });
  EXPECT_EQ(AppBaseCopyImage(app_, image), 0x40001230u);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 30);
  EXPECT_EQ(rect[3], 20);
}

}  // namespace
}  // namespace title::app::test
