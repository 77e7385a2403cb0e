// The import dialog and its file chooser on headless ImGui frames: phases, texts, buttons, layout and
// the tasks they queue for the UI thread.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <chrono>
#include <thread>

#include "dialog_click.h"
#include "fixture_writer.h"
#include "required_tables.h"
#include "import_dialog/import_dialog.h"
#include "import_dialog/package_chooser.h"

namespace vesk::test {
namespace {

using fixtures::TempDir;
namespace fs = std::filesystem;

// A UI thread without windows: queued tasks run when the test says so.
class TaskQueue final : public rex::ui::WindowedAppContext {
 public:
  int RunMainMessageLoop() override { return 0; }
};

// Starts the ImGui text log in the frame before the dialogs draw. The end of the first window closes
// the log and hands the text to the clipboard, which is ours.
class LogStart final : public rex::ui::ImGuiDialog {
 public:
  explicit LogStart(rex::ui::ImGuiDrawer* drawer) : ImGuiDialog(drawer) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(drawer->context());
    ImGui::GetIO().SetClipboardTextFn = [](void* user, const char* text) {
      static_cast<std::string*>(user)->append(text);
    };
    ImGui::GetIO().ClipboardUserData = &caught;
    ImGui::SetCurrentContext(previous);
  }
  void OnDraw(ImGuiIO&) override {
    caught.clear();
    ImGui::LogToClipboard();
  }
  std::string caught;
};
// ...and collects it after them.
class LogEnd final : public rex::ui::ImGuiDialog {
 public:
  LogEnd(rex::ui::ImGuiDrawer* drawer, LogStart* start) : ImGuiDialog(drawer), start_(start) {}
  void OnDraw(ImGuiIO&) override {
    if (GImGui->LogEnabled) ImGui::LogFinish();
    text = start_->caught;
  }
  std::string text;

