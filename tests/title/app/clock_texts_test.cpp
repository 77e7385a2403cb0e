// Texts that carry the time of day read it from the runtime clock, so a fixed date gives a fixed text.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/app_user_pads_locale_log.h"
#include "app_test.h"
#include "rex/containers/string.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/vfs.h"

namespace title::app::test {
namespace {

class ClockTextsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const char* zone = std::getenv("TZ");
    saved_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_zone_) {
      setenv("TZ", saved_zone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    AppTest::TearDown();
  }

 private:
  std::optional<std::string> saved_zone_;
};

TEST_F(ClockTextsTest, LogLineCarriesTheClocksTimeOfDay) {
  const auto folder = std::filesystem::temp_directory_path() / ("vesk_clock_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(rex::kernel::VirtualFileSystem::Get().Mount("title", folder, true));
  InitDigitSeparatorAndLog();
  fake_clock().SetWallSeconds(1'700'000'000);  // 2023-11-14 22:13:20 UTC
  GuestPtr<StlString> text(rex::crt::OperatorNew(sizeof(StlString)));
  rex::stl::Construct(text);
  rex::stl::Assign(text, "noted");
  const uint32_t tick = rex::kernel::GetTickCount();
  AppBaseWriteLogLine(app_, text);
  fake_clock().AdvanceMilliseconds(3'601'000);
  AppBaseWriteLogLine(app_, text);
  std::ifstream in(folder / "log.txt", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "noted 22:13:20 " + std::to_string(tick) + "\r\nnoted 23:13:21 " +
                               std::to_string(tick + 3'601'000) + "\r\n");
  rex::kernel::VirtualFileSystem::Get().Unmount("title");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace title::app::test
