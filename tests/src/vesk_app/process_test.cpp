// The built program, run headless as a child process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "app_support.h"

namespace vesk::test {
namespace {

struct RunResult {
  int exit_code = -1;
  std::string output;
};

// Runs the program with args; when wait_for appears in its output, sends SIGTERM (the system asking the
// program to end, which closes the window). Kills it after a time limit.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& wait_for = {},
                     const std::vector<std::string>& environment = {}, std::string program = VESK_PROGRAM) {
  // Everything the child needs is built before fork: between fork and exec it only calls
  // async-signal-safe functions.
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copies = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  env_copies.insert(env_copies.end(), environment.begin(), environment.end());
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0) env_copies.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_copies) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  RunResult result;
  bool signalled = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd pfd{pipe_fds[0], POLLIN, 0};
    int ready = ::poll(&pfd, 1, 100);
    if (ready > 0) {
      char buffer[4096];
      ssize_t n = ::read(pipe_fds[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      result.output.append(buffer, size_t(n));
    }
    if (!signalled && !wait_for.empty() && result.output.find(wait_for) != std::string::npos) {
      ::kill(pid, SIGTERM);
      signalled = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not end in time";
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("vesk-process");
    std::filesystem::create_directory(root_ / "game");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string UserArg() const { return "--user_data_root=" + (root_ / "user").string(); }
  std::filesystem::path root_;
};

TEST_F(ProcessTest, RunsTheTitleMainAndExitsWithItsResult) {
  WriteStubImage(root_ / "game" / "default.xex");
  RunResult run = RunProgram({"--game_data_root=" + (root_ / "game").string(), UserArg()});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* line : {"vesk-console-edition starting", "Runtime set up", "Title main: empty entry",
                           "Execution complete"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  // The settings file was seeded beside the log, from the defaults beside the program.
  EXPECT_TRUE(std::filesystem::exists(root_ / "user" / "vesk.toml"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "user" / "vesk-console-edition.log"));
}

TEST_F(ProcessTest, LogSettingsChooseTheFileAndTheLevel) {
  WriteStubImage(root_ / "game" / "default.xex");
  auto log_file = root_ / "logs" / "run.log";
  RunResult run = RunProgram({"--game_data_root=" + (root_ / "game").string(), UserArg(),
                              "--log_file=" + log_file.string(), "--log_level=warn", "stray"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::ifstream in(log_file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Ignoring command-line argument 'stray'"), std::string::npos) << text;
  EXPECT_EQ(text.find("Execution complete"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(root_ / "user" / "vesk-console-edition.log"));
}

TEST_F(ProcessTest, StartUpErrorsAreReportedAndExitWithOne) {
  RunResult run = RunProgram({"--game_data_root=", UserArg()});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("--game_data_root was not provided."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Execution complete"), std::string::npos) << run.output;

  std::ofstream(root_ / "game" / "default.xex") << "MZ not an image";
  run = RunProgram({"--game_data_root=" + (root_ / "game").string(), UserArg()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Failed to load XEX ("), std::string::npos) << run.output;
}

TEST_F(ProcessTest, AMissingOrDamagedListOfGameFilesIsAStartUpError) {
  // A copy of the program in a folder of its own, so the files beside it are the test's.
  const std::filesystem::path bin = root_ / "bin", program = bin / "vesk", list = bin / "game_files.toml";
  std::filesystem::create_directory(bin);
  std::error_code ec;
  std::filesystem::create_hard_link(VESK_PROGRAM, program, ec);
  if (ec) std::filesystem::copy_file(VESK_PROGRAM, program);
  const std::vector<std::string> args = {"--game_data_root=" + (root_ / "game").string(), UserArg()};

  RunResult run = RunProgram(args, {}, {}, program.string());
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("Cannot read the list of game files " + list.string()), std::string::npos)
      << run.output;

  std::ofstream(list) << "[[file]]\nname = \"default.xex\"\n[[file]\nname = \"main.pak\"\n";
  run = RunProgram(args, {}, {}, program.string());
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("The list of game files " + list.string() + " is damaged: "), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("(line 3, column"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("no game files in"), std::string::npos) << run.output;
}

TEST_F(ProcessTest, AHeadlessStartWithoutGameFilesExitsWithOneAndSaysWhy) {
  // Nothing answers the program: a run that waited would be killed at RunProgram's limit.
  RunResult run = RunProgram({"--game_data_root=" + (root_ / "game").string(), UserArg()});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("They must be imported in a window (start the program with a display) or placed in "
                            "the game folder."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Vesk first-run import: no game files in " + (root_ / "game").string() + "\n"),
            std::string::npos)
      << run.output;  // no dialog was opened
}

TEST_F(ProcessTest, SettingsMistakesReachStandardErrorAndTheLogFileOnceEach) {
  WriteStubImage(root_ / "game" / "default.xex");
  std::filesystem::create_directories(root_ / "user");
  std::ofstream(root_ / "user" / "vesk.toml") << "[Vesk]\nvesk_frame_limit = 1000\nvesk_frame_limt = 90\n";
  // The game folder follows its option after a space.
  RunResult run = RunProgram({"--game_data_root", (root_ / "game").string(), UserArg(), "--vesk_frame_limit=abc"}, {},
                             {"REX_VESK_DISPLAY_MODE=tablet"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::ifstream in(root_ / "user" / "vesk-console-edition.log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  for (const std::string message : {
           "Command line: 'abc' is not a valid value for vesk_frame_limit (a whole number from 30 to 240).",
           "Environment variable REX_VESK_DISPLAY_MODE: vesk_display_mode does not accept 'tablet'; accepted values: "
           "windowed, fullscreen, borderless.",
           "vesk.toml line 2: vesk_frame_limit = 1000 is outside its range 30 to 240; 240 is used.",
           "vesk.toml line 3: unknown setting 'vesk_frame_limt' (ignored)",
       }) {
    for (const std::string* text : {&std::as_const(run.output), &log}) {
      size_t first = text->find(message);
      EXPECT_NE(first, std::string::npos) << message << "\n" << *text;
      EXPECT_EQ(text->find(message, first + 1), std::string::npos) << message << "\n" << *text;
    }
  }
  EXPECT_EQ(run.output.find("was not provided"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vesk::test