 private:
  LogStart* start_;
};

class ImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = folder_ / "game";
    log_start_ = std::make_unique<LogStart>(&drawer_);
    dialog_ = Make(fixtures_ok_ ? &required_ : nullptr);
    log_end_ = std::make_unique<LogEnd>(&drawer_, log_start_.get());
  }

  std::unique_ptr<ImportDialog> Make(const RequiredFileTable* required) {
    auto choose = [this](ImportDialog::ChosenFile chosen) {
      ++choose_calls_;
      chosen_ = std::move(chosen);
    };
    return std::make_unique<ImportDialog>(&drawer_, &tasks_, game_, choose, [this] { ++resumes_; },
                                          [this] { ++quits_; }, required ? *required : OtherVersionTable());
  }

  // One frame; returns the text it drew.
  std::string Frame() {
    drawer_.Draw();
    return log_end_->text;
  }

  ImGuiWindow* Window() {
    ImGui::SetCurrentContext(drawer_.context());
    return ImGui::FindWindowByName(kImportWindowTitle);
  }
  bool WindowDrawnLastFrame() {
    ImGuiWindow* w = Window();
    return w && w->LastFrameActive == ImGui::GetFrameCount();
  }

  // Presses and releases the left button over one of the two buttons at the bottom of the window.
  void Click(bool quit) {
    for (int i = 0; i < 3; ++i) Frame();  // a new window settles its size first
    ImGuiWindow* w = Window();
    ASSERT_NE(w, nullptr);
    vesk::test::ClickImportButton(*w, quit, [this] { Frame(); });
  }

  ImportPhase Phase() {
    std::lock_guard lock(dialog_->state()->mutex);
    return dialog_->state()->phase;
  }
  std::string Message() {
    std::lock_guard lock(dialog_->state()->mutex);
    return dialog_->state()->message;
  }
  void SetState(ImportPhase phase, std::string message) {
    std::lock_guard lock(dialog_->state()->mutex);
    dialog_->state()->phase = phase;
    dialog_->state()->message = std::move(message);
  }
  // Waits (guarded) until the import worker has left Working.
  bool WaitForWorker() {
    for (int i = 0; i < 2000; ++i) {
      if (Phase() != ImportPhase::kWorking) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Clicks "Choose game package..." and answers the chooser with the path.
  void ChooseFile(const fs::path& path) {
    Click(false);
    tasks_.ExecutePendingFunctionsFromUIThread();
    ASSERT_TRUE(chosen_);
    auto chosen = std::move(chosen_);
    chosen_ = nullptr;
    chosen(path);
  }

  TempDir folder_;
  fs::path game_;
  bool fixtures_ok_ = false;
  RequiredFileTable required_ = OtherVersionTable();
  rex::ui::ImGuiDrawer drawer_{nullptr};
  TaskQueue tasks_;
  int choose_calls_ = 0, resumes_ = 0, quits_ = 0;
  ImportDialog::ChosenFile chosen_;
  std::unique_ptr<LogStart> log_start_;
  std::unique_ptr<ImportDialog> dialog_;
  std::unique_ptr<LogEnd> log_end_;
};

constexpr const char* kIntro = "This port needs the game files from your own copy of Veskfall for Xbox 360";
constexpr const char* kWorking = "Checking and copying the game files...";

TEST_F(ImportDialogTest, EachPhaseDrawsItsTextsAndButtons) {
  struct Case {
    ImportPhase phase;
    std::string message;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const std::vector<Case> cases = {
      {ImportPhase::kChoosing, "",
       {kIntro, "7E3D2A10\\000D0000 folder", "Choose game package...", "Quit"},
       {kWorking}},
      {ImportPhase::kChoosing, "This file cannot be opened.", {kIntro, "This file cannot be opened.", "Quit"}, {}},
      // A per-cent sign in a message is text, not a format.
      {ImportPhase::kChoosing, "100% of %s and %d", {"100% of %s and %d"}, {}},
      {ImportPhase::kWorking, "", {kWorking}, {kIntro, "Choose game package...", "Quit"}},
  };
  for (const Case& c : cases) {
    SetState(c.phase, c.message);
    Frame();
    const std::string text = Frame();
    for (const auto& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << int(c.phase) << ": " << s;
    for (const auto& s : c.hidden) EXPECT_EQ(text.find(s), std::string::npos) << int(c.phase) << ": " << s;
    EXPECT_TRUE(WindowDrawnLastFrame());
  }
  EXPECT_EQ(choose_calls_ + resumes_ + quits_, 0);
}

TEST_F(ImportDialogTest, ScaleFollowsTheDisplayHeightAndTheWindowStaysCentred) {
  struct Case {
    float width, height, scale;
  };
  for (const Case c : {Case{640, 360, 1.0f}, Case{1280, 720, 1.0f}, Case{1920, 1080, 1.5f}, Case{3840, 2160, 3.0f},
                       Case{8000, 4000, 3.0f}}) {
    EXPECT_FLOAT_EQ(ImportDialog::ScaleFor(c.height), c.scale) << c.height;
    drawer_.SetDisplaySize(c.width, c.height);
    for (int i = 0; i < 3; ++i) Frame();  // auto-fit settles the height
    ImGuiWindow* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 560 * c.scale) << c.height;
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, c.width / 2, 1.0f) << c.height;
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, c.height / 2, 1.0f) << c.height;
    EXPECT_EQ(w->Flags & 0x66, 0x66);
  }
}

TEST_F(ImportDialogTest, ChooseRunsAfterTheFrameAndACancelKeepsTheLastMessage) {
  SetState(ImportPhase::kChoosing, "This version of Veskfall is not supported.");
  Click(false);
  EXPECT_EQ(choose_calls_, 0);  // never inside the frame
  tasks_.ExecutePendingFunctionsFromUIThread();
  ASSERT_EQ(choose_calls_, 1);
  chosen_({});  // cancelled
  EXPECT_EQ(Phase(), ImportPhase::kChoosing);
  EXPECT_EQ(Message(), "This version of Veskfall is not supported.");
  EXPECT_NE(Frame().find("This version of Veskfall is not supported."), std::string::npos);
}

