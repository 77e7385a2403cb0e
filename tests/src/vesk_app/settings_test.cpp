// Settings files in the user folder and the host settings as registered.
#include "app_support.h"
#include "vesk_app/vesk_app.h"

namespace vesk::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("vesk-settings");
    exe_ = root_ / "bin";
    std::filesystem::create_directory(exe_);
    paths_.user_data_root = root_ / "home" / "vesk";  // parents missing too
    paths_.config_file = exe_ / "vesk-console-edition.toml";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_, exe_;
  rex::PathConfig paths_;
};

TEST_F(SettingsFilesTest, FirstStartSeedsTheSettingsFileFromTheDefaults) {
  std::ofstream(exe_ / "pc_defaults.toml") << "vesk_vsync = false\n";
  PrepareSettingsFiles(paths_, exe_);
  EXPECT_EQ(paths_.config_file, paths_.user_data_root / "vesk.toml");
  EXPECT_EQ(ReadFile(paths_.config_file), "vesk_vsync = false\n");
}

TEST_F(SettingsFilesTest, AnExistingSettingsFileIsNeverOverwritten) {
  std::filesystem::create_directories(paths_.user_data_root);
  std::ofstream(paths_.user_data_root / "vesk.toml") << "vesk_frame_limit = 90\n";
  std::ofstream(exe_ / "pc_defaults.toml") << "vesk_frame_limit = 30\n";  // written later, so newer
  PrepareSettingsFiles(paths_, exe_);
  EXPECT_EQ(ReadFile(paths_.user_data_root / "vesk.toml"), "vesk_frame_limit = 90\n");
  EXPECT_EQ(paths_.config_file, paths_.user_data_root / "vesk.toml");
}

TEST_F(SettingsFilesTest, WithoutDefaultsNoFileIsCreatedButTheSettingsFileIsChosen) {
  PrepareSettingsFiles(paths_, exe_);
  EXPECT_TRUE(std::filesystem::is_directory(paths_.user_data_root));
  EXPECT_FALSE(std::filesystem::exists(paths_.user_data_root / "vesk.toml"));
  EXPECT_EQ(paths_.config_file, paths_.user_data_root / "vesk.toml");
}

