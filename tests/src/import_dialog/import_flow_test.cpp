// The first-run import inside the application on a headless UI thread: an empty game folder holds
// start-up at the import dialog; importing a package resumes it into the runtime.
#include <SDL.h>
#include <imgui_internal.h>

#include <cfloat>

#include "app_support.h"
#include "dialog_click.h"
#include "fixture_writer.h"
#include "required_tables.h"
#include "import_dialog/import_dialog.h"
#include "import_dialog/package_chooser.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// The application with the digests of the test's package and a title main that just returns.
class FlowApp final : public VeskApp {
 public:
  FlowApp(rex::ui::WindowedAppContext& context, const RequiredFileTable& required)
      : VeskApp(context), required_(required) {
    set_exit_function([this](int code) { exits.push_back(code); });
  }
  std::vector<int> exits;
  int title_runs = 0;

 protected:
  void ConfigureRuntime(rex::RuntimeOptions& options) override {
    VeskApp::ConfigureRuntime(options);
    options.run_title_main = [this](rex::Runtime&) {
      ++title_runs;
      return 0;
    };
  }
  RequiredFileTable RequiredGameFiles() const override { return required_; }
  // The tests draw the dialog's frames and answer it themselves.
  bool CanShowImportDialog() const override { return true; }

 private:
  RequiredFileTable required_;
};

class ImportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessSdl();
    root_ = MakeTempFolder("vesk-import-flow");
    game_ = root_ / "game";
    fs::create_directory(game_);
    settings_.Set("game_data_root", game_.string());
    settings_.Set("user_data_root", (root_ / "user").string());
    ASSERT_TRUE(context_.Initialize());

    fixtures::PackageWriter writer;
    const std::vector<std::uint8_t> xex = {'X', 'E', 'X', '2', 0, 0, 0, 0};
    const auto main_pak = fixtures::Pattern(5000, 7);
    const auto en_pak = fixtures::Pattern(100, 8);
    writer.AddFile("default.xex", xex);
    writer.AddFile("main.pak", main_pak);
    writer.AddFile("en.pak", en_pak);
    package_ = root_ / "package";
    fixtures::WriteFile(package_, writer.Build());
    digests_ = {fixtures::Sha256Hex(xex), fixtures::Sha256Hex(main_pak), fixtures::Sha256Hex(en_pak)};
    required_ = TableWithDigests(digests_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // One pass of the UI loop: events, queued tasks, one frame.
  void Pump(int passes = 1) {
    for (int i = 0; i < passes; ++i) context_.PumpOnce(1);
  }
  ImGuiWindow* ImportWindow(VeskApp& app) {
    ImGui::SetCurrentContext(app.imgui_drawer()->context());
    return ImGui::FindWindowByName(kImportWindowTitle);
  }
  // Presses and releases the left button over "Choose game package..." or "Quit".
  void Click(VeskApp& app, bool quit) {
    ImGuiWindow* w = ImportWindow(app);
    ASSERT_NE(w, nullptr);
    vesk::test::ClickImportButton(*w, quit, [&app] { app.imgui_drawer()->Draw(); });
  }
  bool RunUntilQuit() {
    for (int i = 0; i < 1000 && !context_.HasQuitFromUIThread(); ++i) context_.PumpOnce(10);
    return context_.HasQuitFromUIThread();
  }

  LogCapture log_;
  SettingsScope settings_;
  rex::ui::SDLWindowedAppContext context_;
  fs::path root_, game_, package_;
  std::array<std::string, 3> digests_;
  RequiredFileTable required_ = OtherVersionTable();
};