TEST_F(ImportDialogTest, AFailedImportReturnsToChoosingWithItsText) {
  ChooseFile(folder_ / "no such file");
  ASSERT_TRUE(WaitForWorker());
  EXPECT_EQ(Phase(), ImportPhase::kChoosing);
  EXPECT_EQ(Message(), "This file cannot be opened.");
  EXPECT_NE(Frame().find("This file cannot be opened."), std::string::npos);
  // A file that is not a package: the next failure replaces the message.
  fixtures::WriteFile(folder_ / "note.txt", {'h', 'i'});
  ChooseFile(folder_ / "note.txt");
  ASSERT_TRUE(WaitForWorker());
  EXPECT_EQ(Message(), "This file is not an Xbox LIVE Arcade game package or an Xbox 360 disc image.");
  EXPECT_EQ(resumes_, 0);
  EXPECT_FALSE(fs::exists(game_ / "default.xex"));
}

TEST_F(ImportDialogTest, ASecondAnswerWhileAnImportRunsStartsNothing) {
  Click(false);
  tasks_.ExecutePendingFunctionsFromUIThread();
  ASSERT_TRUE(chosen_);
  auto first = chosen_;
  SetState(ImportPhase::kWorking, "");  // as if an import were running
  first(folder_ / "no such file");
  EXPECT_EQ(Phase(), ImportPhase::kWorking);
}

TEST_F(ImportDialogTest, QuitRunsAtOnce) {
  Click(true);
  EXPECT_EQ(quits_, 1);
  tasks_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(choose_calls_, 0);
  EXPECT_EQ(Phase(), ImportPhase::kChoosing);
}

TEST_F(ImportDialogTest, ReadyFinishesOnceAndResumesAfterTheFrame) {
  SetState(ImportPhase::kReady, "");
  const std::string text = Frame();
  EXPECT_EQ(Phase(), ImportPhase::kFinished);
  EXPECT_FALSE(WindowDrawnLastFrame());
  EXPECT_EQ(resumes_, 0);
  Frame();  // Finished draws nothing and queues nothing more
  EXPECT_FALSE(WindowDrawnLastFrame());
  tasks_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(resumes_, 1);
}

TEST_F(ImportDialogTest, TasksQueuedBeforeTheDialogWentDoNothing) {
  Click(false);  // queues the choose step
  SetState(ImportPhase::kReady, "");
  Frame();  // queues the resume
  auto state = dialog_->state();
  dialog_.reset();
  tasks_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(choose_calls_, 0);
  EXPECT_EQ(resumes_, 0);
  EXPECT_EQ(drawer_.dialog_count(), 2u);  // only the test's log dialogs
}

TEST_F(ImportDialogTest, AChooserAnswerAfterTheDialogWentStartsNothing) {
  Click(false);
  tasks_.ExecutePendingFunctionsFromUIThread();
  ASSERT_TRUE(chosen_);
  auto state = dialog_->state();
  dialog_.reset();
  fixtures::WriteFile(folder_ / "note.txt", {'h', 'i'});
  chosen_(folder_ / "note.txt");
  std::lock_guard lock(state->mutex);
  EXPECT_EQ(state->phase, ImportPhase::kChoosing);
}

class ImportDialogSuccessTest : public ImportDialogTest {
 protected:
  void SetUp() override {
    fixtures::PackageWriter writer;
    const std::vector<std::uint8_t> xex = {'X', 'E', 'X', '2', 0, 0, 0, 0};
    const auto main_pak = fixtures::Pattern(9000, 1);
    const auto en_pak = fixtures::Pattern(300, 2);
    writer.AddFile("default.xex", xex);
    writer.AddFile("main.pak", main_pak);
    writer.AddFile("en.pak", en_pak);
    fixtures::WriteFile(folder_ / "package", writer.Build());
    digests_ = {fixtures::Sha256Hex(xex), fixtures::Sha256Hex(main_pak), fixtures::Sha256Hex(en_pak)};
    required_ = TableWithDigests(digests_);
    fixtures_ok_ = true;
    ImportDialogTest::SetUp();
  }
  std::array<std::string, 3> digests_;
};