TEST(HostSettingsTest, RegisteredWithTheirNamesTypesDefaultsCategoriesAndHelp) {
  using rex::cvar::FlagType;
  struct Row {
    const char* name;
    FlagType type;
    const char* default_value;
    const char* category;
    const char* help;
  } rows[] = {
      {"vesk_mouse_cursor", FlagType::kBool, "false", "Vesk", "Experimental absolute mouse control for player 1"},
      {"vesk_cursor_mode", FlagType::kString, "pc", "Vesk", "Mouse cursor behavior: pc or console"},
      {"vesk_mouse_canvas_width", FlagType::kDouble, "800", "Vesk", "Mouse coordinate canvas width"},
      {"vesk_mouse_canvas_height", FlagType::kDouble, "600", "Vesk", "Mouse coordinate canvas height"},
      {"vesk_input_trace", FlagType::kBool, "false", "Diagnostics", "Log mouse dispatch and WidgetManager dimensions"},
      {"vesk_input_auto_switch", FlagType::kBool, "true", "Vesk",
       "Switch mouse/controller behavior on physical player 1 input"},
      {"vesk_vsync", FlagType::kBool, "true", "Vesk", "Synchronize host presentation without guest GPU wait throttling"},
      {"vesk_frame_limit", FlagType::kInt32, "60", "Vesk",
       "Frames per second without VSync; with VSync the display refresh paces frames (simulation keeps its native "
       "clock)"},
      {"vesk_display_mode", FlagType::kString, "windowed", "Vesk", "Display mode"},
      {"vesk_input_replay", FlagType::kString, "", "Diagnostics",
       "Replay CSV: seconds,x,y,action; supports atomic mouse batches and screen waits"},
      {"vesk_skip_intro", FlagType::kBool, "false", "Vesk", "Skip startup intro videos (restart to replay)"},
      {"vesk_present_trace", FlagType::kBool, "false", "Diagnostics", "Log DXGI present cadence every two seconds"},
      {"vesk_hitch_profile", FlagType::kBool, "false", "Diagnostics", "Sample the game thread during frame stalls"},
      {"vesk_capture_frame", FlagType::kString, "", "Diagnostics", "Save guest frame(s) as PPM after startup"},
      {"vesk_capture_delay", FlagType::kUint32, "8", "Diagnostics", "Seconds before guest frame capture"},
      {"vesk_capture_count", FlagType::kUint32, "1", "Diagnostics", "Number of guest frames to capture (1-16)"},
      {"vesk_capture_interval", FlagType::kUint32, "4", "Diagnostics", "Seconds between diagnostic frame captures"},
      {"vesk_screenshots", FlagType::kBool, "true", "Vesk",
       "F12 saves the game picture as a PNG in the screenshots folder under the user data folder "
       "(user_data_root)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto info = rex::cvar::Describe(row.name);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->type, row.type);
    EXPECT_EQ(info->default_value, row.default_value);
    EXPECT_EQ(info->value, row.default_value);  // nothing set them in this process
    EXPECT_EQ(info->category, row.category);
    EXPECT_EQ(info->help, row.help);
  }
  EXPECT_EQ(rex::cvar::Describe("vesk_cursor_mode")->allowed, (std::vector<std::string>{"pc", "console"}));
  EXPECT_EQ(rex::cvar::Describe("vesk_display_mode")->allowed,
            (std::vector<std::string>{"windowed", "fullscreen", "borderless"}));
  EXPECT_EQ(rex::cvar::Describe("vesk_frame_limit")->min, 30);
  EXPECT_EQ(rex::cvar::Describe("vesk_frame_limit")->max, 240);
  for (const char* kit : {"fullscreen", "window_width", "window_height", "present_letterbox",
                          "d3d12_allow_variable_refresh_rate_and_tearing", "host_present_from_non_ui_thread",
                          "game_data_root", "user_data_root", "update_data_root", "cache_root", "metadata_root",
                          "log_file", "log_level", "log_verbose"}) {
    EXPECT_TRUE(rex::cvar::Describe(kit).has_value()) << kit;
  }
}

TEST(HostSettingsTest, CursorModeAndFrameLimitStayWithinTheirValues) {
  SettingsScope settings;
  EXPECT_FALSE(rex::cvar::SetFlagByName("vesk_cursor_mode", "touch"));
  EXPECT_EQ(rex::cvar::Query<std::string>("vesk_cursor_mode"), "pc");
  settings.Set("vesk_cursor_mode", "console");
  EXPECT_EQ(rex::cvar::Query<std::string>("vesk_cursor_mode"), "console");
  settings.Set("vesk_frame_limit", "10");
  EXPECT_EQ(rex::cvar::Query<int32_t>("vesk_frame_limit"), 30);
  settings.Set("vesk_frame_limit", "500");
  EXPECT_EQ(rex::cvar::Query<int32_t>("vesk_frame_limit"), 240);
}

TEST(HostSettingsTest, ARegistrationFromADefinitionUnregistersWhenDestroyed) {
  std::string storage;
  {
    auto entry = rex::cvar::MakeEntry<std::string>(&storage, "vesk_test_mode", "a", "Diagnostics", "test");
    HostCvarRegistration registration = HostCvarRegister(entry);
    HostCvarApply(registration, {"a", "b"});
    EXPECT_EQ(registration->name(), "vesk_test_mode");
    EXPECT_FALSE(rex::cvar::SetFlagByName("vesk_test_mode", "c"));
    EXPECT_TRUE(rex::cvar::SetFlagByName("vesk_test_mode", "b"));
    EXPECT_EQ(storage, "b");
    std::string other;
    HostCvarRegistration duplicate =
        HostCvarRegister(rex::cvar::MakeEntry<std::string>(&other, "vesk_test_mode", "z", "Diagnostics", "dup"));
    EXPECT_EQ(duplicate->name(), "");
  }  // the refused one unregisters nothing; the first one goes
  EXPECT_FALSE(rex::cvar::Describe("vesk_test_mode").has_value());
}

TEST(HostSettingsTest, RefreshRateIsTheHighestFrom60To100HzOfTheTargetSize) {
  using Modes = std::vector<rex::ui::DisplayMode>;
  struct Case {
    const char* what;
    Modes modes;
    std::optional<int32_t> expected;
  } cases[] = {
      {"only 50 and 120 Hz", {{1920, 1080, 50}, {1920, 1080, 120}}, std::nullopt},
      {"highest in range", {{1920, 1080, 60}, {1920, 1080, 100}, {1920, 1080, 75}}, 100},
      {"other sizes ignored", {{1280, 720, 90}, {1920, 1080, 60}}, 60},
      {"no modes", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseRefreshRate(c.modes, 1920, 1080), c.expected);
  }
}

}  // namespace
}  // namespace vesk::test