TEST_F(ImportFlowTest, AnEmptyGameFolderShowsTheImportDialog) {
  FlowApp app(context_, required_);
  ASSERT_TRUE(app.OnInitialize());
  ASSERT_NE(app.import_dialog(), nullptr);
  EXPECT_EQ(app.runtime(), nullptr);
  Pump(3);
  ImGuiWindow* w = ImportWindow(app);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->LastFrameActive, ImGui::GetFrameCount());
  EXPECT_EQ(app.package_chooser(), nullptr);

  Click(app, true);  // "Quit" closes the window
  Pump(3);
  EXPECT_EQ(app.exits, std::vector<int>{0});
  EXPECT_EQ(app.title_runs, 0);
  app.OnDestroy();
}

TEST_F(ImportFlowTest, ImportingAPackageResumesStartUpIntoTheRuntime) {
  FlowApp app(context_, required_);
  ASSERT_TRUE(app.OnInitialize());
  Pump(3);
  app.window()->SetCursorVisibility(rex::ui::CursorVisibility::kHidden);
  Click(app, false);
  EXPECT_EQ(app.package_chooser(), nullptr);  // the chooser opens after the frame
  Pump();
  ASSERT_NE(app.package_chooser(), nullptr);
  EXPECT_EQ(app.window()->cursor_visibility(), rex::ui::CursorVisibility::kVisible);
  Pump(2);
  ImGui::SetCurrentContext(app.imgui_drawer()->context());
  EXPECT_NE(ImGui::FindWindowByName(kChooserTitle), nullptr);

  // A second request while the chooser is open chooses nothing and keeps it.
  std::vector<fs::path> second;
  app.ChoosePackageFile([&](fs::path p) { second.push_back(p); });
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(second[0].empty());

  ASSERT_TRUE(app.package_chooser()->Accept(package_));
  ASSERT_TRUE(RunUntilQuit());
  EXPECT_EQ(app.package_chooser(), nullptr);
  EXPECT_EQ(app.import_dialog(), nullptr);
  EXPECT_EQ(log_.Count("Vesk first-run import: checking game package"), 1);
  EXPECT_EQ(log_.Count("Vesk first-run import: game files extracted"), 1);
  EXPECT_TRUE(log_.Has("Execution complete"));
  EXPECT_EQ(app.title_runs, 1);
  EXPECT_NE(app.runtime(), nullptr);
  EXPECT_EQ(fixtures::ReadFile(game_ / "main.pak").size(), 5000u);

  // With a runtime, the host settings decide the cursor again once the chooser has answered.
  app.ApplyHostSettings();
  const auto by_settings = app.window()->cursor_visibility();
  std::vector<fs::path> answers;
  app.ChoosePackageFile([&](fs::path p) { answers.push_back(p); });
  EXPECT_EQ(app.window()->cursor_visibility(), rex::ui::CursorVisibility::kVisible);
  ASSERT_NE(app.package_chooser(), nullptr);
  app.window()->SetCursorVisibility(rex::ui::CursorVisibility::kAutoHidden);
  app.package_chooser()->Cancel();
  context_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(answers, std::vector<fs::path>{fs::path()});
  EXPECT_EQ(app.window()->cursor_visibility(), by_settings);
  context_.ExecutePendingFunctionsFromUIThread();
  app.OnDestroy();
  context_.ExecutePendingFunctionsFromUIThread();
}

TEST_F(ImportFlowTest, ACancelledChooserLeavesTheDialogWaiting) {
  FlowApp app(context_, required_);
  ASSERT_TRUE(app.OnInitialize());
  Pump(3);
  Click(app, false);
  Pump();
  ASSERT_NE(app.package_chooser(), nullptr);
  app.package_chooser()->Cancel();
  Pump(3);
  EXPECT_EQ(app.package_chooser(), nullptr);
  ASSERT_NE(app.import_dialog(), nullptr);
  {
    std::lock_guard lock(app.import_dialog()->state()->mutex);
    EXPECT_EQ(app.import_dialog()->state()->phase, ImportPhase::kChoosing);
  }
  EXPECT_EQ(app.runtime(), nullptr);
  EXPECT_FALSE(log_.Has("checking game package"));
  app.OnDestroy();
}

}  // namespace
}  // namespace vesk::test