TEST_F(ImportDialogSuccessTest, ASuccessfulImportFillsTheGameFolderAndResumesOnce) {
  ChooseFile(folder_ / "package");
  // The dialog keeps its own copy of the digests the shell gave it.
  required_ = OtherVersionTable();
  digests_ = {};
  ASSERT_TRUE(WaitForWorker());
  ASSERT_EQ(Phase(), ImportPhase::kReady) << Message();
  EXPECT_TRUE(fs::exists(game_ / "default.xex"));
  EXPECT_EQ(fs::file_size(game_ / "main.pak"), 9000u);
  Frame();
  Frame();
  tasks_.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(resumes_, 1);
}

// The chooser.
class PackageChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_ / "b-folder");
    fs::create_directory(folder_ / "a-folder");
    fixtures::WriteFile(folder_ / "z-package", {1});
    fixtures::WriteFile(folder_ / "a-folder" / "disc.iso", {2});
    chooser_ = std::make_unique<PackageFileChooser>(&drawer_, &tasks_, folder_.path(),
                                                    [this](fs::path p) { answers_.push_back(std::move(p)); });
  }

  TempDir folder_;
  rex::ui::ImGuiDrawer drawer_{nullptr};
  TaskQueue tasks_;
  std::vector<fs::path> answers_;
  std::unique_ptr<PackageFileChooser> chooser_;
};

TEST_F(PackageChooserTest, ListsFoldersFirstAndAcceptsOnlyExistingFiles) {
  ASSERT_EQ(chooser_->entries().size(), 3u);
  EXPECT_EQ(chooser_->entries()[0].name, "a-folder");
  EXPECT_TRUE(chooser_->entries()[0].directory);
  EXPECT_EQ(chooser_->entries()[1].name, "b-folder");
  EXPECT_EQ(chooser_->entries()[2].name, "z-package");
  EXPECT_FALSE(chooser_->entries()[2].directory);

  for (const fs::path& refused : {fs::path(), fs::path("b-folder"), fs::path("missing"),
                                  folder_ / "missing" / "z-package"}) {
    EXPECT_FALSE(chooser_->Accept(refused)) << refused;
  }
  EXPECT_FALSE(chooser_->Browse(folder_ / "z-package"));
  ASSERT_TRUE(chooser_->Browse("a-folder"));
  EXPECT_EQ(chooser_->entries().size(), 1u);
  EXPECT_TRUE(chooser_->Accept("disc.iso"));  // relative to the folder shown
  EXPECT_TRUE(answers_.empty());              // the answer comes after the frame
  tasks_.ExecutePendingFunctionsFromUIThread();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0], fs::canonical(folder_ / "a-folder") / "disc.iso");
}

TEST_F(PackageChooserTest, AnswersOnceAndNotAfterItWent) {
  chooser_->Cancel();
  chooser_->Accept(folder_ / "z-package");
  chooser_->Cancel();
  tasks_.ExecutePendingFunctionsFromUIThread();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_TRUE(answers_[0].empty());

  answers_.clear();
  auto second = std::make_unique<PackageFileChooser>(&drawer_, &tasks_, folder_.path(),
                                                     [this](fs::path p) { answers_.push_back(std::move(p)); });
  second->Accept(folder_ / "z-package");
  second.reset();
  tasks_.ExecutePendingFunctionsFromUIThread();
  EXPECT_TRUE(answers_.empty());
}

// The chooser drawn on headless frames and clicked with the mouse.
class ChooserClickTest : public PackageChooserTest {
 protected:
  void Frame() { drawer_.Draw(); }
  // Frames enough for a new window to settle, and for a click to no longer pair with the next one.
  void Settle() {
    for (int i = 0; i < 30; ++i) Frame();
  }
  void ClickRow(int row, int clicks) {
    Settle();
    ImGui::SetCurrentContext(drawer_.context());
    ImGuiWindow* list = ChooserList();
    ASSERT_NE(list, nullptr);
    ClickAt(ChooserRowPoint(*list, row), clicks, [this] { Frame(); });
  }
  void ClickOpen() {
    Settle();
    ImGui::SetCurrentContext(drawer_.context());
    ImGuiWindow* w = ChooserWindow();
    ASSERT_NE(w, nullptr);
    ClickAt(ChooserButtonPoint(*w, false), 1, [this] { Frame(); });
  }
  // The answers so far, once the UI thread ran its tasks.
  const std::vector<fs::path>& Answers() {
    tasks_.ExecutePendingFunctionsFromUIThread();
    return answers_;
  }
  fs::path Folder() const { return fs::canonical(folder_.path()); }
};

