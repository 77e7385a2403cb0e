// The image registries and the application's share of an update.
#include <set>
#include <string>
#include <vector>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app_test.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/kernel/critical_section.h"

namespace title::app::test {
namespace {

using rex::Load;
using rex::PPCContext;
using rex::Store;

class SharedImageTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const GuestPtr<PlatformDisplay> display(NewFakeObject(sizeof(PlatformDisplay)));
    rex::kernel::RtlInitializeCriticalSection(detail::PointerTo(display->lock));
    app_->display = display;
    ReplaceSlot(AppBaseVt::kGetImage, "GetImage", [this](PPCContext& ctx) -> uint64_t {
      loaded_.push_back(rex::stl::Read(GuestPtr<StlString>(static_cast<uint32_t>(ctx.r[4]))));
      return NewFakeObject();
    });
    Double(TextureImageConstruct, [this](PPCContext& ctx) -> uint64_t {
      Store<uint32_t>(static_cast<uint32_t>(ctx.r[3]), fake_vtable_);
      return ctx.r[3];
    });
  }
  // (record, created)
  std::pair<uint32_t, bool> Get(const char* name, const char* variant) {
    rex::GuestFrame frame(ctx_);
    GuestPtr<StlString> n = frame.Allocate<StlString>();
    GuestPtr<StlString> v = frame.Allocate<StlString>();
    GuestPtr<uint8_t> created = frame.Allocate<uint8_t>();
    rex::stl::Assign(n, name);
    rex::stl::Assign(v, variant);
    SharedImageRef ref = AppBaseGetSharedImage(app_, n, v, created);
    rex::stl::Destroy(n);
    rex::stl::Destroy(v);
    return {ref.shared.address(), *created != 0};
  }
  static int32_t Count(uint32_t record) { return GuestPtr<SharedImageRecord>(record)->count; }
  static uint32_t Image(uint32_t record) { return GuestPtr<SharedImageRecord>(record)->image.address(); }
  std::vector<std::string> loaded_;
};

TEST_F(SharedImageTest, SharesByUpperCaseNameAndVariant) {
  auto [a, a_created] = Get("images/Sun", "x");
  auto [b, b_created] = Get("IMAGES/sun", "X");
  auto [c, c_created] = Get("images/sun", "y");
  EXPECT_TRUE(a_created);
  EXPECT_FALSE(b_created);
  EXPECT_TRUE(c_created);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(Count(a), 2);
  EXPECT_EQ(loaded_, (std::vector<std::string>{"images/Sun", "images/sun"}));  // as the caller spelt it
  EXPECT_NE(Image(a), 0u);
}

TEST_F(SharedImageTest, AnExclamationMarkMakesAnEmptyTexture) {
  auto [record, created] = Get("!scratch", "");
  EXPECT_TRUE(created);
  EXPECT_TRUE(loaded_.empty());
  EXPECT_EQ(CallCount(TextureImageConstruct.name()), 1);
  EXPECT_NE(Image(record), 0u);
}

TEST_F(SharedImageTest, PurgeDeletesReleasedRecordsOnlyWhenFlagged) {
  auto [kept, c1] = Get("kept", "");
  auto [gone, c2] = Get("gone", "");
  const uint32_t gone_image = Image(gone);
  Store<int32_t>(gone + 4, 0);  // its last reference went away
  AppBasePurgeSharedImages.CallBody(app_);  // (the fixture doubles the one the update runs)
  EXPECT_EQ(app_->sharedImages.size(), 2u);  // not flagged yet
  // A request in between revives it without a reload.
  EXPECT_FALSE(Get("GONE", "").second);
  Store<int32_t>(gone + 4, 0);
  app_->sharedImagesReleased = 1;
  AppBasePurgeSharedImages.CallBody(app_);
  EXPECT_EQ(app_->sharedImages.size(), 1u);
  EXPECT_EQ(deleted_, std::vector<uint32_t>{gone_image});
  EXPECT_EQ(app_->sharedImagesReleased, 0);
  EXPECT_EQ(Count(kept), 1);
}

TEST_F(SharedImageTest, MemoryImagesRegisterOnce) {
  const GuestPtr<MemoryImage> first(0x500), second(0x400);
  AppBaseAddMemoryImage(app_, first);
  AppBaseAddMemoryImage(app_, first);
  AppBaseAddMemoryImage(app_, second);
  EXPECT_EQ(app_->memoryImages.size(), 2u);
  AppBaseRemoveMemoryImage(app_, first);
  EXPECT_EQ(app_->memoryImages.size(), 1u);
}

