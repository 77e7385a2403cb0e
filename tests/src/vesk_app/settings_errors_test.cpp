// Mistakes in the settings (command line, environment, settings file) reach the user: each warning is
// written once to standard error, the log file and the console overlay, although most are made before
// logging starts.
#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app_support.h"
#include "rex/log_sinks.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
  const char* what;
  std::vector<std::string> args;      // after the program name
  const char* environment = nullptr;  // NAME=value
  std::string settings_file;          // vesk.toml; empty: none
  std::string message;                // written once to each place
};

class SettingsErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessSdl();
    root_ = MakeTempFolder("vesk-settings-errors");
    ASSERT_TRUE(context_.Initialize());
  }
  void TearDown() override {
    rex::RestartLoggingForTesting();  // no console sink left for the tests that follow
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Starts the program as the process entry does, with the case's mistakes, and returns what standard
  // error, the log file and the console overlay got.
  struct Seen {
    std::string standard_error, log_file, overlay;
    bool runtime_created = false;
  };
  Seen Start(const Case& c, const std::filesystem::path& folder) {
    const auto game = folder / "game", user = folder / "user";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(user);
    WriteStubImage(game / "default.xex");
    if (!c.settings_file.empty()) std::ofstream(user / "vesk.toml") << c.settings_file;
    // A case that names the game folder itself starts without one.
    const bool game_given = std::find(c.args.begin(), c.args.end(), "--game_data_root") != c.args.end();
    settings_.Set("game_data_root", game_given ? "" : game.string());
    settings_.Set("user_data_root", user.string());
    // Whatever the settings file sets goes back after the case.
    for (const char* name : {"vesk_frame_limit", "vesk_display_mode", "vesk_vsync"}) {
      settings_.Set(name, rex::cvar::GetFlagText(name).value_or(""));
    }
    std::string variable;
    if (c.environment) {
      std::string_view text(c.environment);
      variable = std::string(text.substr(0, text.find('=')));
      ::setenv(variable.c_str(), std::string(text.substr(text.find('=') + 1)).c_str(), 1);
    }

    Seen seen;
    rex::RestartLoggingForTesting();
    ::testing::internal::CaptureStderr();
    {
      std::vector<std::string> args{"vesk"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      std::vector<std::string> rest = rex::cvar::Init(args);
      rex::cvar::ApplyEnvironment();
      rex::InitLoggingEarly();
      VeskApp app(context_);
      app.SetPositionalOptions(std::vector<std::string>(rest.begin() + 1, rest.end()));
      if (app.OnInitialize()) {
        for (int i = 0; i < 500 && !context_.HasQuitFromUIThread(); ++i) context_.PumpOnce(10);
      }
      seen.runtime_created = app.runtime() != nullptr;
      if (auto* overlays = app.kit_overlays()) {
        rex::ui::KeyEvent backtick{nullptr, SDLK_BACKQUOTE, false, false};
        overlays->OnKeyDown(backtick);
        app.imgui_drawer()->Draw();
        for (const std::string& line : overlays->console().shown()) seen.overlay += line + "\n";
      }
      context_.ExecutePendingFunctionsFromUIThread();
      app.OnDestroy();
      context_.ExecutePendingFunctionsFromUIThread();
    }
    rex::FlushLogs();
    seen.standard_error = ::testing::internal::GetCapturedStderr();
    seen.log_file = ReadFile(user / "vesk-console-edition.log");
    if (!variable.empty()) ::unsetenv(variable.c_str());
    return seen;
  }

  SettingsScope settings_;
  rex::ui::SDLWindowedAppContext context_;
  std::filesystem::path root_;
};

TEST_F(SettingsErrorsTest, EachMistakeIsWrittenOnceToStandardErrorTheLogFileAndTheConsoleOverlay) {
  const Case cases[] = {
      {"command line value", {"--vesk_frame_limit=abc"}, nullptr, "",
       "Command line: 'abc' is not a valid value for vesk_frame_limit (a whole number from 30 to 240). It stays 60."},
      {"environment value", {}, "REX_VESK_FRAME_LIMIT=abc", "",
       "Environment variable REX_VESK_FRAME_LIMIT: 'abc' is not a valid value for vesk_frame_limit"},
      {"unknown option", {"--vesk_frame_limt=90"}, nullptr, "",
       "Command line: unknown setting 'vesk_frame_limt' (--vesk_frame_limt is ignored)"},
      {"option without a value", {"--vesk_display_mode"}, nullptr, "",
       "Command line: --vesk_display_mode needs a value"},
      {"stray argument", {"stray"}, nullptr, "", "Ignoring command-line argument 'stray'"},
      {"syntax error", {}, nullptr, "[Vesk]\nvesk_frame_limit = 90\nvesk_vsync = tru\n",
       "vesk.toml, line 3, column 17: "},
      {"unknown name", {}, nullptr, "[Vesk]\nvesk_frame_limt = 90\n",
       "vesk.toml line 2: unknown setting 'vesk_frame_limt' (ignored)"},
      {"value out of range", {}, nullptr, "[Vesk]\nvesk_vsync = false\nvesk_frame_limit = 1000\n",
       "vesk.toml line 3: vesk_frame_limit = 1000 is outside its range 30 to 240; 240 is used."},
      {"refused value", {}, nullptr, "vesk_display_mode = \"tablet\"\n",
       "vesk.toml line 1: vesk_display_mode does not accept 'tablet'; accepted values: windowed, fullscreen, "
       "borderless. It stays windowed."},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen = Start(c, root_ / std::to_string(index++));
    EXPECT_TRUE(seen.runtime_created);
    EXPECT_EQ(Occurrences(seen.standard_error, c.message), 1) << seen.standard_error;
    EXPECT_EQ(Occurrences(seen.log_file, c.message), 1) << seen.log_file;
    EXPECT_EQ(Occurrences(seen.overlay, c.message), 1) << seen.overlay;
  }
}

TEST_F(SettingsErrorsTest, ASyntaxErrorIgnoresTheWholeFile) {
  Seen seen = Start({"syntax error", {}, nullptr, "[Vesk]\nvesk_frame_limit = 90\nvesk_vsync = tru\n", ""},
                    root_ / "file");
  EXPECT_EQ(Occurrences(seen.log_file, "The whole file was ignored; no setting was read from it."), 1)
      << seen.log_file;
  EXPECT_EQ(rex::cvar::GetFlagText("vesk_frame_limit"), "60");  // the line before the error was not applied
}

TEST_F(SettingsErrorsTest, AFolderGivenAfterItsOptionIsUsed) {
  const auto game = root_ / "spaced" / "game";
  Seen seen = Start({"value after a space", {"--game_data_root", game.string()}, nullptr, "", ""}, root_ / "spaced");
  EXPECT_TRUE(seen.runtime_created) << seen.standard_error;
  EXPECT_EQ(rex::cvar::GetFlagText("game_data_root"), game.string());
  for (const char* absent : {"needs a value", "was not provided", "Ignoring command-line argument"}) {
    EXPECT_EQ(Occurrences(seen.standard_error, absent), 0) << seen.standard_error;
  }
}

}  // namespace
}  // namespace vesk::test
