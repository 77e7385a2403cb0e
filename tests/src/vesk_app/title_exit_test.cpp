// A headless run of the program whose title leaves through the system's launch of another image: the
// window closes as the host's quit does and the program ends with exit code 0.
#include <atomic>
#include <cstring>

#include "app_support.h"
#include "rex/crt.h"
#include "rex/function_table.h"
#include "rex/kernel/thread.h"
#include "rex/platform/system.h"
#include "rex/title_main.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test::title_exit {

std::atomic<bool> g_left{false};
std::atomic<bool> g_went_on{false};

TITLE_FUNCTION(0x837E2800, int32_t, LeavingProgramMain, ());

int32_t LeavingProgramMainBody() {
  static constexpr char kPath[] = "game:\\menu.xex";
  rex::GuestPtr<char> path(rex::crt::OperatorNew(sizeof(kPath)));
  std::memcpy(path.get(), kPath, sizeof(kPath));
  g_left = true;
  rex::platform::XLaunchNewImage(path, 0);
  g_went_on = true;  // never reached
  return 7;
}
TITLE_ENTRY(LeavingProgramMain);

class LeavingApp final : public VeskApp {
 public:
  using VeskApp::VeskApp;

 protected:
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [](rex::Runtime&) {
      rex::FunctionTable::Get().Set(LeavingProgramMain.address(), LeavingProgramMain.entry(),
                                    LeavingProgramMain.name());
      return static_cast<int>(rex::RunTitleMainThread(LeavingProgramMain.address()));
    };
  }
};

TEST(TitleExitTest, LeavingTheTitleClosesTheWindowAndEndsWithExitCodeZero) {
  UseHeadlessSdl();
  LogCapture log;
  SettingsScope settings;
  const auto root = MakeTempFolder("vesk-title-exit");
  std::filesystem::create_directory(root / "game");
  settings.Set("game_data_root", (root / "game").string());
  settings.Set("user_data_root", (root / "user").string());
  WriteStubImage(root / "game" / "default.xex");
  rex::ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  g_left = false;
  g_went_on = false;

  std::vector<int> exits;
  {
    LeavingApp app(context);
    app.set_exit_function([&](int code) { exits.push_back(code); });
    ASSERT_TRUE(app.OnInitialize());
    for (int i = 0; i < 500 && exits.empty(); ++i) context.PumpOnce(10);

    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(g_left);
    EXPECT_TRUE(log.Has("The title leaves for \"game:\\menu.xex\""));
    EXPECT_TRUE(log.Has("Window closing, shutting down..."));
    EXPECT_TRUE(app.runtime()->terminated());

    // The process would be gone now; the test ends the waiting title thread itself.
    EXPECT_TRUE(rex::kernel::TerminateGuestThreads());
    context.ExecutePendingFunctionsFromUIThread();
    app.OnDestroy();
    context.ExecutePendingFunctionsFromUIThread();
  }
  EXPECT_FALSE(g_went_on);
  EXPECT_FALSE(log.Has("unresolved guest call"));
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace vesk::test::title_exit