// Rows of the folder shown at first: 0 "..", 1 a-folder, 2 b-folder, 3 z-package; inside a-folder:
// 0 "..", 1 disc.iso.
TEST_F(ChooserClickTest, AClickSelectsAndADoubleClickOnTheSelectedRowOpensOrChooses) {
  ClickRow(3, 1);
  EXPECT_EQ(chooser_->selected(), "z-package");
  EXPECT_EQ(chooser_->field(), (Folder() / "z-package").string());
  ClickRow(1, 1);
  EXPECT_EQ(chooser_->selected(), "a-folder");
  EXPECT_EQ(chooser_->folder(), Folder());  // a click never opens
  EXPECT_TRUE(Answers().empty());          // ...nor chooses

  ClickRow(1, 2);
  EXPECT_EQ(chooser_->folder(), Folder() / "a-folder");
  EXPECT_EQ(chooser_->selected(), "");
  ClickRow(0, 2);  // ".." goes back up
  EXPECT_EQ(chooser_->folder(), Folder());
  ClickRow(3, 2);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(answers_[0], Folder() / "z-package");
}

TEST_F(ChooserClickTest, ADoubleClickOnAFolderNeverChoosesAFileOfTheNewListing) {
  // The second click lands where disc.iso is listed once a-folder is open; then three clicks there.
  for (int clicks : {2, 3}) {
    SCOPED_TRACE(clicks);
    ASSERT_TRUE(chooser_->Browse(folder_.path()));
    ClickRow(1, clicks);
    EXPECT_EQ(chooser_->folder(), Folder() / "a-folder");
    EXPECT_TRUE(Answers().empty());
  }
}

TEST_F(ChooserClickTest, OpenChoosesTheSelectedFileOrOpensTheSelectedFolder) {
  ClickRow(2, 1);
  ClickOpen();
  EXPECT_EQ(chooser_->folder(), Folder() / "b-folder");
  EXPECT_EQ(chooser_->field(), "");
  ClickOpen();  // nothing selected in the new listing: Open does nothing
  EXPECT_EQ(chooser_->folder(), Folder() / "b-folder");
  EXPECT_TRUE(Answers().empty());

  ASSERT_TRUE(chooser_->Browse(folder_.path()));
  ClickRow(3, 1);
  ClickOpen();
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(answers_[0], Folder() / "z-package");
}

TEST_F(PackageChooserTest, DrawsAModalWindowWithTheFilterUntilItAnswers) {
  chooser_.reset();
  LogStart start(&drawer_);
  chooser_ = std::make_unique<PackageFileChooser>(&drawer_, &tasks_, folder_.path(),
                                                  [this](fs::path p) { answers_.push_back(std::move(p)); });
  LogEnd end(&drawer_, &start);
  drawer_.Draw();
  drawer_.Draw();
  ImGui::SetCurrentContext(drawer_.context());
  ImGuiWindow* w = ImGui::FindWindowByName(kChooserTitle);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Flags & ImGuiWindowFlags_Modal);
  EXPECT_EQ(w->LastFrameActive, ImGui::GetFrameCount());
  EXPECT_NE(end.text.find("Xbox LIVE Arcade package or Xbox 360 disc image (*.*)"), std::string::npos);
  EXPECT_NE(end.text.find("a-folder/"), std::string::npos);
  EXPECT_NE(end.text.find("z-package"), std::string::npos);

  chooser_->Cancel();
  drawer_.Draw();  // closes the modal window
  drawer_.Draw();
  EXPECT_LT(w->LastFrameActive, ImGui::GetFrameCount());
}

}  // namespace
}  // namespace vesk::test
