// Message boxes on their worker thread.
#include <atomic>
#include <chrono>
#include <future>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app_test.h"
#include "rex/containers/string.h"

namespace title::app::test {
namespace {

using rex::PPCContext;

class MessageBoxTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Double(XShowMessageBoxUI, [this](PPCContext& ctx) -> uint64_t {
      std::string text = Utf8(static_cast<uint32_t>(ctx.r[5]));
      {
        std::lock_guard lock(shown_mutex_);
        shown_.push_back(text);
      }
      ++showing_;
      release_.wait();  // the player has not closed it yet
      return 0;
    });
  }
  void TearDown() override {
    close_.set_value();
    AppTest::TearDown();
  }
  static std::string Utf8(uint32_t chars) {
    std::u16string text;
    for (uint32_t p = chars; rex::Load<uint16_t>(p) != 0; p += 2) text.push_back(rex::Load<uint16_t>(p));
    return rex::stl::Utf16ToUtf8(text);
  }
  static bool Poll(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Popup(const char* text) {
    rex::GuestFrame frame(ctx_);
    GuestPtr<StlString> s = frame.Allocate<StlString>();
    rex::stl::Assign(s, text);
    AppBasePopup(app_, s);
    rex::stl::Destroy(s);
  }

  std::promise<void> close_;
  std::shared_future<void> release_ = close_.get_future().share();
  std::atomic<int> showing_{0};
  std::mutex shown_mutex_;
  std::vector<std::string> shown_;
};

TEST_F(MessageBoxTest, ShowsOneMessageAtATime) {
  Popup("first");
  ASSERT_TRUE(Poll([&] { return showing_ == 1; }));
  EXPECT_EQ(app_->messageBoxCount, 1);
  Popup("second");  // dropped while the first is on screen
  EXPECT_EQ(rex::stl::ReadWStringUtf8(detail::PointerTo(app_->messageBoxText)), "first");
  EXPECT_EQ(rex::stl::ReadWStringUtf8(detail::PointerTo(app_->messageBoxTitle)), "Error");
  close_.set_value();
  ASSERT_TRUE(Poll([&] { return app_->messageBoxCount == 0; }));
  close_ = std::promise<void>();
  release_ = close_.get_future().share();
  Popup("third");
  ASSERT_TRUE(Poll([&] { return showing_ == 2; }));
  std::lock_guard lock(shown_mutex_);
  EXPECT_EQ(shown_, (std::vector<std::string>{"first", "third"}));
}

TEST_F(MessageBoxTest, AMessageWhoseThreadCannotStartDoesNotBlockTheNext) {
  Double(rex::kernel::CreateThread, [](PPCContext&) -> uint64_t { return 0; });
  ExpectError("message box thread could not be created");
  Popup("lost");
  EXPECT_EQ(app_->messageBoxCount, 0);
}

}  // namespace
}  // namespace title::app::test