// The memory image set as the title's tree code reads it: every node in the set's node layout (colour
// byte after the key, then the end marker), a black root, no red node under a red one, and as many
// black nodes on every path. Returns the black height of the subtree, -1 when the tree is broken.
int CheckedBlackHeight(uint32_t node, uint32_t head) {
  constexpr rex::stl::MapNodeLayout kLayout = decltype(AppBase::memoryImages)::kLayout;
  if (node == head) return 1;
  if (Load<uint8_t>(node + kLayout.end_marker_offset) != 0) return -1;
  const uint8_t colour = Load<uint8_t>(node + kLayout.colour_offset);
  if (colour != rex::stl::kMapRed && colour != rex::stl::kMapBlack) return -1;
  const uint32_t children[] = {Load<uint32_t>(node), Load<uint32_t>(node + 8)};
  int height = 0;
  for (uint32_t child : children) {
    if (child != head && Load<uint32_t>(child + 4) != node) return -1;
    if (colour == rex::stl::kMapRed && child != head &&
        Load<uint8_t>(child + kLayout.colour_offset) == rex::stl::kMapRed) {
      return -1;
    }
    const int child_height = CheckedBlackHeight(child, head);
    if (child_height < 0 || (height != 0 && child_height != height)) return -1;
    height = child_height;
  }
  return height + (colour == rex::stl::kMapBlack ? 1 : 0);
}

TEST_F(SharedImageTest, MemoryImagesStayABalancedOrderedSetThroughAddsAndRemovals) {
  constexpr rex::stl::MapNodeLayout kLayout = decltype(AppBase::memoryImages)::kLayout;
  std::set<uint32_t> expected;
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    const uint32_t head = app_->memoryImages.untyped.head;
    const uint32_t root = Load<uint32_t>(head + 4);
    EXPECT_EQ(Load<uint8_t>(head + kLayout.end_marker_offset), 1);
    if (root != head) {
      EXPECT_EQ(Load<uint8_t>(root + kLayout.colour_offset), rex::stl::kMapBlack);
    }
    EXPECT_GT(CheckedBlackHeight(root, head), 0) << "not a red-black tree";
    std::vector<uint32_t> walked;
    for (auto entry : app_->memoryImages) walked.push_back(entry.key()->address());
    EXPECT_EQ(walked, std::vector<uint32_t>(expected.begin(), expected.end()));
    EXPECT_EQ(app_->memoryImages.size(), expected.size());
    for (uint32_t image : expected) EXPECT_TRUE(app_->memoryImages.Find(GuestPtr<MemoryImage>(image))) << image;
  };
  auto add = [&](uint32_t image) {
    AppBaseAddMemoryImage(app_, GuestPtr<MemoryImage>(image));
    expected.insert(image);
    check("add " + std::to_string(image));
  };
  auto remove = [&](uint32_t image) {
    AppBaseRemoveMemoryImage(app_, GuestPtr<MemoryImage>(image));
    expected.erase(image);
    check("remove " + std::to_string(image));
  };
  // Ascending insertions rotate at every level; removals from the left, the middle and the right
  // recolour and rotate on the way back up.
  for (uint32_t i = 1; i <= 24; ++i) add(0x1000 * i);
  for (uint32_t i = 1; i <= 24; i += 3) remove(0x1000 * i);
  for (uint32_t i = 24; i >= 2; i -= 4) add(0x1000 * i + 0x800);
  for (uint32_t i = 24; i >= 12; --i) remove(0x1000 * i);
  for (uint32_t image : std::vector<uint32_t>(expected.begin(), expected.end())) remove(image);
  EXPECT_TRUE(app_->memoryImages.empty());
}

class UpdateFramesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ReplaceSlot(AppBaseVt::kHandleNotification, "HandleNotification", [this](PPCContext& ctx) -> uint64_t {
      handled_.push_back(Load<uint32_t>(static_cast<uint32_t>(ctx.r[4])));
      return 0;
    });
    Double(XNotifyGetNext, [this](PPCContext& ctx) -> uint64_t {
      if (queue_.empty()) return 0;
      Store<uint32_t>(static_cast<uint32_t>(ctx.r[5]), queue_.front());
      Store<uint32_t>(static_cast<uint32_t>(ctx.r[6]), 0);
      queue_.erase(queue_.begin());
      return 1;
    });
    Double(WidgetManagerUpdateStep, [](PPCContext&) -> uint64_t { return 1; });
  }
  std::vector<uint32_t> queue_, handled_;
};

TEST_F(UpdateFramesTest, TakesOneNotificationPerUpdate) {
  queue_ = {9, 11, 0x12};
  for (int i = 0; i < 4; ++i) AppBaseUpdateFrames(app_);
  EXPECT_EQ(handled_, (std::vector<uint32_t>{9, 11, 0x12}));
  EXPECT_EQ(app_->updateCount, 4);
  EXPECT_EQ(app_->widgetUpdateCount, 4);
}

TEST_F(UpdateFramesTest, MinimisedSkipsOnlyTheWidgets) {
  app_->minimized = 1;
  app_->soundManager = GuestPtr<SoundManager>(NewFakeObject());
  app_->systemServices = GuestPtr<SystemNotificationListener>(NewFakeObject());
  queue_ = {9};
  AppBaseUpdateFrames(app_);
  EXPECT_EQ(app_->updateCount, 1);
  EXPECT_EQ(app_->widgetUpdateCount, 0);
  EXPECT_EQ(CallCount(WidgetManagerUpdateStep.name()), 0);
  EXPECT_EQ(CallCount("slot 60"), 1);  // the sound manager's update
  EXPECT_EQ(CallCount("slot 16"), 1);  // the system services' update
  EXPECT_EQ(handled_, std::vector<uint32_t>{9});
  EXPECT_EQ(CallCount(SysDebugPrint.name()), 2);
}

}  // namespace
}  // namespace title::app::test
